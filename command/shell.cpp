// The shell snippets. Each runs dirpick with its standard output captured, so the path arrives
// byte for byte, keeps a trailing newline of the name itself (command substitution would eat
// it), quotes the path with the shell's own quoting and inserts it at the cursor; a cancelled
// pick changes nothing. The key they bind is Alt-I (Esc i), which bash, zsh and fish leave free
// in their default key maps and which the best-known fuzzy finder's bindings (Ctrl-T, Ctrl-R,
// Alt-C) do not use. Alt-M (Esc m, for marks), free in the three shells' emacs and vi insert
// maps too, runs the picker with marks and inserts every path chosen, each quoted, separated by
// blanks; those paths arrive NUL-ended, the one separator a host name cannot hold.
//
// The tmux lines bind prefix F, which tmux leaves free by default (f is its find-window), to a
// popup over the current pane, started in the pane's folder, that runs the picker with marks and
// types every path chosen, each quoted for a POSIX shell and separated by blanks, into the pane
// byte for byte as literal keys. The popup runs sh directly rather than through the user's
// default-shell, so that the quoting is the same whatever that shell is.
#include "command/shell.h"

namespace command {

std::string ShellSnippet(std::string_view shell) {
  if (shell == "bash") {
    return R"snippet(# dirpick: Alt-I inserts a path picked with dirpick at the cursor, Alt-M every
# path marked with Ins.
# Add this to ~/.bashrc:  eval "$(dirpick --shell bash)"
__dirpick_insert() {
  local picked
  picked=$(command dirpick && printf x) || return
  picked=${picked%x}
  picked=${picked%$'\n'}
  printf -v picked '%q' "$picked"
  READLINE_LINE=${READLINE_LINE:0:READLINE_POINT}$picked${READLINE_LINE:READLINE_POINT}
  READLINE_POINT=$((READLINE_POINT + ${#picked}))
}
__dirpick_insert_marked() {
  local path picked=
  while IFS= read -r -d '' path; do
    printf -v path '%q' "$path"
    picked+=${picked:+ }$path
  done < <(command dirpick -m -0)
  [[ -n $picked ]] || return
  READLINE_LINE=${READLINE_LINE:0:READLINE_POINT}$picked${READLINE_LINE:READLINE_POINT}
  READLINE_POINT=$((READLINE_POINT + ${#picked}))
}
bind -m emacs -x '"\ei": __dirpick_insert'
bind -m vi-insert -x '"\ei": __dirpick_insert'
bind -m emacs -x '"\em": __dirpick_insert_marked'
bind -m vi-insert -x '"\em": __dirpick_insert_marked'
)snippet";
  }
  if (shell == "zsh") {
    return R"snippet(# dirpick: Alt-I inserts a path picked with dirpick at the cursor, Alt-M every
# path marked with Ins.
# Add this to ~/.zshrc:  eval "$(dirpick --shell zsh)"
__dirpick_insert() {
  local picked
  picked=$(command dirpick && printf x) || { zle reset-prompt; return }
  picked=${picked%x}
  picked=${picked%$'\n'}
  LBUFFER+=${(q)picked}
  zle reset-prompt
}
__dirpick_insert_marked() {
  local picked
  picked=$(command dirpick -m -0) || { zle reset-prompt; return }
  local -a paths=(${(0)picked})
  LBUFFER+=${(j: :)${(q)paths}}
  zle reset-prompt
}
zle -N __dirpick_insert
zle -N __dirpick_insert_marked
bindkey -M emacs '\ei' __dirpick_insert
bindkey -M viins '\ei' __dirpick_insert
bindkey -M emacs '\em' __dirpick_insert_marked
bindkey -M viins '\em' __dirpick_insert_marked
)snippet";
  }
  if (shell == "fish") {
    return R"snippet(# dirpick: Alt-I inserts a path picked with dirpick at the cursor, Alt-M every
# path marked with Ins.
# Add this to ~/.config/fish/config.fish:  dirpick --shell fish | source
function __dirpick_insert
    set -l picked (command dirpick -0 | string split0)
    and commandline --insert -- (string escape -- $picked)
    commandline --function repaint
end
function __dirpick_insert_marked
    set -l picked (command dirpick -m -0 | string split0)
    and commandline --insert -- (string join ' ' -- (string escape -- $picked))
    commandline --function repaint
end
bind \ei __dirpick_insert
bind -M insert \ei __dirpick_insert
bind \em __dirpick_insert_marked
bind -M insert \em __dirpick_insert_marked
)snippet";
  }
  if (shell == "tmux") {
    return R"snippet(# dirpick: prefix F opens dirpick in a popup over the pane, in the pane's folder, and
# types the path picked (or every path marked with Ins), quoted for the shell, into the pane.
# Add this line to ~/.tmux.conf once with:  dirpick --shell tmux >> ~/.tmux.conf
bind-key F display-popup -E -w 90% -h 90% -d '#{pane_current_path}' sh -c 'picked=$(dirpick -m -0 | LC_ALL=C sed -z "s/\x27/\x27\\\\\x27\x27/g; s/^/\x27/; s/\$/\x27/; 1!s/^/ /" | tr -d "\000") && [ -n "$picked" ] && tmux send-keys -l -- "$picked"'
)snippet";
  }
  return "";
}

}  // namespace command
