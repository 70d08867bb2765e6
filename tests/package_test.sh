#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Man pages and packages, as a user meets them.
#   package_test.sh man SRC BUILD   the pages render without a warning, quote
#                                   the program's own texts, and `man` finds
#                                   them after `cmake --install`
#   package_test.sh deb SRC BUILD   cpack's .deb and .tar.gz hold the expected
#                                   files, named and marked with the project's
#                                   version, lintian (when installed) finds no
#                                   error or warning, and the extracted
#                                   program runs the bundled example and the
#                                   extracted Slurm scripts run as they lie
#   package_test.sh zip SRC BUILD NATIVE
#                                   the Windows .zip of BUILD (a windows-x64
#                                   build) holds sonotrace.exe, the README and
#                                   its pages, the changelog, LICENSE,
#                                   THIRD-PARTY-NOTICES and the Slurm scripts
#                                   (executable, as in the sources),
#                                   and the extracted program, under Wine,
#                                   runs the example as the native program
#                                   NATIVE does, with CR LF line breaks
# In both package modes, THIRD-PARTY-NOTICES names every library archive the
# program's link map (BUILD/sonotrace.map) shows code taken from.
set -euo pipefail
mode=$1
src=$(cd "$2" && pwd)
build=$(cd "$3" && pwd)
tmp=$(mktemp -d /tmp/sonotrace-pkg-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
fails=0
fail() {
  printf 'FAIL: %s\n' "$1" >&2
  fails=$((fails + 1))
}

# Runs a sonotrace binary in directory $2 on the replies $3, in a new
# session (its key wait returns at once); the console goes to $2/console.
runin() {
  local bin=$1 dir=$2 replies=$3 rc=0
  (cd "$dir" && printf '%b' "$replies" | setsid -w "$bin" >console) || rc=$?
  [ "$rc" -eq 1 ] || fail "$bin ended with status $rc, not 1"
}

pages=(sonotrace.1 sonotrace-plot.1)
# The README's pages and picture, which packages carry in docs/ beside it.
mapfile -t docs < <(cd "$src" && ls docs/*.md docs/example.png)
copyrightline=$(grep -m 1 '^Copyright (c) ' "$src/LICENSE")
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
[ -n "$version" ] || fail "no version in $build/CPackConfig.cmake"
# A sanitizer build's packages are for its tests, not for shipping.
shipped=1
grep -q '^SONOTRACE_SANITIZE:BOOL=ON$' "$build/CMakeCache.txt" && shipped=0

# Every archive whose members the link map shows included (the program's own
# archives have relative paths) is named in THIRD-PARTY-NOTICES, and so is
# Ryu where libstdc++'s floating-point to_chars came in.
noticed() {
  local map=$build/sonotrace.map a
  [ -s "$map" ] || { fail "no link map $map"; return; }
  while IFS= read -r a; do
    grep -qF "$a" "$src/THIRD-PARTY-NOTICES" ||
      fail "the program holds code of $a, which THIRD-PARTY-NOTICES does not name"
  done < <(sed -n '/^Archive member included/,/^Discarded input sections/s|^/[^(]*/\([^/(]*\.a\)(.*|\1|p' "$map" | sort -u)
  if grep -q '/libstdc++\.a(floating_to_chars\.o)' "$map"; then
    grep -q 'Ryu' "$src/THIRD-PARTY-NOTICES" || fail "THIRD-PARTY-NOTICES does not name Ryu"
  fi
}

if [ "$mode" = man ]; then
  for p in "${pages[@]}"; do
    # The built pages, which carry the version.
    grep -qF "\"sonotrace $version\"" <(grep '^\.TH ' "$build/man/$p") || fail "$p does not name version $version"
    out=$(groff -man -ww -z "$build/man/$p" 2>&1) || fail "groff failed on $p"
    [ -z "$out" ] || fail "groff warns on $p: $out"
    out=$(MANWIDTH=80 man --warnings -l "$build/man/$p" 2>&1 >/dev/null) || fail "man -l failed on $p"
    [ -z "$out" ] || fail "man warns on $p: $out"
  done

  # Every text the pages quote in the form \(lq "text" must be one the
  # program prints (a run's console) or the sources hold.
  mkdir "$tmp/run"
  cp "$src/examples/sweep.txt" "$tmp/run/"
  runin "$build/sonotrace" "$tmp/run" 'nofile\nsweep.txt\n512\n'
  hay=$(cat "$tmp/run/console" "$src"/src/*/*.cpp "$src/tools/plot")
  while IFS= read -r q; do
    q=${q%\\c}
    [[ $hay == *"$q"* ]] || fail "the pages quote a text the program does not print: '$q'"
  done < <(sed -n 's/.*\\(lq "\([^"]*\)".*/\1/p' "${pages[@]/#/$build/man/}")

  cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
  for p in "${pages[@]}"; do
    name=${p%.1}
    where=$(MANPATH="$tmp/prefix/share/man" man -w "$name") || fail "man finds no $name"
    [ "$where" = "$tmp/prefix/share/man/man1/$p.gz" ] || fail "man finds $name at $where"
    MANPATH="$tmp/prefix/share/man" MANWIDTH=80 man "$name" 2>/dev/null | grep -q "^ *$name - " ||
      fail "man $name does not show the page's NAME line"
  done
fi

if [ "$mode" = deb ]; then
  cpack -G "DEB;TGZ" -B "$tmp/pkg" --config "$build/CPackConfig.cmake" >"$tmp/cpack.log" 2>&1 ||
    { cat "$tmp/cpack.log" >&2; fail "cpack failed"; exit 1; }
  deb=$(ls "$tmp"/pkg/*.deb)
  tgz=$(ls "$tmp"/pkg/*.tar.gz)
  [ "$(basename "$deb")" = "sonotrace_${version}_$(dpkg --print-architecture).deb" ] ||
    fail "the .deb is named $(basename "$deb")"
  [ "$(basename "$tgz")" = "sonotrace-$version-Linux-$(uname -m).tar.gz" ] || fail "the .tar.gz is named $(basename "$tgz")"
  common="bin/sonotrace
bin/sonotrace-plot
share/doc/sonotrace/README.md
share/doc/sonotrace/changelog.gz
share/doc/sonotrace/copyright
share/doc/sonotrace/examples/slurm/analyse.sh
share/doc/sonotrace/examples/slurm/submit
share/doc/sonotrace/examples/sweep.txt
share/man/man1/sonotrace-plot.1.gz
share/man/man1/sonotrace.1.gz
$(printf 'share/doc/sonotrace/%s\n' "${docs[@]}")"
  got=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./usr/||' | sort)
  want=$(printf '%s\nshare/lintian/overrides/sonotrace\n' "$common" | sort)
  [ "$got" = "$want" ] || fail "the .deb holds other files than expected:
$got"
  got=$(tar tzvf "$tgz" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^[^/]*/||' | sort)
  want=$(printf '%s\nshare/doc/sonotrace/LICENSE\nshare/doc/sonotrace/THIRD-PARTY-NOTICES\n' "$common" | sort)
  [ "$got" = "$want" ] || fail "the .tar.gz holds other files than expected:
$got"
  [ "$(dpkg-deb -f "$deb" Package)" = sonotrace ] || fail "package name"
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the .deb's version is not $version"
  [ "$(dpkg-deb -f "$deb" Recommends)" = gnuplot-nox ] || fail "gnuplot-nox is not recommended"
  dpkg-deb -f "$deb" Depends | grep -q gnuplot && fail "gnuplot is a requirement"

  if [ "$shipped" = 1 ] && command -v lintian >/dev/null; then
    # Root gets a warning of its own on standard error.
    out=$(lintian --fail-on error,warning "$deb" 2>/dev/null) || fail "lintian: $out"
  fi

  dpkg-deb -x "$deb" "$tmp/root"
  usr=$tmp/root/usr
  doc=$usr/share/doc/sonotrace
  mkdir "$tmp/tgz"
  tar xzf "$tgz" -C "$tmp/tgz"
  tdoc=$(ls -d "$tmp"/tgz/*/share/doc/sonotrace)
  # The changelog as it stands, with a part for this version; the license's
  # copyright line and the notices' texts in Debian's copyright file; the
  # .tar.gz's own copies.
  zcat "$doc/changelog.gz" | cmp -s - "$src/CHANGELOG.md" || fail "changelog.gz is not CHANGELOG.md"
  grep -q "^## $version\b" "$src/CHANGELOG.md" || fail "CHANGELOG.md has no part for $version"
  head -n 1 "$doc/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
    fail "the copyright file is not in Debian's machine-readable format"
  grep -q "^Copyright: ${copyrightline#Copyright (c) }\$" "$doc/copyright" || fail "the copyright file lacks '$copyrightline'"
  for f in LICENSE THIRD-PARTY-NOTICES; do
    cmp -s "$tdoc/$f" "$src/$f" || fail "the .tar.gz's $f differs from the source's"
  done
  grep -qF "\"sonotrace $version\"" <(zcat "$usr/share/man/man1/sonotrace.1.gz" | grep '^\.TH ') ||
    fail "the packaged man page does not name version $version"
  if [ "$shipped" = 1 ]; then noticed; fi
  [ -x "$usr/bin/sonotrace" ] && [ -x "$usr/bin/sonotrace-plot" ] || fail "programs not executable"
  # The Slurm scripts as in the sources, executable in both packages (the
  # modes the archives record), and running where they lie: submit's usage,
  # a task of analyse.sh with the packaged program.
  for f in submit analyse.sh; do
    for d in "$doc" "$tdoc"; do
      cmp -s "$d/examples/slurm/$f" "$src/examples/slurm/$f" || fail "the packaged $f differs from the source's"
    done
  done
  modes=$( (dpkg-deb -c "$deb" && tar tzvf "$tgz") | awk '$6 ~ /examples\/slurm\/./ { print $1 }' | sort -u)
  [ "$modes" = -rwxr-xr-x ] || fail "the Slurm scripts are packaged with the modes $modes"
  PATH=$usr/bin:$PATH "$src/tests/jobscripts_test.sh" "$doc/examples/slurm" "$usr/bin/sonotrace" \
    "$build/tools/sonogen" || fail "the packaged Slurm scripts do not run as installed"
  mkdir "$tmp/ext" "$tmp/ref"
  cp "$usr/share/doc/sonotrace/examples/sweep.txt" "$tmp/ext/"
  cp "$src/examples/sweep.txt" "$tmp/ref/"
  runin "$usr/bin/sonotrace" "$tmp/ext" 'sweep.txt\n512\n'
  runin "$build/sonotrace" "$tmp/ref" 'sweep.txt\n512\n'
  for f in console sonotrace.out sonotracea.out ffta.out; do
    cmp -s "$tmp/ext/$f" "$tmp/ref/$f" || fail "the packaged program's $f differs from the build's"
  done
  [ "$(wc -l <"$tmp/ext/sonotracea.out")" -eq 15 ] || fail "the example gives other than 15 segments"
  if command -v gnuplot >/dev/null; then
    "$usr/bin/sonotrace-plot" "$tmp/ext" >/dev/null && [ -s "$tmp/ext/sonotrace.png" ] ||
      fail "the packaged sonotrace-plot drew no picture"
  fi
  out=$(MANWIDTH=80 man --warnings -l "$usr/share/man/man1/sonotrace.1.gz" 2>&1 >/dev/null) &&
    [ -z "$out" ] || fail "the packaged man page does not render cleanly: $out"
fi

if [ "$mode" = zip ]; then
  cpack -G ZIP -B "$tmp/pkg" --config "$build/CPackConfig.cmake" >"$tmp/cpack.log" 2>&1 ||
    { cat "$tmp/cpack.log" >&2; fail "cpack failed"; exit 1; }
  zip=$(ls "$tmp"/pkg/*.zip)
  [ "$(basename "$zip")" = "sonotrace-$version-win64.zip" ] || fail "the .zip is named $(basename "$zip")"
  got=$(cmake -E tar tf "$zip" | grep -v '/$' | sed 's|^[^/]*/||' | sort)
  [ "$got" = "$(printf '%s\n' CHANGELOG.md LICENSE README.md THIRD-PARTY-NOTICES sonotrace.exe "${docs[@]}" \
    examples/slurm/analyse.sh examples/slurm/submit | sort)" ] ||
    fail "the .zip holds other files than expected:
$got"
  mkdir "$tmp/ext" "$tmp/ref"
  (cd "$tmp/ext" && cmake -E tar xf "$zip")
  exe=$(ls "$tmp"/ext/*/sonotrace.exe)
  for f in CHANGELOG.md LICENSE README.md THIRD-PARTY-NOTICES "${docs[@]}" examples/slurm/analyse.sh \
    examples/slurm/submit; do
    cmp -s "$(dirname "$exe")/$f" "$src/$f" || fail "the .zip's $f differs from the source's"
  done
  for f in analyse.sh submit; do
    [ -x "$(dirname "$exe")/examples/slurm/$f" ] || fail "the .zip's examples/slurm/$f is not executable"
  done
  noticed
  cp "$src/examples/sweep.txt" "$(dirname "$exe")/"
  cp "$src/examples/sweep.txt" "$tmp/ref/"
  # WINEPREFIX and WINEDEBUG come from tools/cross.
  rc=0
  (cd "$(dirname "$exe")" && printf 'sweep.txt\n512\n' | setsid -w wine sonotrace.exe >console) || rc=$?
  [ "$rc" -eq 1 ] || fail "the zipped program ended with status $rc, not 1"
  runin "$4/sonotrace" "$tmp/ref" 'sweep.txt\n512\n'
  for f in console sonotrace.out sonotracea.out ffta.out; do
    w=$(dirname "$exe")/$f
    [ -s "$w" ] || { fail "the zipped program wrote no $f"; continue; }
    # Every line break CR LF, and the same bytes once they are LF.
    [ "$(tr -cd '\n' <"$w" | wc -c)" -eq "$(grep -c $'\r$' "$w")" ] || fail "$f has a bare LF"
    sed 's/\r$//' "$w" | cmp -s - "$tmp/ref/$f" || fail "the zipped program's $f differs from the native one"
  done
fi

[ "$fails" -eq 0 ]
