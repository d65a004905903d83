#!/usr/bin/env bash
# Installs the Debian packages that one of the project's tasks needs, and only the missing ones.
# Usage: tools/ensure-deps.sh run|package|test|bench|fuzz
# Runs apt-get as root directly, otherwise through sudo; when neither can work it prints the
# one command that would, and fails.
set -euo pipefail

run_pkgs=(cmake ninja-build g++ make pkg-config libncurses-dev)
# make package: dpkg-buildflags and dpkg-shlibdeps, and file, which CPack's Debian generator
# uses to find the binaries.
package_pkgs=("${run_pkgs[@]}" dpkg-dev file)
# The test suite; its packaging test also judges the packages with lintian and, as root,
# installs them into a throwaway Debian root that debootstrap makes; its slow folders are FUSE
# file systems it mounts. The shells and tmux run the command's key bindings and its terminal
# handling for real; vim and neovim run the editor plugin for real.
test_pkgs=("${package_pkgs[@]}" libgtest-dev libgmock-dev libvterm-dev valgrind debootstrap lintian
  fuse3 libfuse3-dev zsh fish tmux vim neovim)
bench_pkgs=("${test_pkgs[@]}" libbenchmark-dev strace)
fuzz_pkgs=("${test_pkgs[@]}" clang libclang-rt-14-dev)

case "${1:-test}" in
  run) wanted=("${run_pkgs[@]}") ;;
  package) wanted=("${package_pkgs[@]}") ;;
  test) wanted=("${test_pkgs[@]}") ;;
  bench) wanted=("${bench_pkgs[@]}") ;;
  fuzz) wanted=("${fuzz_pkgs[@]}") ;;
  *) echo "usage: $0 run|package|test|bench|fuzz" >&2; exit 2 ;;
esac

missing=()
for pkg in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if ! command -v apt-get >/dev/null 2>&1; then
  echo "Missing packages: ${missing[*]}; install them with your system's package manager." >&2
  exit 1
fi

if [[ $(id -u) -eq 0 ]]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  as_root=(sudo -n)
else
  echo "Missing packages: ${missing[*]}. Install them with:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi

echo "Installing missing packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
