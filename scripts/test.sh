#!/usr/bin/env bash
# Builds the sanitizer (ASan + UBSan) configuration and runs every test through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset test
cmake --build --preset test
ctest --preset test "$@"
