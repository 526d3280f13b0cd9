#!/bin/sh
# Runs the test build of the host program over a good policy once for every STRIDEth
# allocation of a whole run (from allocation FIRST on), failing that one allocation and no
# other. Each run must end as a run of the program ends: exit 0 with the listing of a run in
# which nothing failed and nothing on stderr, or exit 1 with one line on stderr of at most
# LIMIT bytes that says memory ran out (see memory_failure); any other line, a crash, a
# sanitizer's report or a leak fails the sweep. Checks JOBS points at a time.
#
# A run may abort only where nothing can answer the failure: in a static initialiser (the
# program's before main, or a module's while dlopen loads it), where std::terminate is all
# that an exception can lead to. (Where the C library registers a thread_local object's
# destructor it ends the process for want of memory: the program and the stand-ins keep no
# such objects, so that abort fails the sweep too.) The test build notes at the failed
# allocation in which phase the process was, and as it aborts writes the line
#   single allocation failure: allocation N failed in PHASE; abort in PHASE
# on stderr (tests/support/single_allocation_failure/abort_marker.h). An abort passes
# only with that line, where both phases are the same and one of static-initialisation and
# dlopen; any other abort, or one without the line, fails the sweep.
#
# Usage: expect_single_allocation_failures.sh PROGRAM MODULE_DIR POLICY FIRST STRIDE JOBS
# One point, for a test of the checks: expect_single_allocation_failures.sh --point PROGRAM
#   MODULE_DIR POLICY LISTING POINT, which prints what was wrong with the run, nothing when it
#   kept the contract; LISTING holds what the run must list when it succeeds.
set -u
control=QORHOST_TEST_FAILED_ALLOCATION
# The program's bound on its closing line: 512 bytes with its newline, as the failed-runs table checks it.
limit=511

# Whether two listings are the same but for the log file that hallmark names after the time
# and the process.
same_listing() {
  [ "$(sed 's/log file "[^"]*"/log file/' "$1")" = "$(sed 's/log file "[^"]*"/log file/' "$2")" ]
}

# Whether a closing line says what one failed allocation can make of a run: that memory ran
# out, or that the report could not be written, or which step failed with the result code of
# memory that ran out; or, where the system's loader could not load a module, the loader's
# own words. Anything else, such as a policy blamed or a step's failure without its code,
# hides what happened.
memory_failure() {
  case "$1" in
  *"memory ran out"* | *"out of memory"* | *"0x80000041"* | *"the report could not be written"*) return 0 ;;
  "qorhost: job: cannot load "* | "qorhost: setmorph_schema: cannot load "* | "qorhost: setmorph: cannot load "* | \
    "qorhost: hallmark: cannot load "*) return 0 ;;
  esac
  return 1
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
  program=$2 modules=$3 policy=$4 listing=$5 point=$6
  out=$(mktemp) err=$(mktemp) || exit 1
  env "$control=$point" "$program" "$modules" "$policy" >"$out" 2>"$err" </dev/null
  status=$?
  report() {
    echo "allocation $point failed: $1, exit $status; stderr:"
    head -c 2000 "$err"
    echo
  }
  lines=$(wc -l <"$err")
  line=$(head -n 1 "$err")
  if [ "$status" = 0 ]; then
    if [ -s "$err" ]; then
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
  elif ! memory_failure "$line"; then
    report "the closing line does not say that memory ran out"
  fi
  rm -f "$out" "$err"
  exit 0
fi

program=$1 modules=$2 policy=$3 first=$4 stride=$5 jobs=$6
# A failure path leaks nothing either: the leak checker's report follows the closing line, so
# that a run that leaks breaks the contract as one with more than its one line on stderr.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=1"
export ASAN_OPTIONS
listing=$(mktemp) && counted=$(mktemp) && failures=$(mktemp) || exit 1
trap 'rm -f "$listing" "$counted" "$failures"' EXIT
env "$control=count" "$program" "$modules" "$policy" >"$listing" 2>"$counted" </dev/null
status=$?
count=$(sed -n 's/^allocations: \([0-9]*\)$/\1/p' "$counted")
if [ "$status" != 0 ] || [ -z "$count" ] || [ "$(wc -l <"$counted")" != 1 ]; then
  echo "the run that counts its allocations failed with exit $status:"
  cat "$counted"
  exit 1
fi
# A run's count varies a little with its threads: the sweep goes some way past it.
last=$((count + count / 50))
seq "$first" "$stride" "$last" |
  xargs -P "$jobs" -I POINT sh "$0" --point "$program" "$modules" "$policy" "$listing" POINT >"$failures"
if [ -s "$failures" ]; then
  cat "$failures"
  echo "runs that broke the contract: $(grep -c '^allocation ' "$failures") of the points $first, $((first + stride)), ... $last"
  exit 1
fi
echo "allocations $first to $last by $stride of $count each ended a run as the program ends"
