#!/bin/sh
# Runs the test build of the host program on a run that a failure ends by exception (a test
# control that is no count), failing one allocation of those made last, one run each: those
# that build the line that ends the run come after every other of its allocations. Passes when
# every such run exits with 1 and one line on stderr, the run's own or one that says memory ran
# out, and at least one of them says memory ran out; the runs go back from the last allocation
# until one ends with the run's own line again, below the allocations of the line.
#
# Usage: expect_ending_line_without_memory.sh PROGRAM MODULE_DIR POLICY
set -u
program=$1 modules=$2 policy=$3
control=QORHOST_TEST_FAILED_ALLOCATION
expected="qorhost: QORHOST_TEST_READING_HEAP_FAILURE must be a count of 1 or more"
out_of_memory="qorhost: out of memory"
# Far more allocations than building a line of a short reason makes.
searched=40
# How a run ends is the question here; a leak report would take the place of the answer.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
err=$dir/err
# The schema alone: the job begins, and its control ends the run, after the fewest allocations
# and in the least time; the other modules' failed reports never show, as the exception ends
# the run before its closing line.
mkdir "$dir/modules" && ln -s "$(cd "$modules" && pwd)/setmorph_schema.so" "$dir/modules/" || exit 1
run() {
  env QORHOST_TEST_READING_HEAP_FAILURE=abc "$control=$1" "$program" "$dir/modules" "$policy" >/dev/null 2>"$err" \
    </dev/null
}

run count
status=$?
count=$(sed -n 's/^allocations: \([0-9][0-9]*\)$/\1/p' "$err")
if [ "$status" != 1 ] || [ -z "$count" ] || [ "$(head -n 1 "$err")" != "$expected" ]; then
  echo "expected exit 1, the line \"$expected\" and the count of allocations; got exit $status and:"
  head -c 2000 "$err"
  exit 1
fi

point=$count fallbacks=0
while [ "$point" -gt $((count - searched)) ]; do
  run "$point"
  status=$?
  line=$(cat "$err")
  if [ "$status" != 1 ] || [ "$(wc -l <"$err")" != 1 ] ||
    { [ "$line" != "$expected" ] && [ "$line" != "$out_of_memory" ]; }; then
    echo "allocation $point of $count failed: expected exit 1 and one line, \"$expected\" or \"$out_of_memory\";"
    echo "got exit $status and:"
    head -c 2000 "$err"
    exit 1
  fi
  if [ "$line" = "$out_of_memory" ]; then
    fallbacks=$((fallbacks + 1))
  elif [ $fallbacks -gt 0 ]; then
    exit 0
  fi
  point=$((point - 1))
done
echo "none of the last $searched of $count allocations ended the run with \"$out_of_memory\" and then one before them with \"$expected\""
exit 1
