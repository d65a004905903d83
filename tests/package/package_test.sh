#!/usr/bin/env bash
# Builds the Debian packages with `make package` and checks what they hold and say: the file
# lists, modes and owners, the control fields (version, dependencies), the version inside the
# programs, manual pages, changelog and package files, the copyright file against LICENSE, and
# lintian's verdict. Then, as root, it installs them into a throwaway minimal Debian root made
# by debootstrap from the machine's own apt mirror: the user package must pull in nothing else
# and bring `dirpick --version` and both manual pages; the -dev package must build examples/
# both ways; and purging each must leave none of its files behind. Without root that part is
# skipped (exit status 77) after the checks above have passed.
# Usage: package_test.sh SOURCE_DIR WORK_DIR VERSION
set -euo pipefail

source_dir=$1 work=$2 version=$3
skipped=77
# Nothing below may take the make settings of a `make test` that started it.
unset MAKEFLAGS MFLAGS MAKELEVEL

# fail and step; every step below has a time limit of its own (`timeout`, or in_root's).
# shellcheck source-path=SCRIPTDIR source=../support/shell_steps.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/shell_steps.sh"

# The package build and the downloads stay between runs; everything else starts afresh.
mkdir -p "$work"
work=$(realpath "$work")
step_log=$work/step.log
pkg_build=$work/build
extract=$work/extract
root=$work/root
apt_cache=$work/apt-cache

# Removes the throwaway root, first unmounting whatever is still mounted inside it (debootstrap
# mounts /proc and /sys there while it works), so that the removal never reaches outside it.
remove_root() {
  [[ -e $root ]] || return 0
  local mount_point
  awk -v r="$root/" 'index($2, r) == 1 { print $2 }' /proc/self/mounts | sort -r |
    while read -r mount_point; do umount -l "$mount_point" 2>/dev/null || true; done
  rm -rf --one-file-system "$root"
}
rm -rf "$extract"
remove_root
trap 'rm -rf "$extract"; remove_root' EXIT

arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
user_deb=$pkg_build/dirpick_${version}_${arch}.deb
dev_deb=$pkg_build/dirpick-dev_${version}_${arch}.deb

echo "== make package"
out=$(timeout 900 make -C "$source_dir" --no-print-directory package PACKAGE_DIR="$pkg_build" \
  JOBS=2 2>&1) || fail "make package failed:"$'\n'"$out"
printed=$(grep '\.deb$' <<<"$out" | sort)
[[ $printed == "$(printf '%s\n' "$dev_deb" "$user_deb" | sort)" ]] ||
  fail "make package printed other packages than $user_deb and $dev_deb:"$'\n'"$out"

echo "== control fields"
# Checks one field of a package against the value it must have.
check_field() {
  local deb=$1 name=$2 want=$3 got
  got=$(dpkg-deb -f "$deb" "$name")
  [[ $got == "$want" ]] || fail "$(basename "$deb"): $name is '$got', not '$want'"
}
# Package names of a Depends field, without versions, sorted.
depends_names() {
  dpkg-deb -f "$1" Depends | tr ',' '\n' | sed 's/(.*)//; s/^ *//; s/ *$//' | grep . | sort
}
maintainer='The dirpick developers <dirpick-developers@example.invalid>'
for row in "$user_deb|dirpick|utils" "$dev_deb|dirpick-dev|libdevel"; do
  IFS='|' read -r deb name section <<<"$row"
  check_field "$deb" Package "$name"
  check_field "$deb" Source dirpick
  check_field "$deb" Version "$version"
  check_field "$deb" Architecture "$arch"
  check_field "$deb" Maintainer "$maintainer"
  check_field "$deb" Section "$section"
  check_field "$deb" Priority optional
  [[ -n $(dpkg-deb -f "$deb" Installed-Size) ]] || fail "$name has no Installed-Size"
  description=$(dpkg-deb -f "$deb" Description)
  [[ $(head -n 1 <<<"$description") == *"file picker for text terminals"* &&
    $(wc -l <<<"$description") -gt 3 ]] || fail "$name has no proper description:"$'\n'"$description"
done
# The programs' dependencies are what dpkg-shlibdeps found in the binaries, each with the least
# version they need (the C++ run time is linked into them); the static libraries' are what a
# program built with them needs.
[[ $(depends_names "$user_deb" | tr '\n' ' ') == "libc6 libtinfo6 " ]] ||
  fail "dirpick depends on: $(dpkg-deb -f "$user_deb" Depends)"
dpkg-deb -f "$user_deb" Depends | tr ',' '\n' | grep -q '^ *libc6 (>= [0-9.]*)$' ||
  fail "dirpick's libc6 dependency has no version from the binaries"
check_field "$dev_deb" Depends "libncurses-dev, pkg-config"
for field in Recommends Suggests Pre-Depends Conflicts Breaks; do
  for deb in "$user_deb" "$dev_deb"; do
    [[ -z $(dpkg-deb -f "$deb" "$field") ]] || fail "$(basename "$deb") has a $field field"
  done
done

echo "== file lists, modes and owners"
declare -A expected_files
expected_files[user]="/usr/bin/dirpick
/usr/bin/dirpick-driver
/usr/libexec/dirpick/dirpick-wrapper.sh
/usr/share/nvim/site/pack/dirpick/start/dirpick/plugin/dirpick.vim
/usr/share/vim/vimfiles/pack/dirpick/start/dirpick/plugin/dirpick.vim
/usr/share/doc/dirpick/changelog.gz
/usr/share/doc/dirpick/copyright
/usr/share/man/man1/dirpick-driver.1.gz
/usr/share/man/man1/dirpick.1.gz"
lib=/usr/lib/$multiarch
expected_files[dev]="/usr/include/dirpick/console/backend.h
/usr/include/dirpick/console/console.h
/usr/include/dirpick/console/scripted.h
/usr/include/dirpick/console/terminal.h
/usr/include/dirpick/dirpick/dirpick.h
/usr/include/dirpick/dirpick/print_path.h
/usr/include/dirpick/dos/code_page.h
/usr/include/dirpick/dos/dos.h
/usr/include/dirpick/dos/short_string.h
$lib/cmake/dirpick/dirpickConfig.cmake
$lib/cmake/dirpick/dirpickConfigVersion.cmake
$lib/cmake/dirpick/dirpickTargets-release.cmake
$lib/cmake/dirpick/dirpickTargets.cmake
$lib/libdirpick.a
$lib/libdirpick_console.a
$lib/libdirpick_console_scripted.a
$lib/libdirpick_console_terminal.a
$lib/libdirpick_dos.a
$lib/pkgconfig/dirpick-scripted.pc
$lib/pkgconfig/dirpick-terminal.pc
$lib/pkgconfig/dirpick.pc
/usr/share/doc/dirpick-dev/changelog.gz
/usr/share/doc/dirpick-dev/copyright"
for row in "$user_deb|user" "$dev_deb|dev"; do
  IFS='|' read -r deb kind <<<"$row"
  listing=$(dpkg-deb -c "$deb")
  got=$(awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }' <<<"$listing" | sort)
  want=$(sort <<<"${expected_files[$kind]}")
  [[ $got == "$want" ]] || fail "$(basename "$deb") holds other files:"$'\n'"$(diff <(echo "$want") <(echo "$got"))"
  # Every entry is root's; directories and programs (in bin/ and libexec/) are 0755, every
  # other file 0644.
  bad=$(awk '$2 != "root/root" ||
    ($1 ~ /^d/ && $1 != "drwxr-xr-x") ||
    ($1 ~ /^-/ && $6 ~ /^\.\/usr\/(bin|libexec)\// && $1 != "-rwxr-xr-x") ||
    ($1 ~ /^-/ && $6 !~ /^\.\/usr\/(bin|libexec)\// && $1 != "-rw-r--r--")' <<<"$listing")
  [[ -z $bad ]] || fail "$(basename "$deb") has entries with unusual modes or owners:"$'\n'"$bad"
  # Nothing outside /usr.
  bad=$(awk '$6 !~ /^\.\/(usr\/.*)?$/' <<<"$listing")
  [[ -z $bad ]] || fail "$(basename "$deb") has entries outside /usr:"$'\n'"$bad"
done

echo "== the version everywhere, the changelog and the copyright file"
mkdir -p "$extract"
dpkg-deb -x "$user_deb" "$extract/user"
dpkg-deb -x "$dev_deb" "$extract/dev"
[[ $("$extract/user/usr/bin/dirpick" --version) == "dirpick $version" ]] ||
  fail "dirpick --version does not say $version"
for page in dirpick dirpick-driver; do
  zcat "$extract/user/usr/share/man/man1/$page.1.gz" | grep -q "^\.TH .* \"dirpick $version\"" ||
    fail "the manual page of $page does not give version $version"
done
for pc in dirpick dirpick-terminal dirpick-scripted; do
  got=$(PKG_CONFIG_PATH=$extract/dev$lib/pkgconfig PKG_CONFIG_LIBDIR='' \
    pkg-config --modversion "$pc") || fail "pkg-config cannot read $pc.pc"
  [[ $got == "$version" ]] || fail "$pc.pc gives version $got"
done
grep -qF "set(PACKAGE_VERSION \"$version\")" "$extract/dev$lib/cmake/dirpick/dirpickConfigVersion.cmake" ||
  fail "the CMake package does not give version $version"
for row in user/dirpick dev/dirpick-dev; do
  tree=${row%%/*} name=${row#*/}
  doc=$extract/$tree/usr/share/doc/$name
  # The changelog is in Debian's format, its newest entry this version.
  zcat "$doc/changelog.gz" >"$work/changelog"
  for want in "Source:dirpick" "Version:$version" "Distribution:unstable" "Urgency:medium" \
    "Maintainer:$maintainer"; do
    got=$(dpkg-parsechangelog -l "$work/changelog" -S "${want%%:*}") ||
      fail "the changelog of $name does not parse"
    [[ $got == "${want#*:}" ]] || fail "the changelog of $name gives ${want%%:*} '$got'"
  done
  awk 'length > 80' "$work/changelog" | grep -v '^ -- ' | grep -q . &&
    fail "the changelog of $name has lines longer than 80 characters"
  # Each CHANGELOG.md item of this version is there, as one of the entry's items.
  items=$(dpkg-parsechangelog -l "$work/changelog" -S Changes | grep -c '^  \* ' || true)
  want_items=$(awk -v v="$version" '/^## / { on = ($2 == v) } on && /^- /' "$source_dir/CHANGELOG.md" | wc -l)
  [[ $want_items -gt 0 && $items -eq $want_items ]] ||
    fail "the changelog of $name has $items items, CHANGELOG.md $want_items for $version"
  # The copyright file is machine-readable and carries LICENSE's text word for word.
  copyright=$doc/copyright
  [[ $(head -n 1 "$copyright") == "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ]] ||
    fail "the copyright file of $name is not in the machine-readable format"
  grep -qx "Copyright: 2026 The dirpick developers" "$copyright" ||
    fail "the copyright file of $name names another holder"
  license_text=$(sed -n '/^Copyright /,$p' "$source_dir/LICENSE" | tail -n +3)
  packaged_text=$(sed -n '/^License: Expat$/,$p' "$copyright" | tail -n +2 | sed 's/^ \.$//; s/^ //')
  [[ $packaged_text == "$license_text" ]] ||
    fail "the copyright file of $name does not carry LICENSE's text:"$'\n'"$(diff <(echo "$license_text") <(echo "$packaged_text"))"
done

echo "== lintian"
# Errors and warnings fail the test; the informational tags left are shown.
lintian_out=$(timeout 300 lintian --fail-on error,warning --display-info "$user_deb" "$dev_deb" 2>&1) ||
  fail "lintian:"$'\n'"$lintian_out"
grep -v 'running with root privileges' <<<"$lintian_out" | awk '{ print $1, $2, $3 }' | sort |
  uniq -c | sed 's/^ */   /' || true

if [[ $(id -u) -ne 0 ]]; then
  echo "SKIP: installing the packages into a throwaway Debian root needs root (debootstrap," \
    "chroot); the checks of their contents and metadata above passed"
  exit "$skipped"
fi

echo "== a throwaway minimal Debian root"
command -v debootstrap >/dev/null || fail "debootstrap is missing (tools/ensure-deps.sh test installs it)"
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[[ -n $codename ]] || {
  echo "SKIP: this machine names no Debian release in /etc/os-release, so there is no root to make"
  exit "$skipped"
}
# The first enabled "deb" source of apt's own configuration that has this release's main
# component: its first URI, and its keyring when it names one as a file.
mirror="" keyring=""
read_sources() {
  local file
  for file in /etc/apt/sources.list.d/*.sources; do
    [[ -f $file ]] || continue
    awk -v suite="$codename" '
      function has(list, word,   n, i, a) { n = split(list, a, /[ \t]+/); for (i = 1; i <= n; i++) if (a[i] == word) return 1; return 0 }
      function flush() {
        if (has(f["types"], "deb") && has(f["suites"], suite) && has(f["components"], "main") &&
            tolower(f["enabled"]) != "no") { split(f["uris"], u, /[ \t]+/); print u[1] "|" f["signed-by"]; found = 1; exit }
        delete f
      }
      /^#/ { next }
      /^[ \t]*$/ { flush(); next }
      /^[A-Za-z-]+:/ { key = tolower(substr($0, 1, index($0, ":") - 1)); value = substr($0, index($0, ":") + 1); gsub(/^[ \t]+|[ \t]+$/, "", value); f[key] = value; next }
      END { if (!found) flush() }' "$file"
  done
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f $file ]] || continue
    awk -v suite="$codename" '
      $1 != "deb" { next }
      { opts = ""; i = 2 }
      $2 ~ /^\[/ { while (i <= NF && $i !~ /\]$/) { opts = opts " " $i; i++ } opts = opts " " $i; i++ }
      $(i + 1) == suite { for (j = i + 2; j <= NF; j++) if ($j == "main") { key = ""; if (match(opts, /signed-by=[^] ]+/)) key = substr(opts, RSTART + 10, RLENGTH - 10); print $i "|" key; exit } }' "$file"
  done
}
IFS='|' read -r mirror keyring < <(read_sources | head -n 1) || true
if [[ -z $mirror ]]; then
  echo "SKIP: apt's configuration has no enabled deb source for $codename with main, so there is" \
    "no mirror to make the root from"
  exit "$skipped"
fi
[[ -n $keyring && -f $keyring ]] || keyring=""

mkdir -p "$apt_cache"
echo "   debootstrap --variant=minbase $codename (from apt's configured mirror)"
step timeout 900 debootstrap --variant=minbase --cache-dir="$apt_cache" ${keyring:+--keyring="$keyring"} \
  "$codename" "$root" "$mirror"

# Runs a command in the root with a clean environment, as root there.
in_root() {
  timeout 600 chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
    LC_ALL=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"
}
# Installs with apt in the root, with the downloads kept in the cache between runs.
apt_in_root() {
  cp -n "$apt_cache"/*.deb "$root/var/cache/apt/archives/" 2>/dev/null || true
  step in_root apt-get -y -q "$@"
  cp -n "$root"/var/cache/apt/archives/*.deb "$apt_cache/" 2>/dev/null || true
}
installed_packages() { in_root dpkg-query -W -f '${db:Status-Status} ${Package}\n' | awk '$1 == "installed" { print $2 }' | sort; }
# Purges a package and checks that none of the paths it had installed is left, but
# directories that other packages hold too.
purge_and_check() {
  local name=$1 path left=""
  in_root dpkg -L "$name" >"$work/$name.list"
  apt_in_root purge "$name"
  [[ $(in_root dpkg-query -W -f '${db:Status-Status}' "$name" 2>/dev/null || true) != installed ]] ||
    fail "$name is still installed after the purge"
  while IFS= read -r path; do
    [[ $path == /. || -z $path ]] && continue
    if [[ -L $root$path || -e $root$path ]]; then
      if [[ ! -d $root$path || -L $root$path ]] || ! in_root dpkg-query -S "$path" >/dev/null 2>&1; then
        left+="$path"$'\n'
      fi
    fi
  done <"$work/$name.list"
  [[ -z $left ]] || fail "purging $name left behind:"$'\n'"$left"
  ! ls "$root/var/lib/dpkg/info/$name".* >/dev/null 2>&1 ||
    fail "purging $name left its files in dpkg's database"
}

apt_in_root update
apt_in_root install --no-install-recommends man-db
mkdir -p "$root/tmp/debs"
cp "$user_deb" "$dev_deb" "$root/tmp/debs/"

echo "== apt-get install ./$(basename "$user_deb")"
before=$(installed_packages)
step in_root sh -c "cd /tmp/debs && apt-get install -y -q ./$(basename "$user_deb")"
added=$(comm -13 <(echo "$before") <(installed_packages) | tr '\n' ' ')
[[ $added == "dirpick " ]] || fail "installing dirpick added: $added"
[[ $(in_root dirpick --version) == "dirpick $version" ]] ||
  fail "the installed dirpick --version does not say $version"
for row in "dirpick|dirpick - pick a file or a folder" "dirpick-driver|dirpick-driver - try the dirpick file picker"; do
  IFS='|' read -r page want <<<"$row"
  # The page as man shows it, with the blanks of justified lines squeezed.
  shown=$(in_root env MANPAGER=cat MANWIDTH=80 man "$page" 2>&1 | tr -s ' ') ||
    fail "man $page failed:"$'\n'"$shown"
  { grep -qF "$want" <<<"$shown" && grep -qF "dirpick $version" <<<"$shown"; } ||
    fail "man $page does not show its page of version $version:"$'\n'"$shown"
done
purge_and_check dirpick

echo "== apt-get install ./$(basename "$dev_deb"), examples/ built against it"
apt_in_root install --no-install-recommends g++ cmake make
before=$(installed_packages)
step in_root sh -c "cd /tmp/debs && apt-get install -y -q ./$(basename "$dev_deb")"
added=$(comm -13 <(echo "$before") <(installed_packages) | tr '\n' ' ')
for want in dirpick-dev libncurses-dev; do
  [[ " $added" == *" $want "* ]] || fail "installing dirpick-dev did not bring $want: $added"
done
in_root sh -c 'command -v pkg-config' >/dev/null || fail "installing dirpick-dev did not bring pkg-config"
[[ " $added" != *" dirpick "* ]] || fail "installing dirpick-dev brought the programs too: $added"
echo "   it brought: $added"

cp -r "$source_dir/examples" "$root/tmp/examples"
mkdir -p "$root/tmp/fixture"
printf 'the long one\nsecond line\n' >"$root/tmp/fixture/longfilename.txt"
printf 'hello\n' >"$root/tmp/fixture/readme.txt"
step in_root cmake -S /tmp/examples -B /tmp/example-cmake
grep -qF "dirpick_DIR:PATH=$lib/cmake/dirpick" "$root/tmp/example-cmake/CMakeCache.txt" ||
  fail "find_package(dirpick) did not find the packaged CMake package"
step in_root cmake --build /tmp/example-cmake
mkdir -p "$root/tmp/example-pc"
step in_root make -C /tmp/examples OUT=/tmp/example-pc
for binary in /tmp/example-cmake/pick-one /tmp/example-pc/pick-one; do
  shown=$(in_root sh -c "cd /tmp/fixture && $binary --keys lo '*.*'" 2>&1) ||
    fail "$binary failed:"$'\n'"$shown"
  for want in 'picked LONGFI~1.TXT' 'host file /tmp/fixture/longfilename.txt' 'first line: the long one'; do
    grep -qF -- "$want" <<<"$shown" || fail "$binary did not print '$want':"$'\n'"$shown"
  done
done
purge_and_check dirpick-dev
in_root pkg-config --exists dirpick && fail "pkg-config still finds dirpick after the purge"

echo "== passed"
