#!/usr/bin/env bash
# Builds the fuzz configuration's targets that have a seed corpus (fuzz/corpus/<target>/) and
# runs each once over the files of its corpus, without mutating them. A corpus folder without
# a target of its name, a target that no longer builds, and a seed that crashes, leaks, times
# out or fails one of the target's checks each fail the run.
set -euo pipefail
cd "$(dirname "$0")/.."

# A shared machine may ask for fewer build jobs.
jobs="${FUZZ_REPLAY_JOBS:-$(nproc)}"

shopt -s nullglob
targets=()
for folder in fuzz/corpus/*/; do
  targets+=("$(basename "$folder")")
done
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz replay: no corpus folder under fuzz/corpus" >&2
  exit 1
fi

cmake --preset fuzz >/dev/null
known=$(cmake --build --preset fuzz --target help | sed -n 's/^\(fuzz_[A-Za-z0-9_]*\): phony$/\1/p')
missing=()
for target in "${targets[@]}"; do
  grep -qx "$target" <<<"$known" || missing+=("$target")
done
if [ ${#missing[@]} -ne 0 ]; then
  echo "fuzz replay: corpus folders without a fuzz target: ${missing[*]}" >&2
  exit 1
fi
cmake --build --preset fuzz --target "${targets[@]}" -j"$jobs"

log=$(mktemp)
trap 'rm -f "$log"' EXIT
passed=0
failed=0
for target in "${targets[@]}"; do
  seeds=(fuzz/corpus/"$target"/*)
  if [ ${#seeds[@]} -eq 0 ]; then
    echo "fuzz replay: $target: its corpus folder holds no seed" >&2
    failed=$((failed + 1))
    continue
  fi
  # Given files rather than folders, libFuzzer runs each once and mutates nothing.
  if build/fuzz/bin/"$target" -timeout=25 -rss_limit_mb=2048 "${seeds[@]}" >"$log" 2>&1; then
    echo "fuzz replay: $target: ${#seeds[@]} seeds"
    passed=$((passed + 1))
  else
    echo "fuzz replay: $target FAILED:" >&2
    cat "$log" >&2
    failed=$((failed + 1))
  fi
done
echo "fuzz replay: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
