// Shell integration: a snippet for a shell's start-up file that binds a key to insert a path
// picked with dirpick, quoted for that shell, at the cursor of the command line being typed.
#pragma once

#include <string>
#include <string_view>

namespace command {

// The key the snippets bind: Alt-I (Esc i), which bash, zsh and fish leave free in their default
// key maps and which the best-known fuzzy finder's bindings (Ctrl-T, Ctrl-R, Alt-C) do not use.
inline constexpr std::string_view kShellKeyName = "Alt-I";

// The snippet for "bash", "zsh" or "fish"; empty for another shell.
std::string ShellSnippet(std::string_view shell);

}  // namespace command
