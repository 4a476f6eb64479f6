#!/usr/bin/env bash
# Builds the Debian package pellora_<version>_amd64.deb from the same build as the other scripts, into
# build/: install it with `sudo apt install ./build/pellora_*.deb`.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-packages.sh"
"$root/scripts/build.sh"
cd "$root/build"
cpack -G DEB
ls -1 "$root"/build/pellora_*.deb
