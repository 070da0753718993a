#!/usr/bin/env bash
# The product's libraries and modules carry none of the stand-in services' code: the services
# are a separate program, and a module that linked their library would ship (and export) it.
# Fails naming each library of the program folder that defines symbols of `services::`.
# Usage: check_module_links.sh <program folder>
set -euo pipefail
dir=${1:?program folder}
status=0
while IFS= read -r -d '' lib; do
  count=$(nm -DC --defined-only "$lib" 2>/dev/null | grep -cP '(?<![\w:])services::' || true)
  if [ "$count" -gt 0 ]; then
    echo "${lib#"$dir"/} carries $count symbols of the stand-in services" >&2
    status=1
  fi
done < <(find "$dir" -name '*.so' -type f -print0)
exit $status
