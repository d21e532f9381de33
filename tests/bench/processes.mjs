// The program's processes and their memory, for benchmarks.
import { readdirSync, readFileSync } from "node:fs";

/** Every process of the program run whose data folder is dataHome (host and WebKit's), not the driver. */
export function programProcesses(dataHome) {
  const marker = `XDG_DATA_HOME=${dataHome}\0`;
  const found = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const comm = readFileSync(`/proc/${entry}/comm`, "utf8").trim();
      if (comm === "WebKitWebDriver") continue;
      if (readFileSync(`/proc/${entry}/environ`, "latin1").includes(marker)) found.push({ pid: Number(entry), comm });
    } catch {
      // ended meanwhile, or not ours to read
    }
  }
  return found;
}

/** PSS in MiB of each process and their sum. */
export function pssOf(processes) {
  let total = 0;
  const each = {};
  for (const { pid, comm } of processes) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
      const mibs = Number(rollup.match(/^Pss:\s+(\d+) kB/m)?.[1] ?? 0) / 1024;
      each[comm] = (each[comm] ?? 0) + mibs;
      total += mibs;
    } catch {
      // ended meanwhile
    }
  }
  return { total, each };
}
