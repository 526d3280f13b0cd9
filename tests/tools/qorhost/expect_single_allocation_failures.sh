#!/bin/sh
# Runs the test build of the host program over a policy once for every STRIDEth allocation of
# a whole run (from allocation FIRST on), failing that one allocation and no other, or with
# MODE "on" that allocation and every later one, as when memory stays exhausted. Each run must
# end as a run of the program ends, with what the unfailed run ends with or with what memory
# that ran out explains:
# - the unfailed run's end: exit 0 with its listing and nothing on stderr, or exit 1 with its
#   closing line;
# - or exit 1 with one line on stderr of at most LIMIT bytes whose verdict is that memory ran
#   out (see judged_line): the line says so, or that the report could not be written, or that
#   a step failed with the result code of memory that ran out, or it is the loader's own words
#   for a module it could not load. A line whose verdict blames the policy or the settings
#   layer passes only where the unfailed run's line gives that verdict too, with the same
#   reason or one that names memory.
# Any other line, a crash, a sanitizer's report or a leak fails the sweep. Checks JOBS points
# at a time.
#
# A run may abort only where nothing can answer the failure: in a static initialiser (the
# program's before main, or a module's while dlopen loads it), where std::terminate is all
# that an exception can lead to. (Where the C library registers a thread_local object's
# destructor it ends the process for want of memory: the program and the stand-ins keep no
# such objects, so that abort fails the sweep too.) The test build notes at the (first) failed
# allocation in which phase the process was, and as it aborts writes the line
#   single allocation failure: allocation N failed in PHASE; abort in PHASE
# on stderr (tests/support/single_allocation_failure/abort_marker.h). An abort passes
# only with that line, where both phases are the same and one of static-initialisation and
# dlopen; any other abort, or one without the line, fails the sweep.
#
# Usage: expect_single_allocation_failures.sh PROGRAM MODULE_DIR POLICY FIRST STRIDE JOBS [MODE]
#   FIRST may be -N, for the last N allocations of the unfailed run on.
# One point, for a test of the checks: expect_single_allocation_failures.sh --point PROGRAM
#   MODULE_DIR POLICY LISTING UNFAILED_LINE POINT, which prints what was wrong with the run,
#   nothing when it kept the contract; LISTING holds what the run must list when it succeeds,
#   UNFAILED_LINE is the unfailed run's closing line (empty when it succeeded), and POINT is
#   the control's value: N, or N+ for every allocation from the Nth on.
set -u
control=QORHOST_TEST_FAILED_ALLOCATION
tab=$(printf '\t')
# The program's bound on its closing line: 512 bytes with its newline, as the failed-runs table checks it.
limit=511

# Whether two listings are the same but for the log file that hallmark names after the time
# and the process.
same_listing() {
  [ "$(sed 's/log file "[^"]*"/log file/' "$1")" = "$(sed 's/log file "[^"]*"/log file/' "$2")" ]
}

# The words that name memory that ran out.
names_memory() {
  case "$1" in
  *"memory ran out"* | *"out of memory"* | *"0x80000041"*) return 0 ;;
  esac
  return 1
}

# The verdict of a line that blames the policy or the settings layer, and its reason after a
# tab; nothing for a line that blames neither.
blame() {
  case "$1" in
  "qorhost: policy file "*" was refused by the settings layer: "*)
    printf 'refused\t%s' "${1#*" was refused by the settings layer: "}" ;;
  "qorhost: policy file "*" is no policy of the kind: "*) printf 'no policy\t%s' "${1#*" is no policy of the kind: "}" ;;
  "qorhost: policy file "*" was applied, but "*" back differently") printf 'read back differently\t%s' "$1" ;;
  esac
}

# Whether a closing line is one that one failed allocation, or memory exhausted from it on,
# can make of a run whose unfailed run ends with UNFAILED (empty when it succeeded): that
# line; or one whose verdict is that memory ran out, or that the report could not be written,
# or which step failed with the result code or the words of memory that ran out; or, where
# the system's loader could not load a module, the loader's own words. A line that blames the
# policy or the settings layer passes only with the unfailed run's verdict and its reason or
# a reason that names memory: a policy blamed for what memory did hides what happened, and so
# does a step's failure without its code.
judged_line() {
  line=$1 unfailed=$2
  [ "$line" = "$unfailed" ] && return 0
  case "$line" in
  "qorhost: memory ran out "* | "qorhost: out of memory" | "qorhost: the report could not be written"*) return 0 ;;
  "qorhost: job: cannot load "* | "qorhost: setmorph_schema: cannot load "* | "qorhost: setmorph: cannot load "* | \
    "qorhost: hallmark: cannot load "*) return 0 ;;
  esac
  blamed=$(blame "$line")
  if [ -n "$blamed" ]; then
    unfailed_blame=$(blame "$unfailed")
    [ -n "$unfailed_blame" ] && [ "${blamed%%"$tab"*}" = "${unfailed_blame%%"$tab"*}" ] &&
      names_memory "${blamed#*"$tab"}"
    return
  fi
  names_memory "$line"
}

# Whether the line that the test build wrote as it aborted names a phase where the run may
# abort, the same at the failure and at the abort.
allowed_abort() {
  case "$1" in
  "single allocation failure: allocation "*) ;;
  *) return 1 ;;
  esac
  phases=${1#*" failed in "}
  for phase in static-initialisation dlopen; do
    [ "$phases" = "$phase; abort in $phase" ] && return 0
  done
  return 1
}

# One point: prints what was wrong with its run, nothing when it kept the contract.
if [ "$1" = --point ]; then
  program=$2 modules=$3 policy=$4 listing=$5 unfailed=$6 point=$7
  out=$(mktemp) err=$(mktemp) || exit 1
  env "$control=$point" "$program" "$modules" "$policy" >"$out" 2>"$err" </dev/null
  status=$?
  report() {
    case $point in
    *+) echo "allocations from ${point%+} on failed: $1, exit $status; stderr:" ;;
    *) echo "allocation $point failed: $1, exit $status; stderr:" ;;
    esac
    head -c 2000 "$err"
    echo
  }
  lines=$(wc -l <"$err")
  line=$(head -n 1 "$err")
  if [ "$status" = 0 ]; then
    if [ -n "$unfailed" ]; then
      report "a run succeeded where the unfailed run failed"
    elif [ -s "$err" ]; then
      report "a run that succeeded wrote to stderr"
    elif ! same_listing "$out" "$listing"; then
      report "a run that succeeded listed something else"
      diff "$listing" "$out" | head -n 10
    fi
  elif [ "$status" = 134 ] && allowed_abort "$(grep '^single allocation failure: ' "$err" | tail -n 1)"; then
    :
  elif [ "$status" != 1 ]; then
    report "the run did not end as the program ends"
  elif [ "$lines" != 1 ] || [ "$(wc -c <"$err")" != "$(printf '%s\n' "$line" | wc -c)" ]; then
    report "not one line on stderr"
  elif [ "${line#qorhost: }" = "$line" ] || [ "${#line}" -gt "$limit" ]; then
    report "not the program's closing line, or longer than $limit bytes"
  elif ! judged_line "$line" "$unfailed"; then
    report "the closing line does not say that memory ran out"
  fi
  rm -f "$out" "$err"
  exit 0
fi

program=$1 modules=$2 policy=$3 first=$4 stride=$5 jobs=$6 mode=${7:-single}
case $mode in
single) suffix= ;;
on) suffix=+ ;;
*)
  echo "unknown mode $mode"
  exit 1
  ;;
esac
# A failure path leaks nothing either: the leak checker's report follows the closing line, so
# that a run that leaks breaks the contract as one with more than its one line on stderr.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=1"
export ASAN_OPTIONS
listing=$(mktemp) && counted=$(mktemp) && failures=$(mktemp) || exit 1
trap 'rm -f "$listing" "$counted" "$failures"' EXIT
env "$control=count" "$program" "$modules" "$policy" >"$listing" 2>"$counted" </dev/null
status=$?
count=$(sed -n '$s/^allocations: \([0-9]*\)$/\1/p' "$counted")
# The unfailed run succeeds, or fails with its closing line before the count.
unfailed=
if [ "$status" = 1 ] && [ "$(wc -l <"$counted")" = 2 ]; then unfailed=$(head -n 1 "$counted"); fi
if [ -z "$count" ] || { [ -z "$unfailed" ] && { [ "$status" != 0 ] || [ "$(wc -l <"$counted")" != 1 ]; }; }; then
  echo "the run that counts its allocations failed with exit $status:"
  cat "$counted"
  exit 1
fi
# A run's count varies a little with its threads: the sweep goes some way past it, unless it
# takes only the last N points of the unfailed run (FIRST -N), where a policy is applied or
# refused and the run ends.
last=$((count + count / 50))
case $first in -*)
  first=$((count + first))
  last=$count
  ;;
esac
seq "$first" "$stride" "$last" |
  xargs -P "$jobs" -I POINT sh "$0" --point "$program" "$modules" "$policy" "$listing" "$unfailed" "POINT$suffix" \
    >"$failures"
if [ -s "$failures" ]; then
  cat "$failures"
  echo "runs that broke the contract: $(grep -c '^allocation' "$failures") of the points $first, $((first + stride)), ... $last"
  exit 1
fi
echo "allocations $first to $last by $stride ($mode) of $count each ended a run as the program ends"
