#!/usr/bin/env bash
# usage: library_shape.sh LIBDORVIKXDR LIBDORVIKBASE
# Checks what a loading process relies on, and that the two libraries match their headers.
set -euo pipefail
client=$1 base=$2
root=$(cd "$(dirname "$0")/.." && pwd)
failed=0

none() {
  [[ -z $2 ]] && return
  printf '%s:\n%s\n' "$1" "$2"
  failed=1
}
defined() { nm -D --defined-only "$@" | awk 'NF == 3 {print $3}' | sort -u; }
undefined() { nm -D --undefined-only "$1" | awk '$1 == "U" && $2 !~ /@/ {print $2}' | sort -u; }
declared() { cat "$root"/include/*.h | grep -oP '^[a-zA-Z][\w *]*[ *]\K\w+(?=\((?!\())' | sort -u; }

for library in "$client" "$base"; do
  none "C++ symbols exported by $library" "$(defined "$library" | grep '^_Z' || true)"
  none "static initialisers in $library" "$(nm "$library" | grep '_GLOBAL__sub_[ID]_' || true)"
  none "$library can be unloaded" "$(readelf -d "$library" | grep -c NODELETE | grep -x 0 || true)"
  none "$library cannot be loaded with dlopen" "$(readelf -d "$library" | grep STATIC_TLS || true)"
done
none "the client needs the platform library" "$(readelf -d "$client" | grep 'NEEDED.*dorvikbase' || true)"
none "the platform needs the client library" "$(readelf -d "$base" | grep 'NEEDED.*dorvikxdr' || true)"
none "symbols that the platform does not supply" "$(comm -23 <(undefined "$client") <(defined "$base"))"
none "declared but not exported" "$(comm -23 <(declared) <(defined "$client"))"
exit $failed
