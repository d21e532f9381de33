#!/usr/bin/env bash
# Installs what building, running and testing need: Debian packages (only the
# missing ones) and the page's npm packages from the lock file. With --fuzz,
# also clang and its libFuzzer runtime for make fuzz.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  g++ cmake make pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev nlohmann-json3-dev libbrotli-dev libgtest-dev
  libtesseract-dev tesseract-ocr-kor tesseract-ocr-eng tesseract-ocr libturbojpeg0-dev zlib1g-dev
  xvfb openbox wmctrl xdotool x11-utils imagemagick webkit2gtk-driver dbus-daemon
  img2pdf qpdf poppler-utils mupdf-tools pango1.0-tools fonts-nanum
  desktop-file-utils appstream dpkg-dev librsvg2-bin xdg-utils file
)
# The sanitizer build of make test uses g++'s own (libasan8, libubsan1 come with it).
if [ "${1:-}" = --fuzz ]; then
  packages+=(clang-14 libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    missing+=("$p")
  fi
done

node_ok() {
  command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1 &&
    node -e 'const [a,b]=process.versions.node.split(".").map(Number);process.exit(a>20||(a===20&&b>=19)?0:1)'
}
if ! node_ok; then
  missing+=(nodejs npm)
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
node_ok || { echo "setup: Node.js 20.19 or newer is needed for the page build" >&2; exit 1; }

# npm ci only when the lock file changed since the last install.
stamp=node_modules/.leafwend-lock
if [ ! -f "$stamp" ] || ! cmp -s package-lock.json "$stamp"; then
  npm ci --no-audit --no-fund
  cp package-lock.json "$stamp"
fi
