#!/usr/bin/env bash
# Each folder of src/ includes only from itself and the folders it is built on, and Qt only
# appears in skin/ and platform/. keyboard/ and mouse/ are side by side: what both need lives
# in deviceconfig/ or device/, never in one of them.
#   IncludeLayers.sh <source root>
set -uo pipefail
src="$1/src"
declare -A allowed=(
  [platform]="platform"
  [skin]="platform skin"
  [ui]="platform skin ui"
  [device]="platform skin ui device"
  [keys]="platform keys"
  [macro]="platform skin ui device keys macro"
  [deviceconfig]="platform skin ui device keys macro deviceconfig"
  [keyboard]="platform skin ui device keys macro deviceconfig keyboard"
  [mouse]="platform skin ui device keys macro deviceconfig mouse"
  [app]="platform skin ui device keys macro deviceconfig keyboard mouse app"
)
status=0
for dir in "$src"/*/; do
  folder=$(basename "$dir")
  if [ -z "${allowed[$folder]+set}" ]; then
    echo "src/$folder: a folder this check does not know; give it its place above"
    status=1
    continue
  fi
  while IFS= read -r hit; do
    file=${hit%%:*}
    [[ ${hit#*:} =~ \#include\ \"([a-z]+)/ ]] || continue
    target=${BASH_REMATCH[1]}
    if [[ " ${allowed[$folder]} " != *" $target "* ]]; then
      echo "${file#"$1"/}: includes from $target/, which src/$folder/ is not built on"
      status=1
    fi
  done < <(grep -rHE '^#include "[a-z]+/' "$dir")
  case "$folder" in
    skin | platform) ;;
    *)
      if grep -rlE '^#include <Q' "$dir"; then
        echo "src/$folder/: includes Qt, which only skin/ and platform/ may"
        status=1
      fi
      ;;
  esac
done
exit $status
