#!/usr/bin/env bash
# Each folder of src/ includes only from itself and the folders it is built on, and Qt only
# appears in skin/ and platform/. The layers, lowest first: platform; skin; device, keys, macro
# and the models (deviceconfig, keyboard, mouse), which know nothing of windows; ui; the pages
# of macro/, keyboard/ and mouse/; app. A folder with pages builds them into a library of
# their own (zorv_<folder>_page in its CMakeLists.txt): their files (the page library's
# sources and the headers of the same name) may include skin/ and ui/, the model's files may
# not, and no model file includes a page's header. keyboard/ and mouse/ are side by side:
# what both need lives in deviceconfig/ or device/, never in one of them.
# In app/, the device session (DeviceSession.h/.cpp) knows no window: it includes neither skin/
# nor ui/, no page header and no other header of app/ (which may).
# The libraries link the same way: no model library reaches skin, ui, a page library, the
# program or Qt through its links.
# An include that crosses a layer until its road is typed is listed as an exception below; an
# exception that no include uses any more fails the check, so that the list says what is left.
#   IncludeLayers.sh <source root> ["<file> <header>" ...]   (more exceptions, for the check's test)
set -uo pipefail
src="$1/src"
shift
declare -A allowed=(
  [platform]="platform"
  [skin]="platform skin"
  [device]="platform device"
  [keys]="platform keys"
  [macro]="platform device keys macro"
  [deviceconfig]="platform device keys macro deviceconfig"
  [keyboard]="platform device keys macro deviceconfig keyboard"
  [mouse]="platform device keys macro deviceconfig mouse"
  [ui]="platform skin ui"
  [app]="platform skin ui device keys macro deviceconfig keyboard mouse app"
)
# What a folder's pages may include besides its model's folders.
pages_also="skin ui macro"
# The files of app/ that know no window, and what they may include.
declare -A windowless=([app/DeviceSession.h]=1 [app/DeviceSession.cpp]=1)
windowless_allowed="platform device keys macro deviceconfig keyboard mouse"
# Includes that still cross a layer, each until its road is typed: file and included header.
declare -A known=()
for exception in "$@"; do known["$exception"]=1; done
declare -A used=()
status=0

# The page files of every folder: "<folder>/<name>" for each source of zorv_<folder>_page and
# the header beside it.
declare -A page_files=()
for cmake in "$src"/*/CMakeLists.txt; do
  folder=$(basename "$(dirname "$cmake")")
  for source in $(tr '\n' ' ' <"$cmake" | grep -oE "add_library\(zorv_${folder}_page [^)]*\)" |
                    grep -oE '[A-Za-z0-9_]+\.cpp'); do
    page_files["$folder/${source%.cpp}.cpp"]=1
    page_files["$folder/${source%.cpp}.h"]=1
  done
done

for dir in "$src"/*/; do
  folder=$(basename "$dir")
  if [ -z "${allowed[$folder]+set}" ]; then
    echo "src/$folder: a folder this check does not know; give it its place above"
    status=1
    continue
  fi
  while IFS= read -r hit; do
    file=${hit%%:*}
    relative=${file#"$src"/}
    [[ ${hit#*:} =~ \#include\ \"(([a-z]+)/[^\"]+)\" ]] || continue
    header=${BASH_REMATCH[1]}
    target=${BASH_REMATCH[2]}
    own="${allowed[$folder]}"
    is_page=""
    if [ -n "${page_files[$relative]+set}" ]; then
      is_page=1
      own="$own $pages_also"
    fi
    if [ -n "${known["src/$relative $header"]+set}" ]; then
      used["src/$relative $header"]=1
      continue
    fi
    if [ -n "${windowless[$relative]+set}" ]; then
      own="$windowless_allowed"
      [[ $header == "app/DeviceSession.h" ]] && own="$own app"
    fi
    if [[ " $own " != *" $target "* ]]; then
      if [ -n "${windowless[$relative]+set}" ]; then
        echo "src/$relative: includes $header; the device session knows no window"
      elif [ -n "$is_page" ]; then
        echo "src/$relative: includes from $target/, which the pages of src/$folder/ are not built on"
      else
        echo "src/$relative: includes from $target/, which src/$folder/ is not built on"
      fi
      status=1
    elif [ -z "$is_page" ] && { [ "$folder" != app ] || [ -n "${windowless[$relative]+set}" ]; } &&
         [ -n "${page_files[$header]+set}" ]; then
      echo "src/$relative: includes the page header $header, which a model is not built on"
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

for exception in "${!known[@]}"; do
  if [ -z "${used[$exception]+set}" ]; then
    echo "an exception no include uses: $exception (take it off the list)"
    status=1
  fi
done

# The links: every target_link_libraries of src/, then what each model library reaches.
declare -A links=()
while IFS= read -r command; do
  read -r -a words <<<"$(sed -E 's/^target_link_libraries\(//; s/\)$//' <<<"$command")"
  name=${words[0]}
  for word in "${words[@]:1}"; do
    case "$word" in PUBLIC | PRIVATE | INTERFACE) ;; *) links[$name]+=" $word" ;; esac
  done
done < <(find "$src" -name CMakeLists.txt -exec cat {} + | tr '\n' ' ' |
           grep -oE 'target_link_libraries\([^)]*\)')
for model in zorv_platform zorv_device zorv_keys zorv_macro zorv_deviceconfig zorv_keyboard zorv_mouse; do
  if [ -z "${links[$model]+set}" ]; then
    echo "$model: no target_link_libraries of it found in src/"
    status=1
    continue
  fi
  declare -A seen=([$model]=1)
  queue=("$model")
  while [ ${#queue[@]} -gt 0 ]; do
    current=${queue[0]}
    queue=("${queue[@]:1}")
    for next in ${links[$current]-}; do
      [ -n "${seen[$next]+set}" ] && continue
      seen[$next]=1
      case "$next" in
        zorv_skin | zorv_ui | zorv_app | zorv_platform_qt | zorv_*_page | Qt6::*)
          echo "$model: links $next (through $current), which a model is not built on"
          status=1
          ;;
        zorv_*) queue+=("$next") ;;
      esac
    done
  done
  unset seen
done
exit $status
