#!/usr/bin/env bash
# Starts PROGRAM_UNDER_TEST with its address space limited to
# ADDRESS_SPACE_UNDER_TEST bytes, as `prlimit --as` or `ulimit -v` leave a
# program on a machine that caps memory: an allocation beyond the limit fails
# instead of being granted. prlimit execs GNU time, which runs the program as
# its child (the driver finds the window as the child's) and writes its peak
# memory, with that of the process it reads the entries in, into
# PEAK_MEMORY_FILE when it ends, as run-with-peak-memory.sh does.
set -euo pipefail
program=$PROGRAM_UNDER_TEST
limit=$ADDRESS_SPACE_UNDER_TEST
peak_file=$PEAK_MEMORY_FILE
unset PROGRAM_UNDER_TEST ADDRESS_SPACE_UNDER_TEST PEAK_MEMORY_FILE
exec prlimit --as="$limit" /usr/bin/time -f %M -o "$peak_file" "$program"
