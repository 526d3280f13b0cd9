#!/bin/sh
# Applies a policy of 50 scan objects. Passes when the run reads the settings back as
# applied and lists the scan objects, as applied and as read back, by their count and first
# three elements, and with --all-values every one of them.
#
# Usage: expect_summarised_lists.sh PROGRAM MODULE_DIR
set -u
program=$1 modules=$2

policy=$(mktemp) || exit 1
trap 'rm -f "$policy"' EXIT
{
  printf '{"scanScope": {"QXPOLV_Val": ['
  n=0
  while [ "$n" -lt 50 ]; do
    [ "$n" = 0 ] || printf ', '
    printf '{"path": "C:\\\\Share %d", "recursive": true}' "$n"
    n=$((n + 1))
  done
  printf '], "QXPOLV_Mnd": true, "QXPOLV_ValLck": false}}'
} >"$policy"

# Passes when the run ends as applied and each scanScope line names COUNT paths and matches PATTERN.
check() {
  out=$("$program" "$@" "$modules" "$policy" 2>&1 </dev/null)
  status=$?
  lines=$(printf '%s\n' "$out" | grep -E '^job:   (applied|read) +scanScope ')
  if [ "$status" != 0 ] || ! printf '%s\n' "$out" | grep -qx 'job: the settings read back as applied' ||
    [ "$(printf '%s\n' "$lines" | wc -l)" != 2 ]; then
    echo "$*: expected exit 0, the settings read back as applied and two scanScope lines, got exit $status:"
    printf '%s\n' "$out"
    exit 1
  fi
  printf '%s\n' "$lines" | while IFS= read -r line; do
    paths=$(printf '%s\n' "$line" | grep -o 'Share [0-9]*' | wc -l)
    if [ "$paths" != "$count" ] || ! printf '%s\n' "$line" | grep -Eq "$pattern"; then
      echo "$*: expected $count paths and the pattern $pattern in:"
      printf '%s\n' "$line"
      exit 1
    fi
  done || exit 1
}

count=3 pattern='Share 2"[^]]*},\.\.\. 50 elements\]  mandatory yes, locked no$'
check
count=50 pattern='Share 49"[^]]*}\]  mandatory yes, locked no$'
check --all-values
