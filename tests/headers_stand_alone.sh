#!/usr/bin/env bash
# usage: headers_stand_alone.sh CC CXX
# Every public header must compile on its own, as C11 and as C++20.
set -euo pipefail
cd "$(dirname "$0")/.."
read -ra flags <<<"-fsyntax-only -Wall -Wextra -Werror -Iinclude -Iplatform/include $(pkg-config --cflags libtirpc | sed s/-I/-isystem/g)"

for header in include/*.h platform/include/*.h; do
  echo "#include \"$header\"" | "$1" -std=c11 -Wstrict-prototypes "${flags[@]}" -x c -
  echo "#include \"$header\"" | "$2" -std=c++20 "${flags[@]}" -x c++ -
done
