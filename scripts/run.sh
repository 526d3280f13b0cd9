#!/usr/bin/env bash
# Builds the release configuration and runs the host program over the built modules.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target qorhost_tool setmorph setmorph_schema hallmark
build/release/bin/qorhost build/release/modules "$@"
