#!/usr/bin/env bash
# Configures and builds Pellora into build/ (edition: PELLORA_EDITION=1 or 2, default 1).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELLORA_EDITION="${PELLORA_EDITION:-1}"
cmake --build "$root/build" -j"$(nproc)"
