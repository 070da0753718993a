#!/usr/bin/env bash
# The libraries of the platform layer export no symbol of a `detail` namespace: internals stay
# inside the library that defines them (platform/base/export.h). Prints each library's count of
# exported symbols; fails naming the internal ones that leaked.
# Usage: check_exports.sh <program folder>
set -euo pipefail
dir=${1:?program folder}
status=0
for lib in "$dir"/libplatform_*.so; do
  symbols=$(nm -DC --defined-only "$lib")
  leaked=$(grep -P '(?<![\w])detail::' <<<"$symbols" || true)
  echo "$(basename "$lib"): $(wc -l <<<"$symbols") exported"
  if [ -n "$leaked" ]; then
    echo "$(basename "$lib") exports internals:" >&2
    echo "$leaked" >&2
    status=1
  fi
done
exit $status
