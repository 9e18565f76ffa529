#!/usr/bin/env bash
# check-versions.sh VERSION PROGRAM...: each program's --version prints its own name
# and VERSION on one line, as help2man and users read it.
set -euo pipefail
version="$1"
shift
failures=0
for program in "$@"; do
    expected="$(basename "$program") $version"
    printed="$("$program" --version 2>/dev/null)"
    if [[ "$printed" != "$expected" ]]; then
        echo "MISMATCH $program --version printed '$printed', expected '$expected'"
        failures=$((failures + 1))
    fi
done
((failures == 0)) && echo "All $# programs print version $version"
