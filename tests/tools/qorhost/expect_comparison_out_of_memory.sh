#!/bin/sh
# Makes memory run out while the host program writes the applied and the read-back settings
# for their comparison, from the first allocation there, then from each later one, until
# the comparison needs no more. Passes when each run that lacked memory exits with 1 and says
# why the settings cannot be compared, and the run past the last allocation reads the
# settings back as applied.
#
# Usage: expect_comparison_out_of_memory.sh PROGRAM MODULE_DIR POLICY
set -u
program=$1 modules=$2 policy=$3
reason_prefix='job: the settings read back cannot be compared with those applied: '

point=1
while [ "$point" -le 100 ]; do
  out=$(QORHOST_TEST_COMPARISON_HEAP_FAILURE=$point "$program" "$modules" "$policy" 2>&1 </dev/null)
  status=$?
  if printf '%s\n' "$out" | grep -qx 'job: the settings read back as applied'; then
    if [ "$status" = 0 ] && [ "$point" -gt 1 ]; then exit 0; fi
    echo "from allocation $point: read back as applied with exit $status although memory ran out:"
    printf '%s\n' "$out"
    exit 1
  fi
  if [ "$status" != 1 ] || ! printf '%s\n' "$out" | grep -q "^$reason_prefix."; then
    echo "from allocation $point: expected exit 1 and a line that starts: $reason_prefix"
    echo "got exit $status and:"
    printf '%s\n' "$out"
    exit 1
  fi
  point=$((point + 1))
done
echo "the comparison still lacked memory from allocation $point on"
exit 1
