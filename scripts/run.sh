#!/usr/bin/env bash
# Installs what is needed, builds, creates an empty data.mdb beside the program if there is none,
# and starts the program in its own folder.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-packages.sh"
"$root/scripts/build.sh"
cd "$root/build/bin"
[ -f data.mdb ] || ./pellora-admin create data.mdb
exec ./pellora "$@"
