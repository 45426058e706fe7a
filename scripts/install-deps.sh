#!/usr/bin/env bash
# Installs what building, running and testing Velmo needs on Debian 12.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
PKGS=(build-essential cmake pkg-config
      qt6-base-dev qt6-base-dev-tools libgl1-mesa-dev
      libsqlcipher-dev sqlcipher libpq-dev libsodium-dev libzip-dev
      fonts-noto-cjk xvfb xauth
      postgresql postgresql-client python3 python3-docx poppler-utils sqlite3)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
