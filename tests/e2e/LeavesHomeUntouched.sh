#!/usr/bin/env bash
# Runs the given test program with HOME pointing at an empty folder and no XDG folders set,
# then fails when anything was written below that HOME.
set -uo pipefail
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
env -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_DATA_HOME -u XDG_STATE_HOME HOME="$home" "$1" > "$home.log" 2>&1
status=$?
if [ "$status" -ne 0 ]; then
  cat "$home.log"; rm -f "$home.log"
  echo "the tests failed ($status)"
  exit 1
fi
rm -f "$home.log"
left=$(cd "$home" && find . -mindepth 1 | head -n 20)
if [ -n "$left" ]; then
  echo "written below HOME:"
  echo "$left"
  exit 1
fi
echo "HOME untouched"
