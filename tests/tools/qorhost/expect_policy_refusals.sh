#!/bin/sh
# Gives the host program each policy of a table that it must refuse for its text, and
# passes when for each the program exits with 1, prints the one refusal line that names the
# file and the reason, and applies nothing.
#
# Usage: expect_policy_refusals.sh PROGRAM MODULE_DIR TABLE
#   TABLE: lines of a name, a tab, the policy as a printf format, a tab and the reason;
#   lines starting with # are comments.
set -u
program=$1 modules=$2 table=$3

dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
tab=$(printf '\t')
failed=0
while IFS=$tab read -r name policy reason; do
  case $name in '' | '#'*) continue ;; esac
  file=$dir/$name.json
  # shellcheck disable=SC2059 # the policy is a printf format on purpose
  printf "$policy" >"$file" || exit 1
  out=$("$program" "$modules" "$file" 2>&1 </dev/null)
  status=$?
  expected="qorhost: policy file $file is no policy of the kind: $reason; nothing applied"
  if [ "$status" != 1 ] || ! printf '%s\n' "$out" | grep -Fqx "$expected" ||
    printf '%s\n' "$out" | grep -q '^job: ApplySettings'; then
    echo "$name: expected exit 1, the line below and no ApplySettings:"
    printf '%s\n' "$expected"
    echo "got exit $status and:"
    printf '%s\n' "$out" | grep -v '^hallmark\|^setmorph\|^    '
    failed=1
  fi
done <"$table"
exit $failed
