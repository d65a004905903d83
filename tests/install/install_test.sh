#!/usr/bin/env bash
# Installs the built project into a temporary prefix, checks what was installed, builds the
# example program against it twice (CMake package, pkg-config) and runs one scripted pick with
# each binary in a small fixture directory.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR CMAKE CXX GENERATOR MAKE_PROGRAM [EXTRA_FLAGS]
set -euo pipefail

build_dir=$1 source_dir=$2 cmake=$3 cxx=$4 generator=$5 make_program=$6
extra_flags=${7:-}  # e.g. the sanitizer flags the libraries were built with

work=$(mktemp -d "${TMPDIR:-/tmp}/dirpick-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
# Nothing below may take the make settings of a `make test` that started it.
unset MAKEFLAGS MFLAGS MAKELEVEL

# fail and step; every step below has a time limit of its own.
# shellcheck source-path=SCRIPTDIR source=../support/shell_steps.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/shell_steps.sh"
step_log=$work/step.log

echo "== install into $prefix"
step timeout 120 "$cmake" --install "$build_dir" --prefix "$prefix"
version=$("$prefix/bin/dirpick" --version | cut -d' ' -f2)
for program in dirpick-driver dirpick; do
  [[ -x $prefix/bin/$program ]] || fail "$program is not installed"
  man_page=$(find "$prefix" -path "*/man1/$program.1")
  [[ -n $man_page ]] || fail "the manual page of $program is not installed"
  grep -qF "$version" "$man_page" ||
    fail "the manual page of $program does not give the version of the program"
done
echo "== the glue: the editors' plugin where they find packages, the portal wrapper by dirpick"
for plugin in share/vim/vimfiles share/nvim/site; do
  cmp -s "$source_dir/glue/vim/plugin/dirpick.vim" \
    "$prefix/$plugin/pack/dirpick/start/dirpick/plugin/dirpick.vim" ||
    fail "the editor plugin is not installed under $prefix/$plugin/pack"
done
wrapper=$prefix/libexec/dirpick/dirpick-wrapper.sh
[[ -x $wrapper ]] || fail "the portal wrapper is not installed as a program"
# TERMCMD=echo shows the command line the wrapper would run in a terminal: the dirpick beside it.
run_line=$(TERMCMD=echo PATH=/usr/bin:/bin timeout 20 "$wrapper" 0 0 0 "" "$work/portal.out")
[[ $run_line == "$prefix/libexec/dirpick/../../bin/dirpick "* ]] ||
  fail "the portal wrapper does not run the dirpick installed beside it: $run_line"
pc_dir=$(dirname "$(find "$prefix" -name dirpick.pc)")
includedir=$prefix/include/dirpick

echo "== each installed header compiles on its own, without the source tree"
headers=$(cd "$includedir" && find . -name '*.h' | sed 's|^\./||' | sort)
[[ -n $headers ]] || fail "no headers installed"
for header in $headers; do
  # Included twice: the second time must be a no-op.
  printf '#include "%s"\n#include "%s"\n' "$header" "$header" |
    "$cxx" -std=c++20 -Wall -Wextra -Wpedantic -Werror -fsyntax-only -I"$includedir" \
      -x c++ - ||
    fail "$header does not compile on its own against the installed headers"
done

# The fixture: one name that needs an alias, so the pick goes through the name mapping.
fixture=$work/dir
mkdir -p "$fixture"
printf 'the long one\nsecond line\n' >"$fixture/longfilename.txt"
printf 'hello\n' >"$fixture/readme.txt"
printf 'notes\n' >"$fixture/notes.md"

# Runs one pick of a built example that types "lo" and Enter, and checks what it printed.
check_pick() {
  local binary=$1 out status=0
  out=$(cd "$fixture" && timeout 20 "$binary" --keys lo '*.*' </dev/null 2>&1) || status=$?
  [[ $status -eq 0 ]] || fail "$binary exited with $status:"$'\n'"$out"
  for want in 'Pick one' 'picked LONGFI~1.TXT' "host file $fixture/longfilename.txt" \
    'first line: the long one'; do
    grep -qF -- "$want" <<<"$out" || fail "$binary did not print '$want':"$'\n'"$out"
  done
  # Without --keys it needs the terminal: with none, it says so and exits with status 1.
  status=0
  out=$(cd "$fixture" && timeout 20 setsid -w "$binary" </dev/null 2>&1) || status=$?
  [[ $status -eq 1 && -n $out ]] || fail "$binary without a terminal: status $status, '$out'"
}

echo "== the example with find_package(dirpick)"
step timeout 120 "$cmake" -S "$source_dir/examples" -B "$work/cmake-build" -G "$generator" \
  -DCMAKE_MAKE_PROGRAM="$make_program" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_CXX_FLAGS="$extra_flags" -DCMAKE_EXE_LINKER_FLAGS="$extra_flags" \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
grep -qF "dirpick_DIR:PATH=$prefix/" "$work/cmake-build/CMakeCache.txt" ||
  fail "find_package found a dirpick other than the one just installed"
step timeout 120 "$cmake" --build "$work/cmake-build"
check_pick "$work/cmake-build/pick-one"

echo "== the example with pkg-config"
mkdir -p "$work/pc-build"
step timeout 120 env PKG_CONFIG_PATH="$pc_dir" make -C "$source_dir/examples" \
  OUT="$work/pc-build" CXX="$cxx" CXXFLAGS="-O1 $extra_flags" LDFLAGS="$extra_flags"
check_pick "$work/pc-build/pick-one"

echo "== passed"
