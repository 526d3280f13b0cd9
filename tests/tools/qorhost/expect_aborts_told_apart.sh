#!/bin/sh
# Runs the single-allocation sweep's check of one point over a probe that fails one allocation
# and ends in each phase. Passes when the probe's line names the phases of its failure and
# its abort, and the sweep passes the runs that end as allowed (nothing failed, or an abort in a
# static initialiser) and reports every other abort, the one in the registration of a
# thread_local destructor among them.
#
# Usage: expect_aborts_told_apart.sh SWEEP PROBE PROBE_LIBRARY_DIR
set -u
sweep=$1 probe=$2 library_dir=$3
# Arms the line; the probe's runs never reach so many allocations, and fail only their own.
point=1000000000
listing=$(mktemp) || exit 1
trap 'rm -f "$listing"' EXIT
failed=0
# case, the phases the line names (- none), whether the sweep passes the run.
while read -r probe_case phases verdict; do
  line=$(env "QORHOST_TEST_FAILED_ALLOCATION=$point" "$probe" "$library_dir" "$probe_case" 2>&1 >/dev/null </dev/null |
    sed -n 's/^single allocation failure: allocation [0-9]* failed in //p')
  if [ "$phases" = - ]; then phases=; fi
  if [ "$line" != "$(echo "$phases" | sed 's/,/; abort in /')" ]; then
    echo "$probe_case: the probe's line names \"$line\" where \"$phases\" was expected"
    failed=1
  fi
  found=$(sh "$sweep" --point "$probe" "$library_dir" "$probe_case" "$listing" "" "$point")
  if [ "$verdict" = passes ]; then
    if [ -n "$found" ]; then
      echo "$probe_case: the sweep reports a run that ended as allowed:"
      echo "$found"
      failed=1
    fi
  elif [ "$verdict" = reported ]; then
    if [ "${found#*the run did not end as the program ends}" = "$found" ]; then
      echo "$probe_case: the sweep does not report a forbidden abort (found: $found)"
      failed=1
    fi
  else
    echo "$probe_case: the table has an unknown verdict \"$verdict\""
    failed=1
  fi
done <<'CASES'
none - passes
static-initialisation static-initialisation,static-initialisation passes
dlopen dlopen,dlopen passes
thread-local-destructor thread-local-destructor,thread-local-destructor reported
main main,main reported
static-initialisation-then-main static-initialisation,main reported
dlopen-then-main dlopen,main reported
CASES
exit $failed
