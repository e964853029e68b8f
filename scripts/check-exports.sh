#!/usr/bin/env bash
# Every deliverable exports exactly its entry points: the framework DLLAttach
# and QCreateInstance, every other library DLLAttach, QOFactory and RegisterQOR.
#   scripts/check-exports.sh <library.so>...
set -euo pipefail
status=0
for lib in "$@"; do
  case "$(basename "$lib")" in
    qor.so) want="DLLAttach QCreateInstance" ;;
    *) want="DLLAttach QOFactory RegisterQOR" ;;
  esac
  have=$(nm -D --defined-only "$lib" | awk '{print $3}' | sort | tr '\n' ' ' | sed 's/ $//')
  want=$(echo $want | tr ' ' '\n' | sort | tr '\n' ' ' | sed 's/ $//')
  if [ "$have" != "$want" ]; then
    echo "$lib exports: $have"
    echo "  expected:    $want"
    status=1
  fi
done
exit $status
