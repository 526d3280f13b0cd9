#!/bin/sh
# Gives the host program each policy of a table on which it must fail, and passes when for
# each the program exits with 1 and its stderr holds exactly the line that the table gives,
# of at most 400 bytes.
#
# Usage: expect_failed_runs.sh PROGRAM MODULE_DIR TABLE
#   TABLE: lines of a name, a tab, the policy, a tab and the line, where FILE stands for the
#   policy's path; the policy is a printf format, or after "sh:" a sh command that writes it.
#   Lines starting with # are comments.
set -u
program=$1 modules=$2 table=$3
line_limit=400

dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
tab=$(printf '\t')
failed=0
while IFS=$tab read -r name policy line; do
  case $name in '' | '#'*) continue ;; esac
  file=$dir/$name.json
  case $policy in
    sh:*) sh -c "${policy#sh:}" >"$file" || exit 1 ;;
    # shellcheck disable=SC2059 # the policy is a printf format on purpose
    *) printf "$policy" >"$file" || exit 1 ;;
  esac
  "$program" "$modules" "$file" >"$dir/out" 2>"$dir/err" </dev/null
  status=$?
  rm -f "$file"
  expected="${line%%FILE*}$file${line#*FILE}"
  bytes=$(wc -c <"$dir/err")
  if [ "$status" != 1 ] || [ "$(wc -l <"$dir/err")" != 1 ] || [ "$(cat "$dir/err")" != "$expected" ] ||
    [ "$bytes" -gt $((line_limit + 1)) ]; then
    echo "$name: expected exit 1 and on stderr only this line of at most $line_limit bytes:"
    printf '%s\n' "$expected"
    echo "got exit $status and $bytes bytes on stderr:"
    head -c 2000 "$dir/err"
    failed=1
  fi
done <"$table"
exit $failed
