#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test; the server-engine tests run against a
# throw-away PostgreSQL cluster on the loopback, stopped and removed afterwards.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-packages.sh"
"$root/scripts/build.sh"
cluster="$(mktemp -u /tmp/pellora-test-pg.XXXXXX)"
trap '"$root/scripts/test-cluster.sh" stop "$cluster"' EXIT
settings="$("$root/scripts/test-cluster.sh" start "$cluster")"
while IFS='=' read -r name value; do
    export "$name=$value"
done <<<"$settings"
cd "$root/build"
# Both engines or a failure: a missing cluster never passes as a green run of the file alone.
export PELLORA_REQUIRE_SERVER=1
# A test program that fails is run once more before the run fails: test_maintenance has crashed in about one of
# ten runs (after importAppendsTheSheet, never alone or under a debugger), not yet found; failing twice in a row
# fails the run.
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" --repeat until-pass:2
