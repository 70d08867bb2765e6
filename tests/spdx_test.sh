#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every source file, script, build file and man page of SRC starts with the
# license tag in its own comment form (after the shebang line of a script);
# prints each file without it.
#   spdx_test.sh SRC
set -euo pipefail
cd "$1"
fails=0
while IFS= read -r f; do
  first=$(head -n 1 "$f")
  script=0
  [[ $first == '#!'* ]] && script=1 && first=$(sed -n 2p "$f")
  case $f in
    *.cpp | *.h) want='// SPDX-License-Identifier: MIT' ;;
    *.1) want='.\" SPDX-License-Identifier: MIT' ;;
    *.cmake | */CMakeLists.txt) want='# SPDX-License-Identifier: MIT' ;;
    *) [ "$script" = 1 ] || continue
       want='# SPDX-License-Identifier: MIT' ;;
  esac
  [ "$first" = "$want" ] || { echo "no license tag: ${f#./}" >&2; fails=$((fails + 1)); }
done < <(find . \( -name '.git' -o -name 'build*' -o -path ./tests/data -o -path ./fuzz/corpus -o -name node_modules \) -prune \
  -o -type f -print | sort)
[ "$fails" -eq 0 ]
