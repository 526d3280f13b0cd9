#!/bin/sh
# Runs the single-allocation sweep's check of one point over a stand-in for the program that
# ends with a given closing line and exit 1. Passes when the sweep passes each line that says
# memory ran out (or names the failed step with the code of memory that ran out, or the
# loader's own words for a module it could not load) and reports every other line.
#
# Usage: expect_closing_lines_judged.sh SWEEP
set -u
sweep=$1
listing=$(mktemp) || exit 1
trap 'rm -f "$listing"' EXIT
failed=0
# The stand-in: the shell, told to write the line and fail.
stand_in='printf "%s\n" "$CLOSING_LINE" >&2; exit 1'
# Whether the sweep passes the line, and the line.
while IFS='|' read -r verdict line; do
  found=$(CLOSING_LINE=$line sh "$sweep" --point /bin/sh -c "$stand_in" "$listing" 1)
  if [ "$verdict" = passes ] && [ -n "$found" ]; then
    echo "the sweep reports a line that says memory ran out:"
    echo "$found"
    failed=1
  elif [ "$verdict" = reported ] && [ "${found#*the closing line does not say that memory ran out}" = "$found" ]; then
    echo "the sweep passes the line \"$line\" (found: $found)"
    failed=1
  fi
done <<'LINES'
passes|qorhost: memory ran out while applying policy file a.json: 0x80000041 (Out of memory); nothing applied
passes|qorhost: memory ran out while policy file a.json was read; nothing applied
passes|qorhost: out of memory
passes|qorhost: hallmark: provider failed: out of memory
passes|qorhost: the report could not be written to stdout: No space left on device
passes|qorhost: setmorph_schema: class 0xe3b6a52e: CreateInstance answers 0x80000041
passes|qorhost: hallmark: GetProductVersionInfo2 answers 0x80000041 (Out of memory)
passes|qorhost: job: cannot load /m/setmorph.so: /m/setmorph.so: failed to map segment from shared object
passes|qorhost: setmorph_schema: cannot load /m/setmorph_schema.so: cannot allocate memory in static TLS block
reported|qorhost: the schema describes no policy of the kind; nothing applied
reported|qorhost: hallmark: GetProductVersionInfo2 failed
reported|qorhost: hallmark: environment value ProductType not read
reported|qorhost: hallmark: provider not created
reported|qorhost: hallmark: provider answers 0x80000040
reported|qorhost: setmorph_schema: not every table of the schema was served
reported|qorhost: policy file a.json was applied, but the settings cannot be listed: * Line 1, Column 13\n  Missing '}' or object member name
reported|qorhost: policy file a.json was applied, but the settings read back cannot be compared with it: 0x80000040 (Unexpected)
reported|qorhost: policy file a.json is no policy of the kind: scanScope: expected an array; nothing applied
reported|qorhost: policy file a.json was refused by the settings layer: 0xA07F0001 (Conversion failed); nothing applied
reported|qorhost: policy file a.json was applied, but 1 value reads back differently
reported|qorhost: GetCurrentTaskList answers 0x80000040 (Unexpected)
reported|qorhost: hallmark: a module that is not the loader's: cannot load /m/hallmark.so
LINES
exit $failed
