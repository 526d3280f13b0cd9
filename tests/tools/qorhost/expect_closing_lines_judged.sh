#!/bin/sh
# Runs the single-allocation sweep's check of one point over a stand-in for the program that
# ends with a given closing line and exit 1, where the unfailed run ended with a given line (or
# succeeded). Passes when the sweep passes each line whose verdict is that memory ran out (or
# that names the failed step with the code of memory that ran out, or is the loader's own
# words for a module it could not load), and each line that blames the policy or the settings
# layer as the unfailed run's does, with its reason or one that names memory; and reports every
# other line, and every line longer than the program's bound.
#
# Usage: expect_closing_lines_judged.sh SWEEP
set -u
sweep=$1
listing=$(mktemp) || exit 1
trap 'rm -f "$listing"' EXIT
failed=0
# The stand-in: the shell, told to write the line and fail.
stand_in='printf "%s\n" "$CLOSING_LINE" >&2; exit 1'
# Whether the sweep passes the line, or reports it as one that does not say memory ran out,
# or as longer than the bound; the unfailed run's line; the line.
judge() {
  verdict=$1 unfailed=$2 line=$3
  found=$(CLOSING_LINE=$line sh "$sweep" --point /bin/sh -c "$stand_in" "$listing" "$unfailed" 1)
  case $verdict in
  passes) expected= ;;
  blames) expected="the closing line does not say that memory ran out" ;;
  long) expected="or longer than 511 bytes" ;;
  *)
    echo "the table has an unknown verdict \"$verdict\" for the line \"$line\""
    failed=1
    return
    ;;
  esac
  if [ -z "$expected" ] && [ -n "$found" ]; then
    echo "the sweep reports a line that it must pass (unfailed: \"$unfailed\"):"
    echo "$found"
    failed=1
  elif [ -n "$expected" ] && [ "${found#*"$expected"}" = "$found" ]; then
    echo "the sweep does not report \"$line\" (unfailed: \"$unfailed\") as \"$expected\" (found: $found)"
    failed=1
  fi
}
while IFS='|' read -r verdict unfailed line; do
  judge "$verdict" "$unfailed" "$line"
done <<'LINES'
passes||qorhost: memory ran out while applying policy file a.json: 0x80000041 (Out of memory); nothing applied
passes||qorhost: memory ran out while applying policy file a.json: 0xa07f0001 (Conversion failed): its reason was lost as memory ran out; nothing applied
passes||qorhost: memory ran out while policy file a.json was read; nothing applied
passes||qorhost: out of memory
passes||qorhost: hallmark: provider failed: out of memory
passes||qorhost: the report could not be written to stdout: No space left on device
passes||qorhost: setmorph_schema: class 0xe3b6a52e: CreateInstance answers 0x80000041
passes||qorhost: hallmark: GetProductVersionInfo2 answers 0x80000041 (Out of memory)
passes||qorhost: job: cannot load /m/setmorph.so: /m/setmorph.so: failed to map segment from shared object
passes||qorhost: setmorph_schema: cannot load /m/setmorph_schema.so: cannot allocate memory in static TLS block
blames||qorhost: the schema describes no policy of the kind; nothing applied
blames||qorhost: hallmark: GetProductVersionInfo2 failed
blames||qorhost: hallmark: environment value ProductType not read
blames||qorhost: hallmark: provider not created
blames||qorhost: hallmark: provider answers 0x80000040
blames||qorhost: setmorph_schema: not every table of the schema was served
blames||qorhost: policy file a.json was applied, but the settings cannot be listed: * Line 1, Column 13\n  Missing '}' or object member name
blames||qorhost: policy file a.json was applied, but the settings read back cannot be compared with it: 0x80000040 (Unexpected)
blames||qorhost: policy file a.json is no policy of the kind: scanScope: expected an array; nothing applied
blames||qorhost: policy file a.json was refused by the settings layer: 0xA07F0001 (Conversion failed); nothing applied
blames||qorhost: policy file a.json was applied, but 1 value reads back differently
blames||qorhost: GetCurrentTaskList answers 0x80000040 (Unexpected)
blames||qorhost: hallmark: a module that is not the loader's: cannot load /m/hallmark.so
blames||qorhost: policy file a.json was refused by the settings layer: 0xa07f0001 (Conversion failed): 0x80000041 (Out of memory); nothing applied
blames||qorhost: policy file a.json is no policy of the kind: out of memory; nothing applied
passes|qorhost: policy file a.json was refused by the settings layer: 0xa07f0001 (Conversion failed): unexpected scan action: 9; nothing applied|qorhost: policy file a.json was refused by the settings layer: 0xa07f0001 (Conversion failed): unexpected scan action: 9; nothing applied
passes|qorhost: policy file a.json was refused by the settings layer: 0xa07f0001 (Conversion failed): unexpected scan action: 9; nothing applied|qorhost: policy file a.json was refused by the settings layer: 0xa07f0001 (Conversion failed): 0x80000041 (Out of memory); nothing applied
blames|qorhost: policy file a.json was refused by the settings layer: 0xa07f0001 (Conversion failed): unexpected scan action: 9; nothing applied|qorhost: policy file a.json was refused by the settings layer: 0xa07f0001 (Conversion failed): 0xa07f0001 (Unknown result code); nothing applied
blames|qorhost: policy file a.json was refused by the settings layer: 0xa07f0001 (Conversion failed): unexpected scan action: 9; nothing applied|qorhost: policy file a.json is no policy of the kind: out of memory; nothing applied
passes|qorhost: policy file a.json is no policy of the kind: scanScope: expected an array; nothing applied|qorhost: policy file a.json is no policy of the kind: scanScope: out of memory; nothing applied
blames|qorhost: policy file a.json is no policy of the kind: scanScope: expected an array; nothing applied|qorhost: policy file a.json was refused by the settings layer: 0xa07f0001 (Conversion failed): 0x80000041 (Out of memory); nothing applied
passes|qorhost: policy file a.json was applied, but 1 value reads back differently|qorhost: policy file a.json was applied, but 1 value reads back differently
blames|qorhost: policy file a.json was applied, but 1 value reads back differently|qorhost: policy file a.json was applied, but 2 values read back differently
LINES
# The program's bound: 512 bytes with the newline.
padded() { printf 'qorhost: out of memory %s' "$(printf "%$(($1 - 23))s" '' | tr ' ' x)"; }
judge passes '' "$(padded 511)"
judge long '' "$(padded 512)"
exit $failed
