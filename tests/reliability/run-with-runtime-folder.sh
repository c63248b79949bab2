#!/usr/bin/env bash
# Starts PROGRAM_UNDER_TEST with the runtime folder that RUNTIME_FOLDER_UNDER_TEST
# names, or with no XDG_RUNTIME_DIR at all where it says "unset", as a root
# shell or sudo leaves it (the driver itself always gives a private folder).
# exec keeps the process id, by which the driver finds the program's window.
set -euo pipefail
program=$PROGRAM_UNDER_TEST
runtime=$RUNTIME_FOLDER_UNDER_TEST
unset PROGRAM_UNDER_TEST RUNTIME_FOLDER_UNDER_TEST
if [ "$runtime" = unset ]; then
  unset XDG_RUNTIME_DIR
else
  export XDG_RUNTIME_DIR=$runtime
fi
exec "$program"
