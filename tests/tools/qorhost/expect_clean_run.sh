#!/bin/sh
# Runs the host program on a good policy, and passes when it exits with 0, reads the settings
# back as applied and prints no trace record of level 300 or more severe: a run that
# succeeded shows no failure to its user.
#
# Usage: expect_clean_run.sh PROGRAM MODULE_DIR POLICY
set -u
out=$("$1" "$2" "$3" 2>&1 </dev/null)
status=$?
fail() {
  echo "$1"
  printf '%s\n' "$out"
  exit 1
}
[ "$status" = 0 ] || fail "expected exit 0, got $status:"
printf '%s\n' "$out" | grep -qx 'job: the settings read back as applied' || fail "the settings did not read back:"
if printf '%s\n' "$out" | grep -Eq '^trace ([0-9]{1,2}|[12][0-9]{2}|300):'; then
  fail "failure records in a clean run:"
fi
