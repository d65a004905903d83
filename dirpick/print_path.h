// Host paths handed to other programs: on a terminal they are shown the way `ls` shows file
// names, so that no name can send a control sequence to the user's terminal; into a pipe or a
// file they go byte for byte, so that scripts get the exact name.
#pragma once

#include <string>
#include <string_view>

namespace dirpick {

// A host name or path as `ls` shows it on a terminal, quoted for the shell where it needs it:
//   - as it stands when every character is printable and none is special to the shell
//     (readme.txt, sub/notes.txt);
//   - in single quotes when it holds a blank or a shell character ('my file.txt'); in double
//     quotes when it holds a single quote and nothing a shell expands inside double quotes
//     ("it's.txt"); a single quote among single quotes as '\'';
//   - with every character that is not printable in the character set of the environment's
//     locale (LC_ALL, LC_CTYPE, LANG), and every byte that is not valid there, written as a
//     $'...' escape: 'a'$'\n''b', 'bad'$'\377', ''$'\033''[2J'.
// The result is what a user can paste into a shell to get the name back, byte for byte.
std::string QuoteHostName(std::string_view name);

// Writes path and then terminator (a newline, or a NUL for programs that read NUL-ended names)
// to the file descriptor: quoted as QuoteHostName quotes it when the descriptor is a terminal,
// the exact bytes otherwise. True when everything was written.
bool PrintHostPath(int fd, std::string_view path, char terminator);

}  // namespace dirpick
