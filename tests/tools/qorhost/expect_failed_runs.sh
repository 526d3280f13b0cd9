#!/bin/sh
# Gives the host program each policy of a table on which it must fail, and passes when for
# each the program exits with 1 and its stderr holds exactly the line that the table gives,
# of at most 512 bytes with its newline.
#
# Usage: expect_failed_runs.sh PROGRAM MODULE_DIR TABLE
#   TABLE: lines of a name, a tab, the policy, a tab and the line, perhaps followed by a tab
#   and words that change the run; lines starting with # are comments. In the line, FILE
#   stands for the policy's path as the program shows it, and MODULES for the module folder.
#   The policy is a printf format; or after "sh:" a sh command that writes it to a file; or
#   after "pipe:" a sh command whose output the program reads from /dev/stdin. The words:
#     --OPTION       an option given to the program;
#     QORHOST_TEST_CONTROL=VALUE  a test control of the program, set for the run;
#     without=NAME   the module folder holds every module but NAME;
#     path=BYTES     the policy's path takes BYTES bytes (the file lies in a folder of its own).
set -u
program=$1 modules=$(cd "$2" && pwd) table=$3
line_limit=512
# What the program shows of a path: its first bytes, and its size when longer.
path_shown=96

dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
tab=$(printf '\t')
failed=0
while IFS=$tab read -r name policy line words; do
  case $name in '' | '#'*) continue ;; esac
  # What the row makes lies in a folder of its own.
  row=$dir/row
  mkdir "$row" || exit 1
  folder=$modules options= controls= file=$row/$name.json
  for word in $words; do
    case $word in
      without=*)
        folder=$row/modules
        mkdir "$folder" || exit 1
        for module in "$modules"/*; do
          [ "${module##*/}" = "${word#without=}" ] || ln -s "$module" "$folder/" || exit 1
        done
        ;;
      path=*)
        padding=$((${word#path=} - ${#row} - ${#name} - 7))
        file=$row/$(printf "%${padding}s" '' | tr ' ' p)/$name.json
        mkdir "${file%/*}" || exit 1
        ;;
      QORHOST_TEST_*) controls="$controls $word" ;;
      *) options="$options $word" ;;
    esac
  done
  # shellcheck disable=SC2086 # the controls and the options are separate words on purpose
  case $policy in
    pipe:*)
      file=/dev/stdin
      # The program's status, not the writer's, which may end on a broken pipe.
      status=$({ sh -c "${policy#pipe:}" 2>/dev/null; } |
        { env $controls "$program" $options "$folder" "$file" >"$dir/out" 2>"$dir/err"; echo $?; })
      ;;
    *)
      case $policy in
        sh:*) sh -c "${policy#sh:}" >"$file" || exit 1 ;;
        # shellcheck disable=SC2059 # the policy is a printf format on purpose
        *) printf "$policy" >"$file" || exit 1 ;;
      esac
      env $controls "$program" $options "$folder" "$file" >"$dir/out" 2>"$dir/err" </dev/null
      status=$?
      ;;
  esac
  shown=$file
  [ ${#file} -le $path_shown ] || shown="$(printf '%s' "$file" | head -c $path_shown)… (${#file} bytes)"
  expected=$line
  case $expected in *FILE*) expected="${expected%%FILE*}$shown${expected#*FILE}" ;; esac
  while case $expected in *MODULES*) ;; *) false ;; esac do
    expected="${expected%%MODULES*}$folder${expected#*MODULES}"
  done
  rm -rf "$row"
  bytes=$(wc -c <"$dir/err")
  if [ "$status" != 1 ] || [ "$(wc -l <"$dir/err")" != 1 ] || [ "$(cat "$dir/err")" != "$expected" ] ||
    [ "$bytes" -gt $line_limit ]; then
    echo "$name: expected exit 1 and on stderr only this line of at most $line_limit bytes:"
    printf '%s\n' "$expected"
    echo "got exit $status and $bytes bytes on stderr:"
    head -c 2000 "$dir/err"
    failed=1
  fi
done <"$table"
exit $failed
