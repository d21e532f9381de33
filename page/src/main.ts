console.info("Leafwend page");
