#!/usr/bin/env bash
# Starts PROGRAM_UNDER_TEST with SIGCHLD ignored, as a parent may leave it to
# the programs it starts (an ignored signal stays ignored across exec). exec
# keeps the process id, by which the driver finds the program's window.
set -euo pipefail
program=$PROGRAM_UNDER_TEST
unset PROGRAM_UNDER_TEST
exec env --ignore-signal=CHLD "$program"
