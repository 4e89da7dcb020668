#!/usr/bin/env bash
# The example: the example mod (examples/mod) installed into a fresh copy
# of the example game that the build writes (BUILD/example/game), then
# uninstalled again.
#
#   examples/run.sh install [BUILD]     # BUILD/example/work: a fresh copy with the mod installed
#   examples/run.sh uninstall [BUILD]   # the example's components taken off again
#   examples/run.sh check [BUILD]       # both, failing unless the game came back as it was
#
# BUILD is the build folder (build by default). After each step the files
# that differ from the fresh game are listed; dialog.tlk keeps the strings
# an installation appended, with its old entries unchanged.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
step=${1:-}
build=$(cd "$root/${2:-build}" && pwd)
pristine=$build/example/game
work=$build/example/work
kemlu=$build/kemlu

install() {
  rm -rf "$work"
  cp -r "$pristine" "$work"
  cp -r "$root/examples/mod/." "$work/"
  (cd "$work" && "$kemlu" --game . --tlkout dialog.tlk --yes --language 0 setup-example.tp2 </dev/null)
  echo
  echo "What the installation changed in $work:"
  "$build/example_game" compare "$pristine" "$work"
}

uninstall() {
  [ -d "$work" ] || { echo "nothing installed: run '$0 install' first" >&2; exit 1; }
  (cd "$work" && "$kemlu" --game . --tlkout dialog.tlk --uninstall setup-example.tp2 </dev/null)
  echo
  echo "What differs from the fresh game after uninstalling:"
  "$build/example_game" compare "$pristine" "$work"
}

case "$step" in
  install) install ;;
  uninstall) uninstall ;;
  check)
    install
    uninstall
    "$build/example_game" compare "$pristine" "$work" --strict >/dev/null
    echo "The example game came back as it was."
    ;;
  *) echo "usage: $0 install|uninstall|check [BUILD]" >&2; exit 2 ;;
esac
