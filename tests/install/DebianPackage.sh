#!/usr/bin/env bash
# The Debian package made from the install rules (cpack's DEB generator):
#
#   DebianPackage.sh <build folder>
#
# It holds the program, its resources, the desktop entry, the icon, the udev rule and the
# metainfo in their places below /usr; it depends on the libraries the program links; and
# dpkg installs it into an empty root and removes it again leaving nothing behind.
set -euo pipefail
build=$(cd "$1" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "FAILED: $*"
  exit 1
}

(cd "$tmp" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out" > "$tmp/cpack.log" 2>&1) ||
  { cat "$tmp/cpack.log"; fail "cpack did not make the package"; }
deb=$(ls "$tmp"/out/zorv_*.deb)

dpkg-deb -c "$deb" | awk '{print $NF}' > "$tmp/contents"
for f in ./usr/bin/zorv ./usr/share/zorv/res/Set.ini ./usr/share/zorv/res/Home/Icons/Ndevice.zip \
  ./usr/share/zorv/res/SkinDark/MainWnd.xml ./usr/share/zorv/res/SkinLight/MainWnd.xml \
  ./usr/share/zorv/res/Language/lan_en.ini ./usr/share/zorv/res/KeyboardVesk/KeyboardA/Config/KBConfig.json \
  ./usr/share/zorv/res/MouseVesk/MouseA/Config/MouseConfig.json ./usr/share/zorv/res/MacroVesk/MacroData/macroConfig.json \
  ./usr/share/zorv/Version/LocalVersion.json ./usr/share/applications/org.example.zorv.desktop \
  ./usr/share/icons/hicolor/64x64/apps/org.example.zorv.png ./usr/lib/udev/rules.d/70-zorv.rules \
  ./usr/share/metainfo/org.example.zorv.metainfo.xml; do
  grep -qxF "$f" "$tmp/contents" || fail "the package does not hold $f"
done
# Everything is below /usr; the program's own folder holds no user's file.
grep -v '^\./usr/' "$tmp/contents" | grep -vx '\./' && fail "the package installs outside /usr" || true

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libqt6core6 libqt6gui6 libqt6widgets6 libhidapi-hidraw0 libudev1 libminizip1 libxkbcommon0 \
  libxkbcommon-x11-0 libxcb1 zlib1g libstdc++6; do
  tr ',' '\n' <<< "$depends" | awk '{print $1}' | grep -qxF "$lib" || fail "the package does not depend on $lib"
done

# Installed into an empty root by dpkg (its dependencies are the host's business) and removed.
root=$tmp/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg_root=(dpkg --root="$root" --force-depends --force-not-root --force-script-chrootless --log=/dev/null)
"${dpkg_root[@]}" -i "$deb" > "$tmp/dpkg.log" 2>&1 || { cat "$tmp/dpkg.log"; fail "dpkg did not install the package"; }
[ -x "$root/usr/bin/zorv" ] || fail "the installed root has no usr/bin/zorv"
"${dpkg_root[@]}" -r zorv > "$tmp/dpkg.log" 2>&1 || { cat "$tmp/dpkg.log"; fail "dpkg did not remove the package"; }
left=$(cd "$root" && find . -path ./var/lib/dpkg -prune -o -type f -print)
[ -z "$left" ] || fail "files left after the removal: $left"
echo "package $(basename "$deb") holds the installation, installs and removes cleanly"
