#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Pellora need.
set -euo pipefail
packages=(
    build-essential cmake pkg-config
    qt6-base-dev qt6-charts-dev libqt6opengl6-dev libgl-dev qt6-translations-l10n qt6-qpa-plugins
    libsqlcipher-dev sqlcipher libsodium-dev libfreexl-dev libxlsxwriter-dev zlib1g-dev libpq-dev postgresql
    fonts-wqy-zenhei fonts-liberation2 fonts-opensymbol xvfb xauth desktop-file-utils poppler-utils unzip libzint-dev zbar-tools
    dpkg-dev file openssl help2man lintian
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo_cmd=""
    [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
    $sudo_cmd apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -q "${missing[@]}"
fi
