#!/usr/bin/env bash
# Host layers only point down: each folder of src/ may include itself and the
# folders it is listed with below; ARCHITECTURE.md draws the same picture.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A allowed=(
  [base]="base"
  [assets]="assets"
  [storage]="storage base"
  [recognition]="recognition base"
  [imaging]="imaging base"
  [bridge]="bridge recognition imaging storage base"
  [launch]="launch storage base"
  [platform/gtk]="platform/gtk launch bridge recognition imaging storage assets base"
)

status=0
while IFS= read -r line; do
  file=${line%%:*}
  include=${line#*\"}
  include=${include%%\"*}
  layer=$(dirname "${file#src/}")
  [ "$layer" = "." ] && continue  # main.cpp sits on top of everything
  target=$(dirname "$include")
  if [ -z "${allowed[$layer]+set}" ]; then
    echo "$file: folder $layer has no place in the layers" >&2
    status=1
  elif [[ " ${allowed[$layer]} " != *" $target "* ]]; then
    echo "$file: $layer must not include $include" >&2
    status=1
  fi
done < <(grep -rH '^#include "' src --include='*.h' --include='*.cpp' --include='*.h.in')
exit $status
