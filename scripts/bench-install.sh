#!/usr/bin/env bash
# Figures of the installed program: size of the .deb and of the installed
# files (as the package installs them, stripped), and start-up to first paint
# of the installed executable beside the build tree's. Run after a build.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --build build --target package >/dev/null
deb=$(ls build/package/leafwend_*.deb)
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
DESTDIR="$dest" cmake --install build --prefix /usr --strip >/dev/null

echo "package $(basename "$deb"): $(stat -c %s "$deb") bytes"
echo "installed files: $(find "$dest" -type f | wc -l) files, $(du -sb "$dest" | cut -f1) bytes" \
  "(package's Installed-Size: $(dpkg-deb -f "$deb" Installed-Size) KiB)"
echo "  executable $(stat -c %s "$dest/usr/bin/leafwend") bytes, program $(stat -c %s "$dest/usr/lib/leafwend/program/leafwend") bytes," \
  "extension $(stat -c %s "$dest/usr/lib/leafwend/webext/leafwend-channel.so") bytes"

source scripts/display.sh
start_test_display
trap 'stop_test_display; rm -rf "$dest"' EXIT
node tests/bench/installed-start.mjs "$dest/usr/bin/leafwend"
