#!/usr/bin/env bash
# Installs what building, running and testing Velmo needs on Debian 12.
# With the argument "vnc" also the VNC server that run.sh uses to show the
# client on a machine without a screen.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
PKGS=(build-essential cmake pkg-config
      qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgl1-mesa-dev
      libsqlcipher-dev sqlcipher libpq-dev libsodium-dev zlib1g-dev
      fonts-noto-cjk xvfb xauth
      libreoffice-writer-nogui cups-client
      postgresql postgresql-contrib postgresql-client python3 python3-docx poppler-utils sqlite3
      dpkg-dev file clang-format git
      debhelper lintian desktop-file-utils appstream ucf ccache)
if [ "${1:-}" = "vnc" ]; then PKGS+=(tigervnc-standalone-server tigervnc-tools openbox); fi
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
