#!/usr/bin/env bash
# Installs what is needed, builds, and starts the records client on the
# embedded database (created on first start in build/out/Data).
# On a machine without a screen the client is shown on a virtual screen that
# a VNC server serves to this machine only (127.0.0.1, with a password made
# for this session); the way to reach it through SSH is printed first.
set -euo pipefail
cd "$(dirname "$0")/.."
VNC_PORT="${VELMO_VNC_PORT:-5901}"
GEOMETRY="${VELMO_VNC_GEOMETRY:-1366x768}"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  mode=desktop
  echo "Display ${DISPLAY:-$WAYLAND_DISPLAY} found: installing what is needed, building, then starting VelmoClien on it."
else
  mode=vnc
  user="${SUDO_USER:-$(id -un)}"
  host="$(hostname -f 2>/dev/null || hostname)"
  cat <<MSG
No graphical display was found here (neither DISPLAY nor WAYLAND_DISPLAY is set).
After installing what is needed (with a VNC server) and building, VelmoClien will run
on a virtual screen of ${GEOMETRY} that a VNC server offers on 127.0.0.1:${VNC_PORT} only,
protected by a password printed below once the screen is up. To see it from your own
computer, open an SSH tunnel there and leave it open:

    ssh -N -L 5901:127.0.0.1:${VNC_PORT} ${user}@${host}

then, in a second terminal on your computer, connect a VNC viewer through it
(for example from Debian's tigervnc-viewer package):

    vncviewer 127.0.0.1:5901

MSG
fi

if [ "$mode" = vnc ]; then scripts/install-deps.sh vnc; else scripts/install-deps.sh; fi
scripts/build.sh VelmoClien Tessaro velmo_data_dir
cd build/out

if [ "$mode" = desktop ]; then
  exec ./VelmoClien
fi

# A display number nobody uses, a private X cookie (so no other local user can
# reach the screen) and a VNC password for this session only.
n=1
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
session="$(mktemp -d)"
chmod 700 "$session"
server=""
wm=""
cleanup() {
  if [ -n "$wm" ]; then kill "$wm" 2>/dev/null || true; fi
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; fi
  rm -rf "$session"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP
export XAUTHORITY="$session/Xauthority"
touch "$XAUTHORITY"
xauth -q -f "$XAUTHORITY" add ":$n" . "$(mcookie)"
password="$(python3 -c 'import secrets, string; print("".join(secrets.choice(string.ascii_letters + string.digits) for _ in range(8)))')"
printf '%s\n' "$password" | vncpasswd -f > "$session/passwd"
chmod 600 "$session/passwd"

Xtigervnc ":$n" -auth "$XAUTHORITY" -nolisten tcp \
  -interface 127.0.0.1 -rfbport "$VNC_PORT" \
  -SecurityTypes VncAuth -rfbauth "$session/passwd" \
  -geometry "$GEOMETRY" -depth 24 -desktop "Velmo" > "$session/server.log" 2>&1 &
server=$!
for _ in $(seq 50); do
  [ -e "/tmp/.X11-unix/X$n" ] && break
  if ! kill -0 "$server" 2>/dev/null; then break; fi
  sleep 0.2
done
if ! kill -0 "$server" 2>/dev/null || [ ! -e "/tmp/.X11-unix/X$n" ]; then
  echo "The VNC server could not be started on 127.0.0.1:${VNC_PORT} (is the port taken? set VELMO_VNC_PORT):" >&2
  cat "$session/server.log" >&2
  exit 1
fi
# A window manager gives dialogs their title bar (the "您好" caption) and
# lets them be moved; without one they sit bare at the top left.
DISPLAY=":$n" openbox --sm-disable > "$session/wm.log" 2>&1 &
wm=$!
echo "The virtual screen is up on 127.0.0.1:${VNC_PORT}. VNC password for this session: ${password}"
echo "VelmoClien runs there now; when you leave it with \"退出\", the virtual screen closes too."
DISPLAY=":$n" ./VelmoClien
