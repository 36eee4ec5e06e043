#!/usr/bin/env bash
# The program as a package installs it, run by users who cannot write the installation.
#
#   InstalledProgram.sh <build folder>
#
# Installs the build into a temporary prefix, makes the prefix read only and runs the
# installed program with the simulated devices on an X server (Xvfb), as an unprivileged
# user (run as root, the test drops to "nobody"), with a fresh home and XDG folders:
# - the first start fills the user's folders from the shipped defaults and writes nothing
#   else;
# - two clicks on the keyboard page change the lighting: the device takes it and the user's
#   configuration keeps it; a second start keeps it and sends it to the device again (and
#   writes the session-start entry naming the installed program, once asked to in Set.ini);
# - a second user starts from the shipped defaults;
# - nothing below the prefix changed.
set -euo pipefail
build=$(cd "$1" && pwd)
for tool in Xvfb xdotool; do
  if ! command -v "$tool" > /dev/null; then
    echo "SKIP: $tool is not installed (scripts/setup installs it)"
    exit 77
  fi
done

tmp=$(mktemp -d)
xvfb=""
program=""
cleanup() {
  [ -n "$program" ] && kill "$program" 2> /dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2> /dev/null || true
  chmod -R u+w "$tmp" 2> /dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
chmod 755 "$tmp"
fail() {
  echo "FAILED: $*"
  for log in "$tmp"/*.log; do
    [ -f "$log" ] && { echo "--- $log"; tail -n 30 "$log"; }
  done
  exit 1
}

prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" > "$tmp/install.log"
shipped=$prefix/share/zorv
for f in bin/zorv share/zorv/res/Set.ini share/zorv/res/Home/Icons/Ndevice.zip share/zorv/Version/LocalVersion.json \
  share/zorv/res/SkinDark/MainWnd.xml share/zorv/res/KeyboardVesk/KeyboardA/Config/KBConfig.json \
  share/applications/org.example.zorv.desktop share/icons/hicolor/64x64/apps/org.example.zorv.png \
  share/metainfo/org.example.zorv.metainfo.xml lib/udev/rules.d/70-zorv.rules; do
  [ -f "$prefix/$f" ] || fail "the installation has no $f"
done
[ ! -e "$prefix/bin/res" ] || fail "resources installed beside the program"
chmod -R a-w "$prefix"
snapshot() { (cd "$prefix" && find . -printf '%p %y %m %s %T@\n' | sort && find . -type f -exec sha256sum {} + | sort); }
snapshot > "$tmp/prefix.before"

# Who runs the program: "nobody" when the test runs as root, else the test's own user.
run_as=()
owner=$(id -u):$(id -g)
if [ "$(id -u)" -eq 0 ]; then
  nobody_uid=$(id -u nobody)
  nobody_gid=$(getent group nogroup | cut -d: -f3)
  run_as=(setpriv --reuid="$nobody_uid" --regid="$nobody_gid" --clear-groups)
  owner=$nobody_uid:$nobody_gid
fi

exec 5> "$tmp/display"
Xvfb -displayfd 5 -screen 0 1280x800x24 -nolisten tcp > "$tmp/xvfb.log" 2>&1 &
xvfb=$!
exec 5>&-
for _ in $(seq 100); do
  [ -s "$tmp/display" ] && break
  sleep 0.1
done
[ -s "$tmp/display" ] || fail "Xvfb did not start"
display=:$(head -n 1 "$tmp/display")

# start <user> <run>: the installed program as that user, in the background.
start() {
  local user=$1 run=$2 home=$tmp/$1
  if [ ! -d "$home" ]; then
    mkdir -p "$home" "$tmp/$user-runtime"
    chmod 700 "$tmp/$user-runtime"
    chown "$owner" "$home" "$tmp/$user-runtime"
  fi
  : > "$tmp/$user-$run.frames"
  chmod 666 "$tmp/$user-$run.frames"
  env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$tmp/$user-runtime" DISPLAY="$display" \
    QT_QPA_PLATFORM=xcb ZORV_HID_BACKEND=simulated ZORV_SIMULATED_FRAME_LOG="$tmp/$user-$run.frames" \
    "${run_as[@]}" "$prefix/bin/zorv" > "$tmp/$user-$run.log" 2>&1 &
  program=$!
}
stop() {
  kill -TERM "$program"
  for _ in $(seq 50); do
    kill -0 "$program" 2> /dev/null || break
    sleep 0.1
  done
  ! kill -0 "$program" 2> /dev/null || fail "the program did not end"
  wait "$program" || fail "the program ended with $?"
  program=""
}
# Waits until the device has taken frames and none came for a second (the start's apply).
settled() {
  local frames=$1 last=-1 now
  for _ in $(seq 300); do
    sleep 1
    kill -0 "$program" 2> /dev/null || fail "the program ended"
    now=$(wc -l < "$frames")
    [ "$now" -gt 0 ] && [ "$now" -eq "$last" ] && return 0
    last=$now
  done
  fail "the program did not settle"
}
# The keyboard's lighting writes a run sent, one line each, the frame's sequence byte blanked.
lighting() { awk '$1 == "Zorv" && $2 == "KeyboardA" && substr($3, 7, 2) == "09" {print substr($3, 1, 8) "xx" substr($3, 11)}' "$1" | sort -u; }
click() { DISPLAY=$display xdotool mousemove "$1" "$2" click 1; }

config=.config/zorv
data=.local/share/zorv
profile=res/KeyboardVesk/KeyboardA/Config/Profile0.json

# ---- the first user's first start: the shipped defaults copied, nothing else written
start user1 1
settled "$tmp/user1-1.frames"
[ -f "$tmp/user1/$config/res/Set.ini" ] || fail "no settings in the user's config folder"
[ -f "$tmp/user1/$config/res/KeyboardVesk/KeyboardA/Config/PopColor.ini" ] || fail "no PopColor.ini in the config folder"
[ -f "$tmp/user1/$data/res/MacroVesk/MacroData/macroConfig.json" ] || fail "no macro file in the user's data folder"
[ -f "$tmp/user1/$data/$profile" ] || fail "no keyboard profile in the user's data folder"
[ -f "$tmp/user1/$data/res/MouseVesk/MouseA/Config/MouseConfig.json" ] || fail "no mouse configuration in the data folder"
[ ! -e "$tmp/user1/$data/res/SkinDark" ] || fail "the skin was copied into the user's folder"
cmp -s "$tmp/user1/$data/$profile" "$shipped/$profile" || fail "the first start changed the shipped profile"
lighting "$tmp/user1-1.frames" > "$tmp/lighting.start"
[ -s "$tmp/lighting.start" ] || fail "the start's apply sent no lighting to the keyboard"

# ---- an edit: the keyboard page's lighting tab, then the first colour of the static light
# (the window is centred on the 1280 x 800 screen: its top left corner is at 145, 55)
before=$(wc -l < "$tmp/user1-1.frames")
click $((145 + 203)) $((55 + 99))
sleep 1
click $((145 + 54)) $((55 + 384))
for _ in $(seq 100); do
  sleep 0.2
  ! cmp -s "$tmp/user1/$data/$profile" "$shipped/$profile" && break
done
! cmp -s "$tmp/user1/$data/$profile" "$shipped/$profile" || fail "the edit did not reach the user's configuration"
settled "$tmp/user1-1.frames"
tail -n +"$((before + 1))" "$tmp/user1-1.frames" > "$tmp/user1-1.after"
lighting "$tmp/user1-1.after" | comm -23 - "$tmp/lighting.start" | grep -q . ||
  fail "the edit did not reach the keyboard"
cp "$tmp/user1/$data/$profile" "$tmp/profile.edited"
stop

# ---- the second start keeps the edit and sends it to the device again; asked to in the
# settings, it writes the session-start entry naming the installed program
"${run_as[@]}" sed -i 's/^AutomaticallyOpenEn=0/AutomaticallyOpenEn=1/' "$tmp/user1/$config/res/Set.ini"
start user1 2
settled "$tmp/user1-2.frames"
cmp -s "$tmp/user1/$data/$profile" "$tmp/profile.edited" || fail "the second start lost the edit"
lighting "$tmp/user1-2.frames" > "$tmp/lighting.second"
! cmp -s "$tmp/lighting.second" "$tmp/lighting.start" || fail "the second start sent the shipped lighting"
grep -qF "Exec=\"$prefix/bin/zorv\"" "$tmp/user1/.config/autostart/Zorv.desktop" ||
  fail "the session-start entry does not name the installed program"
# Once the program is removed the session skips the entry; the desktop's own check passes.
grep -qxF "TryExec=$prefix/bin/zorv" "$tmp/user1/.config/autostart/Zorv.desktop" ||
  fail "the session-start entry does not try the installed program"
desktop-file-validate "$tmp/user1/.config/autostart/Zorv.desktop" > "$tmp/validate.log" 2>&1 && [ ! -s "$tmp/validate.log" ] ||
  fail "the session-start entry is not valid: $(cat "$tmp/validate.log")"
stop

# ---- a second user starts from the shipped defaults
start user2 1
settled "$tmp/user2-1.frames"
cmp -s "$tmp/user2/$data/$profile" "$shipped/$profile" || fail "the second user's keyboard configuration is not the shipped one"
lighting "$tmp/user2-1.frames" | cmp -s - "$tmp/lighting.start" || fail "the second user's keyboard got other lighting"
stop

snapshot > "$tmp/prefix.after"
diff "$tmp/prefix.before" "$tmp/prefix.after" > /dev/null || fail "the installation changed: $(diff "$tmp/prefix.before" "$tmp/prefix.after" | head)"
echo "installed program: two users, each with their own files; the installation untouched"
