#!/usr/bin/env bash
# The Debian package made from the install rules (cpack's DEB generator):
#
#   DebianPackage.sh <build folder>
#
# It holds the program, its resources, the desktop entry, the icon, the udev rule, the
# metainfo, the copyright, changelog and manual page in their places below /usr; its version
# is the program's; lintian finds no error and no warning in it; it depends on the libraries
# the program links; its install script has udev read the rules again and look at the hidraw
# nodes anew; and dpkg installs it into an empty root and removes it again leaving nothing
# behind.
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
  ./usr/share/metainfo/org.example.zorv.metainfo.xml ./usr/share/doc/zorv/copyright \
  ./usr/share/doc/zorv/changelog.gz ./usr/share/man/man1/zorv.1.gz; do
  grep -qxF "$f" "$tmp/contents" || fail "the package does not hold $f"
done
# Everything is below /usr; the program's own folder holds no user's file.
grep -v '^\./usr/' "$tmp/contents" | grep -vx '\./' && fail "the package installs outside /usr" || true

# One version: the package's is the one the program and its version window show.
version=$(dpkg-deb -f "$deb" Version)
grep -qF "\"CurVersion\": \"$version\"" "$build/dist/Version/LocalVersion.json" ||
  fail "the package's version $version is not the program's: $(cat "$build/dist/Version/LocalVersion.json")"
dpkg --compare-versions "$version" gt "1.0.0" || fail "version $version does not grow with the source"

# Debian's policy as lintian checks it (its informational tags aside).
lintian --fail-on error,warning "$deb" > "$tmp/lintian.log" 2>&1 ||
  { cat "$tmp/lintian.log"; fail "lintian finds errors or warnings"; }
# The manual page is the program's help: every option of --help is on it.
man_page=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/man/man1/zorv.1.gz | gzip -dc)
for option in '\-\-help' '\-\-version' '\-\-silent'; do
  grep -qF -- "$option" <<< "$man_page" || fail "the manual page has no $option"
done

# The install script, run as dpkg runs it after an installation: udev reads the rules
# again and looks at the hidraw nodes anew (a stand-in udevadm notes its calls).
dpkg-deb -e "$deb" "$tmp/control"
mkdir -p "$tmp/bin"
printf '#!/bin/sh\necho "$*" >> "%s"\n' "$tmp/udevadm.calls" > "$tmp/bin/udevadm"
chmod +x "$tmp/bin/udevadm"
env -u DPKG_ROOT PATH="$tmp/bin:$PATH" sh "$tmp/control/postinst" configure || fail "postinst failed"
[ "$(cat "$tmp/udevadm.calls")" = "$(printf 'control --reload-rules\ntrigger --subsystem-match=hidraw --action=change')" ] ||
  fail "postinst called: $(cat "$tmp/udevadm.calls")"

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
