#!/usr/bin/env bash
# Builds the sanitizer (ASan + UBSan) configuration and runs every test through CTest, then
# replays the fuzz targets' seed corpora, then runs the tests labelled "threads" under
# ThreadSanitizer, building only what they need.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset test
cmake --build --preset test
ctest --preset test "$@"
scripts/fuzz-replay.sh
cmake --preset tsan
cmake --build --preset tsan
ctest --preset tsan
