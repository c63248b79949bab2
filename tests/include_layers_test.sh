#!/usr/bin/env bash
# The folders of src/app are layers, each standing only on those below it:
# the top (start-up, the window, the run), then window/, engine/, image/ and
# system/. Fails on every include that runs up or sideways to the top, naming it.
# Usage: include_layers_test.sh SOURCE_FOLDER (the project's src/)
set -euo pipefail
cd "$1"
layers=(window engine image system)
level() {
  local i
  for i in "${!layers[@]}"; do [ "${layers[$i]}" = "$1" ] && { echo $((i + 1)); return; }; done
  echo 0  # the top of src/app, and src/languages
}
faults=0
for i in "${!layers[@]}"; do
  own=$((i + 1))
  while IFS=: read -r file line include; do
    target=${include#*\"}
    target=${target%%\"*}
    case $target in
      app/*/*) target_level=$(level "$(echo "$target" | cut -d/ -f2)") ;;
      *) target_level=0 ;;
    esac
    if [ "$target_level" -lt "$own" ]; then
      echo "$file:$line: ${layers[$i]}/ stands on a higher layer: $target"
      faults=$((faults + 1))
    fi
  done < <(grep -n '^#include "' -r "app/${layers[$i]}" || true)
done
[ "$faults" -eq 0 ] && echo "every include of src/app runs down its layers"
[ "$faults" -eq 0 ]
