#!/usr/bin/env bash
# Starts the program named by PROGRAM_UNDER_TEST with its standard streams as
# STREAMS_UNDER_TEST says (the driver itself always gives the program pipes):
#   full         standard output is /dev/full: every write fails with "no
#                space left on device"
#   gone-reader  standard output is a pipe whose reader has already ended:
#                every write fails with "broken pipe" (and would raise SIGPIPE)
#   gone-after-N standard output is a pipe whose reader ends after N lines, so
#                that line N + 1 is the first write that fails
#   file-of-N    standard output is the file OUTPUT_FILE_UNDER_TEST, which may
#                grow to N bytes: the first write past them fails with "file
#                too large"
#   closed       no descriptor 1 at all
#   no-input     no descriptor 0
#   no-error     no descriptor 2
#   no-output-no-error
#                neither descriptor 1 nor 2
# exec keeps the process id, by which the driver finds the program's window.
set -euo pipefail
program=$PROGRAM_UNDER_TEST
streams=${STREAMS_UNDER_TEST:-}
output_file=${OUTPUT_FILE_UNDER_TEST:-}
unset PROGRAM_UNDER_TEST STREAMS_UNDER_TEST OUTPUT_FILE_UNDER_TEST

case "$streams" in
  full)
    exec "$program" >/dev/full ;;
  gone-reader)
    exec > >(exec true)
    wait $!  # the reader has ended: the pipe has no reader left
    exec "$program" ;;
  gone-after-[0-9]*)
    exec > >(exec head -n "${streams#gone-after-}" >/dev/null)
    exec "$program" ;;
  file-of-[0-9]*)
    exec prlimit --fsize="${streams#file-of-}" "$program" >"$output_file" ;;
  closed)
    exec "$program" >&- ;;
  no-input)
    exec "$program" <&- ;;
  no-error)
    exec "$program" 2>&- ;;
  no-output-no-error)
    exec "$program" >&- 2>&- ;;
  *)
    echo "run-with-streams.sh: unknown STREAMS_UNDER_TEST '$streams'" >&2
    exit 2 ;;
esac
