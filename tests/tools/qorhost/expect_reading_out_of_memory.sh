#!/bin/sh
# Makes memory run out while the host program reads a policy with a text in it, from the
# first allocation there, then from each later one, until the read needs no more. Passes when
# each run that lacked memory exits with 1 and ends with the one line on stderr that says
# so, and the run past the last allocation applies the policy.
#
# Usage: expect_reading_out_of_memory.sh PROGRAM MODULE_DIR
set -u
program=$1 modules=$2
policy=$(mktemp) || exit 1
trap 'rm -f "$policy"' EXIT
printf '{"level": {"QXPOLV_Val": 7}, "scanScope": {"QXPOLV_Val": [{"path": "C:\\\\Share"}]}}' >"$policy"
expected="qorhost: memory ran out while policy file $policy was read; nothing applied"

point=1
while [ "$point" -le 100 ]; do
  err=$(QORHOST_TEST_READING_HEAP_FAILURE=$point "$program" "$modules" "$policy" 2>&1 >/dev/null </dev/null)
  status=$?
  if [ "$status" = 0 ] && [ -z "$err" ]; then
    [ "$point" -gt 1 ] && exit 0
    echo "the policy was read although memory ran out from its first allocation"
    exit 1
  fi
  if [ "$status" != 1 ] || [ "$err" != "$expected" ]; then
    echo "from allocation $point: expected exit 1 and on stderr only: $expected"
    echo "got exit $status and:"
    printf '%s\n' "$err"
    exit 1
  fi
  point=$((point + 1))
done
echo "the read still lacked memory from allocation $point on"
exit 1
