#!/bin/sh
# Runs the host program on a good policy with its default trace level and with
# --trace-level=700. Passes when the default run prints no record of the calls (level 700),
# so that the system skips them and its dumps of whole settings, and the run at 700 prints
# the settings manager's dump of the applied settings. A level that is no number is refused.
#
# Usage: expect_trace_levels.sh PROGRAM MODULE_DIR POLICY
set -u
program=$1 modules=$2 policy=$3
fail() {
  echo "$1"
  printf '%s\n' "$out"
  exit 1
}

out=$("$program" "$modules" "$policy" 2>&1 </dev/null)
[ $? = 0 ] || fail "the default run failed:"
if printf '%s\n' "$out" | grep -q '^trace 700:'; then fail "records of level 700 by default:"; fi

out=$("$program" --trace-level=700 "$modules" "$policy" 2>&1 </dev/null)
[ $? = 0 ] || fail "the run at level 700 failed:"
printf '%s\n' "$out" | grep -q '^trace 700: \[dremo_settings_compatibility::SettingsManager::ApplySettings\] .*data = ' ||
  fail "no dump of the applied settings at level 700:"
if printf '%s\n' "$out" | grep -q '^trace 800:'; then fail "records of level 800 at level 700:"; fi

out=$("$program" --trace-level=seven "$modules" "$policy" 2>&1 </dev/null)
[ $? = 1 ] || fail "a level that is no number was taken:"
printf '%s\n' "$out" | grep -qx 'qorhost: --trace-level needs a whole number' || fail "no reason for the refused level:"
