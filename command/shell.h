// Shell integration: a snippet for a shell's start-up file that binds a key to insert a path
// picked with dirpick, quoted for that shell, at the cursor of the command line being typed.
#pragma once

#include <string>
#include <string_view>

namespace command {

// The snippet for "bash", "zsh" or "fish", or the lines for tmux's configuration for "tmux";
// empty for anything else.
std::string ShellSnippet(std::string_view shell);

}  // namespace command
