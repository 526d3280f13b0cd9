#!/bin/sh
# Runs the host program with both streams into one file, on a run that a failure ends by
# exception (a test control that is no count), and passes when it exits with 1 and the file
# ends with the one line on stderr, after all of the report: a log that takes both streams
# reads in the order things happened.
#
# Usage: expect_closing_line_last.sh PROGRAM MODULE_DIR POLICY
set -u
program=$1 modules=$2 policy=$3
all=$(mktemp) || exit 1
trap 'rm -f "$all"' EXIT
QORHOST_TEST_READING_HEAP_FAILURE=abc "$program" "$modules" "$policy" >"$all" 2>&1 </dev/null
status=$?
expected="qorhost: QORHOST_TEST_READING_HEAP_FAILURE must be a count of 1 or more"
if [ "$status" != 1 ] || [ "$(tail -n 1 "$all")" != "$expected" ] || [ "$(grep -c '^qorhost: ' "$all")" != 1 ] ||
  [ "$(wc -l <"$all")" -lt 10 ]; then
  echo "expected exit 1 and the report, then as its last line only: $expected"
  echo "got exit $status and:"
  cat "$all"
  exit 1
fi
