// The shell snippets. Each runs dirpick with its standard output captured, so the path arrives
// byte for byte, keeps a trailing newline of the name itself (command substitution would eat
// it), quotes the path with the shell's own quoting and inserts it at the cursor; a cancelled
// pick changes nothing. The key they bind is Alt-I (Esc i), which bash, zsh and fish leave free
// in their default key maps and which the best-known fuzzy finder's bindings (Ctrl-T, Ctrl-R,
// Alt-C) do not use.
#include "command/shell.h"

namespace command {

std::string ShellSnippet(std::string_view shell) {
  if (shell == "bash") {
    return R"snippet(# dirpick: Alt-I inserts a path picked with dirpick at the cursor.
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
bind -m emacs -x '"\ei": __dirpick_insert'
bind -m vi-insert -x '"\ei": __dirpick_insert'
)snippet";
  }
  if (shell == "zsh") {
    return R"snippet(# dirpick: Alt-I inserts a path picked with dirpick at the cursor.
# Add this to ~/.zshrc:  eval "$(dirpick --shell zsh)"
__dirpick_insert() {
  local picked
  picked=$(command dirpick && printf x) || { zle reset-prompt; return }
  picked=${picked%x}
  picked=${picked%$'\n'}
  LBUFFER+=${(q)picked}
  zle reset-prompt
}
zle -N __dirpick_insert
bindkey -M emacs '\ei' __dirpick_insert
bindkey -M viins '\ei' __dirpick_insert
)snippet";
  }
  if (shell == "fish") {
    return R"snippet(# dirpick: Alt-I inserts a path picked with dirpick at the cursor.
# Add this to ~/.config/fish/config.fish:  dirpick --shell fish | source
function __dirpick_insert
    set -l picked (command dirpick -0 | string split0)
    and commandline --insert -- (string escape -- $picked)
    commandline --function repaint
end
bind \ei __dirpick_insert
bind -M insert \ei __dirpick_insert
)snippet";
  }
  return "";
}

}  // namespace command
