#!/usr/bin/env bash
# Installs what is needed, builds, and starts the records client on the
# embedded database (created on first start in build/out/Data).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh VelmoClien Tessaro velmo_data_dir
cd build/out
# The client keeps its login name and print jobs in PeiZhi.ini in the folder it runs in.
[ -f PeiZhi.ini ] || printf '[DengLuXinZi]\r\nZhangHao=\r\n[CanShu]\r\nGongNeng=\r\nShuJuID=\r\n' > PeiZhi.ini
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No graphical display was found (DISPLAY is not set), so the window cannot be shown here."
  echo "Run this from a desktop session, or start it on a virtual display:"
  echo "  cd $(pwd) && xvfb-run -a ./VelmoClien"
  exit 1
fi
exec ./VelmoClien
