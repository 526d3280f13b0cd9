#!/bin/sh
# Runs the host program on a good policy with its default trace level and with
# --trace-level=700. Passes when the default run prints no record of the calls (level 700),
# so that the system skips them and its dumps of whole settings, and the run at 700 prints
# the settings manager's dump of the applied settings. A level that is no number is refused;
# an unknown option and a missing policy file are refused by lines that show their bytes that
# are no UTF-8 and their bidirectional controls escaped.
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
out=$("$program" --trace-level=700x "$modules" "$policy" 2>&1 </dev/null)
[ $? = 1 ] || fail "a level that ends in a letter was taken:"
printf '%s\n' "$out" | grep -qx 'qorhost: --trace-level needs a whole number' || fail "no reason for the refused level:"

# An option and a path show bytes that are no UTF-8 and a bidirectional control escaped.
out=$("$program" "$(printf -- '--x\377\342\200\256y')" 2>&1 </dev/null)
[ $? = 1 ] || fail "an unknown option was taken:"
printf '%s\n' "$out" | grep -Fqx 'qorhost: unknown option --x\xff\u202ey' || fail "the option is not shown escaped:"
out=$("$program" "$modules" "$(printf '/nonexistent/\377\342\200\256.json')" 2>&1 </dev/null)
[ $? = 1 ] || fail "a missing policy file was taken:"
printf '%s\n' "$out" |
  grep -Fqx 'qorhost: policy file /nonexistent/\xff\u202e.json cannot be opened: No such file or directory; nothing applied' ||
  fail "the path is not shown escaped:"
