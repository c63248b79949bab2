#!/usr/bin/env bash
# Starts the program named by PROGRAM_UNDER_TEST with its standard output where
# OUTPUT_UNDER_TEST says, for broken_output_x11_test (the driver itself always
# gives the program a pipe):
#   full         /dev/full: every write fails with "no space left on device"
#   gone-reader  a pipe whose reader has already ended: every write fails with
#                "broken pipe" (and would raise SIGPIPE)
#   gone-after-diagnostics
#                a pipe whose reader ends after seven lines, the diagnostics of
#                a run: the first text is the first write that fails
#   closed       no descriptor 1 at all
# exec keeps the process id, by which the driver finds the program's window.
set -euo pipefail
program=$PROGRAM_UNDER_TEST
output=${OUTPUT_UNDER_TEST:-}
unset PROGRAM_UNDER_TEST OUTPUT_UNDER_TEST

case "$output" in
  full)
    exec "$program" >/dev/full ;;
  gone-reader)
    exec > >(exec true)
    wait $!  # the reader has ended: the pipe has no reader left
    exec "$program" ;;
  gone-after-diagnostics)
    exec > >(exec head -n 7 >/dev/null)
    exec "$program" ;;
  closed)
    exec "$program" >&- ;;
  *)
    echo "run-with-output.sh: unknown OUTPUT_UNDER_TEST '$output'" >&2
    exit 2 ;;
esac
