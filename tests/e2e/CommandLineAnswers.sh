#!/usr/bin/env bash
# The program's command line as a user meets it, with no display at all:
#
#   CommandLineAnswers.sh <program> <LocalVersion.json>
#
# --help and --version answer on standard output and end with 0; an option or an argument
# the program does not take is refused on standard error with a non-zero end. None of them
# opens a window or writes anything: the home, the runtime folder and the program's own
# (portable, writable) tree are as they were.
set -uo pipefail
program=$1
version_file=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "FAILED: $*"
  exit 1
}

tree=$tmp/tree
mkdir -p "$tree" "$tmp/home" "$tmp/runtime"
ln "$program" "$tree/zorv" 2> /dev/null || cp "$program" "$tree/zorv"
cp -r "$(dirname "$program")/res" "$tree/res"
listing() { (cd "$tree" && find . -printf '%p %s %T@\n' | sort); }
before=$(listing)

run() {
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME \
    -u XDG_STATE_HOME HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/runtime" "$tree/zorv" "$@" \
    > "$tmp/out" 2> "$tmp/err" < /dev/null
}

version=$(sed -n 's/.*"CurVersion": *"\([^"]*\)".*/\1/p' "$version_file")
[ -n "$version" ] || fail "no CurVersion in $version_file"

# option, the end it must have, a line standard output must hold, a text standard error must hold
cases=(
  "--help|0|Usage: zorv [options]|"
  "-h|0|  --silent       (also -silent) Start as the session's autostart does: when the|"
  "--version|0|zorv $version|"
  "-v|0|zorv $version|"
  "--bogus|2||zorv: Unknown option 'bogus'."
  "-s|2||zorv: Unknown option 's'."
  "extra|2||zorv: Unexpected argument 'extra'"
)
for c in "${cases[@]}"; do
  IFS='|' read -r option code out err <<< "$c"
  run "$option"
  status=$?
  [ "$status" -eq "$code" ] || fail "zorv $option ended with $status, not $code: $(cat "$tmp/err")"
  if [ -n "$out" ]; then
    grep -qxF -- "$out" "$tmp/out" || fail "zorv $option: no line '$out' on standard output: $(cat "$tmp/out")"
    [ -s "$tmp/err" ] && fail "zorv $option wrote to standard error: $(cat "$tmp/err")"
  fi
  if [ -n "$err" ]; then
    grep -qF -- "$err" "$tmp/err" || fail "zorv $option: '$err' not on standard error: $(cat "$tmp/err")"
    [ -s "$tmp/out" ] && fail "zorv $option wrote to standard output: $(cat "$tmp/out")"
  fi
done
# --version is one line, nothing more.
run --version
[ "$(cat "$tmp/out")" = "zorv $version" ] || fail "--version printed: $(cat "$tmp/out")"

left=$(cd "$tmp" && find home runtime -mindepth 1 | head -n 20)
[ -z "$left" ] || fail "written: $left"
[ "$(listing)" = "$before" ] || fail "the program's tree changed: $(diff <(echo "$before") <(listing))"
echo "help, version and refusals answered without a display; nothing written"
