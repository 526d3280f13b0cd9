#!/usr/bin/env bash
# Builds the sanitizer (ASan + UBSan, clang 14) configuration, with the fuzz targets, and runs
# every test through CTest, the replay of the fuzz targets' seed corpora among them; then runs
# the tests labelled "threads" under ThreadSanitizer in a g++ build that also compiles every
# module and the host program, so that both compilers keep building the code.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset test
cmake --build --preset test
ctest --preset test "$@"
cmake --preset tsan
cmake --build --preset tsan
ctest --preset tsan
