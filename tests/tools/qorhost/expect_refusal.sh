#!/bin/sh
# Gives the host program a policy that it must refuse, and passes when the program exits
# with 1 and prints the one line that names the file and the reason, and nothing else:
# nothing loaded, nothing applied.
#
# Usage: expect_refusal.sh PROGRAM MODULE_DIR KIND SOURCE REASON
#   KIND path: SOURCE is the policy path itself.
#   KIND file: SOURCE is a sh command whose output becomes a regular policy file.
#   KIND pipe: SOURCE is a sh command piped into the program, which reads /dev/stdin.
set -u
program=$1 modules=$2 kind=$3 source=$4 reason=$5

file=""
trap '[ -n "$file" ] && rm -f "$file"' EXIT
case $kind in
  path)
    policy=$source
    out=$("$program" "$modules" "$policy" 2>&1 </dev/null)
    status=$?
    ;;
  file)
    file=$(mktemp) || exit 1
    policy=$file
    sh -c "$source" >"$file" || exit 1
    out=$("$program" "$modules" "$policy" 2>&1 </dev/null)
    status=$?
    ;;
  pipe)
    policy=/dev/stdin
    # The program's status, not the writer's, which may end on a broken pipe.
    out=$({ sh -c "$source" 2>/dev/null; } | { "$program" "$modules" "$policy" 2>&1; echo "status $?"; })
    status=$(printf '%s\n' "$out" | sed -n 's/^status //p' | tail -n 1)
    out=$(printf '%s\n' "$out" | sed '$d')
    ;;
  *)
    echo "unknown kind $kind" >&2
    exit 1
    ;;
esac

expected="qorhost: policy file $policy $reason; nothing applied"
if [ "$status" != 1 ] || [ "$out" != "$expected" ]; then
  echo "expected exit 1 and the one line: $expected"
  echo "got exit $status and:"
  printf '%s\n' "$out"
  exit 1
fi
