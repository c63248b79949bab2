#!/usr/bin/env bash
# Starts PROGRAM_UNDER_TEST as the child of GNU time, which writes into
# PEAK_MEMORY_FILE, once the program has ended, the peak resident memory in kB
# of the program or of any process of its that it waited for (the kernel counts
# those into what wait4 reports): the program reads each run's entries in a
# child process, which its own peak leaves out. The driver finds the window
# as the child's.
set -euo pipefail
program=$PROGRAM_UNDER_TEST
peak_file=$PEAK_MEMORY_FILE
unset PROGRAM_UNDER_TEST PEAK_MEMORY_FILE
exec /usr/bin/time -f %M -o "$peak_file" "$program"
