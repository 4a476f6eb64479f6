#!/usr/bin/env bash
# Installs what is needed, builds, and starts the program. Its shop lives in the user's data folder
# (${XDG_DATA_HOME:-~/.local/share}/Pellora) apart from the build: deleting or rebuilding build/
# never touches the shop. With no shop there yet the program asks at its first start; a shop an
# earlier run script kept in build/bin/ is moved there once.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-packages.sh"
"$root/scripts/build.sh"
bin="$root/build/bin"
data="${XDG_DATA_HOME:-$HOME/.local/share}/Pellora"
mkdir -p "$data"
chmod 700 "$data"
if [ ! -e "$data/data.mdb" ] && [ -f "$bin/data.mdb" ]; then
    # With its write-ahead log, which may still hold committed writes.
    for f in data.mdb-wal data.mdb-shm; do
        [ ! -e "$bin/$f" ] || mv -n "$bin/$f" "$data/$f"
    done
    mv -n "$bin/data.mdb" "$data/data.mdb"
    echo "店铺数据已从 $bin/data.mdb 移到 $data/data.mdb"
fi
exec "$bin/pellora" "$@"
