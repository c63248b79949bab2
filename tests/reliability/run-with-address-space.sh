#!/usr/bin/env bash
# Starts PROGRAM_UNDER_TEST with its address space limited to
# ADDRESS_SPACE_UNDER_TEST bytes, as `prlimit --as` or `ulimit -v` leave a
# program on a machine that caps memory: an allocation beyond the limit fails
# instead of being granted. prlimit execs, which keeps the process id by which
# the driver finds the window.
set -euo pipefail
program=$PROGRAM_UNDER_TEST
limit=$ADDRESS_SPACE_UNDER_TEST
unset PROGRAM_UNDER_TEST ADDRESS_SPACE_UNDER_TEST
exec prlimit --as="$limit" "$program"
