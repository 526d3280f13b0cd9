#!/bin/sh
# Runs the host program with its stdout on /dev/full and with stdout closed, over a good policy
# and for its usage. Passes when each run exits with 1 and its only line on stderr says that
# the report could not be written, and why: a report that was lost is no success.
#
# Usage: expect_unwritten_report.sh PROGRAM MODULE_DIR POLICY
set -u
program=$1 modules=$2 policy=$3
failed=0
expect() {
  what=$1 status=$2 err=$3 reason=$4
  expected="qorhost: the report could not be written to stdout: $reason"
  if [ "$status" != 1 ] || [ "$err" != "$expected" ]; then
    echo "$what: expected exit 1 and on stderr only: $expected"
    echo "got exit $status and:"
    printf '%s\n' "$err"
    failed=1
  fi
}
err=$("$program" "$modules" "$policy" 2>&1 >/dev/full </dev/null)
expect "a run onto /dev/full" $? "$err" "No space left on device"
err=$("$program" "$modules" "$policy" 2>&1 >&- </dev/null)
expect "a run with stdout closed" $? "$err" "Bad file descriptor"
err=$("$program" --help 2>&1 >/dev/full </dev/null)
expect "the usage onto /dev/full" $? "$err" "No space left on device"
exit $failed
