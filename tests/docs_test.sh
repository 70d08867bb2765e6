#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The command blocks of the README and docs/ held to tools/deps, so that the
# package sets they name cannot drift from what it installs:
# - each `tools/deps` command names sets and packages tools/deps knows, and
#   where a comment lists a set's packages, they are that set's, all of them;
#   every set is so listed somewhere;
# - each `apt install` / `apt-get install` names packages of tools/deps;
# - docs/platforms.md's Homebrew and MSYS2 commands install what the
#   first set holds, by those systems' names (the table below; a package
#   new in that set fails here until it has its row).
#   docs_test.sh SRC
set -euo pipefail
src=$(cd "$1" && pwd)
fails=0
fail() {
  printf 'FAIL: %s\n' "$1" >&2
  fails=$((fails + 1))
}

declare -A pkgs=()
all=" "
while read -r name list; do
  pkgs[${name%:}]=$list
  all+="$list "
done < <("$src/tools/deps" --list)
[ -n "${pkgs[base]:-}" ] && [ -n "${pkgs[test]:-}" ] || {
  echo "tools/deps --list gave no sets" >&2
  exit 1
}

# FILE:LINE:TEXT of every line of a ```sh block (indented ones in lists too).
blocklines() {
  (cd "$src" && awk '
    /^[ \t]*```sh[ \t]*$/ { inb = 1; next }
    /^[ \t]*```[ \t]*$/ { inb = 0; next }
    inb { print FILENAME ":" FNR ":" $0 }' README.md docs/*.md)
}

sorted() { tr ' ' '\n' <<<"$*" | grep -v '^$' | sort -u | tr '\n' ' '; }

declare -A listed=()
n=0
while IFS= read -r l; do
  where=${l%%:*}:$(cut -d: -f2 <<<"$l")
  text=${l#*:*:}
  if [[ $text == *tools/deps* ]]; then
    n=$((n + 1))
    cmd=${text#*tools/deps}
    comment=
    if [[ $cmd == *"#"* ]]; then
      comment=${cmd#*#}
      cmd=${cmd%%#*}
    fi
    cmd=${cmd%%[;&|)]*}
    set=base
    for a in $cmd; do
      if [ "$a" = --list ]; then
        continue
      elif [ "$a" != base ] && [ -n "${pkgs[$a]:-}" ]; then
        set=$a
      elif [[ $all != *" $a "* ]]; then
        fail "$where: tools/deps $a: $a is neither a set nor a package of tools/deps"
      fi
    done
    if [ -n "$comment" ]; then
      listed[$set]=1
      [ "$(sorted $comment)" = "$(sorted ${pkgs[$set]})" ] ||
        fail "$where: the packages of the set '$set' are listed as
  $comment
but tools/deps installs
  ${pkgs[$set]}"
    fi
  fi
  if [[ $text =~ apt(-get)?[[:space:]]+install[[:space:]](.*) ]]; then
    n=$((n + 1))
    for a in ${BASH_REMATCH[2]}; do
      [[ $a == -* || $a == */* ]] && continue
      [[ $all == *" $a "* ]] || fail "$where: apt installs $a, which is in no set of tools/deps"
    done
  fi
done < <(blocklines)
[ "$n" -gt 0 ] || fail "no command block names tools/deps or apt"
for s in "${!pkgs[@]}"; do
  [ -n "${listed[$s]:-}" ] || fail "no docs command block lists the packages of the set '$s'"
done

# The first set's packages as Homebrew and MSYS2 (MINGW64) name them; "-"
# where that system needs none: Apple's clang and make come with its
# command-line tools, zlib is the system's, and gnuplot only draws the
# example's picture, which these builds leave out.
declare -A brew=(
  [cmake]=cmake [g++]=- [make]=- [pkgconf]=pkgconf [libfast-float-dev]=fast_float
  [zlib1g-dev]=- [libflac-dev]=flac [gnuplot-nox]=-
)
declare -A msys=(
  [cmake]=mingw-w64-x86_64-cmake [g++]=mingw-w64-x86_64-gcc [make]=-
  [pkgconf]=mingw-w64-x86_64-pkgconf [libfast-float-dev]=mingw-w64-x86_64-fast_float
  [zlib1g-dev]=mingw-w64-x86_64-zlib [libflac-dev]=mingw-w64-x86_64-flac [gnuplot-nox]=-
)
plat=$(blocklines | grep '^docs/platforms.md:' || true)
brewline=" $(sed -n 's/.*brew install //p' <<<"$plat" | tr '\n' ' ') "
msysline=" $(sed -n 's/.*pacman -S //p' <<<"$plat" | tr '\n' ' ') "
[ -n "${brewline// /}" ] || fail "docs/platforms.md has no brew install command"
[ -n "${msysline// /}" ] || fail "docs/platforms.md has no pacman -S command"
for p in ${pkgs[base]}; do
  if [ -z "${brew[$p]:-}" ] || [ -z "${msys[$p]:-}" ]; then
    fail "$p is new in tools/deps' first set: give its Homebrew and MSYS2 names here and in docs/platforms.md"
    continue
  fi
  [ "${brew[$p]}" = - ] || [[ $brewline == *" ${brew[$p]} "* ]] ||
    fail "docs/platforms.md's brew install lacks ${brew[$p]} (Debian's $p)"
  [ "${msys[$p]}" = - ] || [[ $msysline == *" ${msys[$p]} "* ]] ||
    fail "docs/platforms.md's pacman -S lacks ${msys[$p]} (Debian's $p)"
done

[ "$fails" -eq 0 ]
