#!/bin/sh
# dirpick as the file chooser of the desktop's portal for terminal file choosers, which calls
# its wrapper as:
#
#   dirpick-wrapper.sh MULTIPLE DIRECTORY SAVE PATH OUT [DEBUG]
#
# MULTIPLE, DIRECTORY and SAVE are 1 or 0: several may be chosen, folders are chosen, a file is
# saved. PATH is where to save (a folder and a suggested name) or, for an open, where to start
# (may be empty). The absolute paths chosen go into the file OUT, one a line; OUT is left empty
# when the user cancels. DEBUG, when given and not 0, traces the script on standard error.
#
# The picker runs in the terminal that TERMCMD names, the command and its first arguments, to
# which dirpick's command line is added (default: x-terminal-emulator -e). The terminal must
# wait for the program to end before it ends itself.
set -eu

if [ $# -lt 5 ]; then
  echo "usage: $0 MULTIPLE DIRECTORY SAVE PATH OUT [DEBUG]" >&2
  exit 2
fi
multiple=$1
directory=$2
save=$3
path=$4
out=$5
if [ "${6:-0}" != 0 ]; then
  set -x
fi

# The dirpick installed beside this script (PREFIX/libexec/dirpick/ is two folders below
# PREFIX/bin/), else the one on PATH: the portal's service often runs with a short PATH.
here=$(dirname -- "$(readlink -f -- "$0")")
dirpick=$here/../../bin/dirpick
if [ ! -x "$dirpick" ]; then
  dirpick=dirpick
fi

# An empty answer is in place before anything else can end the script, so that a failure to
# start the terminal or the picker reads as a cancel, never as a stale choice.
: >"$out"

if [ "$save" = 1 ]; then
  # The folder of the suggested path, where it exists, and the name it suggests.
  folder=${path%/*}
  name=${path##*/}
  if [ "$folder" = "$path" ] || [ ! -d "$folder" ]; then
    folder=${HOME:-/}
  fi
  set -- --absolute --chooser-file "$out"
  if [ -n "$name" ]; then
    set -- "$@" "--save=$name"
  else
    set -- "$@" --save
  fi
  set -- "$@" -- "$folder"
else
  start=$path
  if [ -z "$start" ] || [ ! -e "$start" ]; then
    start=${HOME:-/}
  fi
  set -- --absolute --chooser-file "$out"
  if [ "$multiple" = 1 ]; then
    set -- "$@" -m
  fi
  if [ "$directory" = 1 ]; then
    set -- "$@" -d
  fi
  set -- "$@" -- "$start"
fi

# TERMCMD is split into words (never into file names) to give the terminal and its arguments.
set -f
status=0
# shellcheck disable=SC2086
${TERMCMD:-x-terminal-emulator -e} "$dirpick" "$@" || status=$?
# A cancel (1) or Ctrl-C (130) is an answer too: the empty file says so.
case $status in
  0 | 1 | 130) exit 0 ;;
  *) exit "$status" ;;
esac
