#!/usr/bin/env bash
# The folders of src/app are layers, each standing only on those below it:
# the top (start-up, the window, the run), then window/, engine/, image/ and
# system/. A folder inside a layer (engine/second_look/) belongs to it, and
# stands on the files of its layer that do not stand on it: the second look
# uses the engine's guards, and is used by the engine's access, never both.
# Fails on every include that runs up or sideways to the top, or round such a
# sub-folder, naming it.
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
while IFS= read -r inner; do
  parent=${inner%/*}
  while IFS=: read -r file line include; do
    target=${include#*\"}
    target=${target%%\"*}
    # A file of the parent folder itself, and what its header and source include.
    [ "${target%/*}" = "$parent" ] || continue
    stem=${target%.h}
    if grep -qs "^#include \"$inner/" "$stem.h" "$stem.cpp"; then
      echo "$file:$line: ${inner#app/}/ stands on $target, which stands on it"
      faults=$((faults + 1))
    fi
  done < <(grep -n '^#include "' -r "$inner" || true)
done < <(find app -mindepth 2 -type d | sort)
[ "$faults" -eq 0 ] && echo "every include of src/app runs down its layers"
[ "$faults" -eq 0 ]
