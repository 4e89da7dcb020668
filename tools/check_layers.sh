#!/usr/bin/env bash
# Calls run downward only: a file of src/LAYER/ (or elkhound/) may include
# headers of its own folder and of the folders below it, never of a folder
# above. The folders from the bottom up:
#   platform, base, game, compile, elkhound, tp, install, driver
# elkhound is the GLR engine of the script front end: it uses base only,
# and tp uses it. Every project include names its folder.
# One allowance: platform uses the failure types and the letter-case rule
# of base (base/error.h, base/latin1.h), which include no project header;
# the check makes sure they stay that way.
# Usage: tools/check_layers.sh [SOURCE_DIR]; prints each wrong include and
# exits 1 when there is one.
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

rank() {
  case "$1" in
    platform) echo 0 ;; base) echo 1 ;; game) echo 2 ;; compile) echo 3 ;;
    elkhound) echo 4 ;; tp) echo 5 ;; install) echo 6 ;; driver) echo 7 ;;
    *) echo -1 ;;
  esac
}

bad=0
report() { echo "$1"; bad=1; }

while IFS= read -r file; do
  case "$file" in
    elkhound/*) layer=elkhound ;;
    src/*/*) layer=${file#src/}; layer=${layer%%/*} ;;
    *) report "$file: outside the layer folders"; continue ;;
  esac
  mine=$(rank "$layer")
  [ "$mine" -ge 0 ] || { report "$file: unknown folder $layer"; continue; }
  while IFS=: read -r line inc; do
    inc=${inc#*\"}; inc=${inc%%\"*}
    case "$inc" in
      */*) target=${inc%%/*} ;;
      *) report "$file:$line: include \"$inc\" does not name its folder"; continue ;;
    esac
    theirs=$(rank "$target")
    if [ "$theirs" -lt 0 ]; then
      report "$file:$line: include \"$inc\" names no layer folder"
    elif [ "$theirs" -gt "$mine" ]; then
      if [ "$layer" = platform ] && { [ "$inc" = base/error.h ] || [ "$inc" = base/latin1.h ]; }; then
        continue
      fi
      report "$file:$line: $layer includes \"$inc\" of the higher folder $target"
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
done < <(find src elkhound -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.y' -o -name '*.bison' \) | sort)

for leaf in src/base/error.h src/base/error.cpp src/base/latin1.h; do
  if grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$leaf" | grep -v '"base/error.h"' >/dev/null; then
    report "$leaf: platform relies on it including no other project header"
  fi
done

if [ "$bad" -ne 0 ]; then
  echo "wrong includes: calls and includes run downward only (see HACKING.md)"
  exit 1
fi
echo "layers: every include runs downward"
