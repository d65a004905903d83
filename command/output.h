// How dirpick hands the chosen paths over: as text in the format asked for, on standard output or
// into a chooser file that a reader only ever sees whole.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "command/browse.h"
#include "command/request.h"

namespace command {

// A path quoted for any POSIX shell: in single quotes, a single quote in it as '\''. Every byte
// else stands as it is, a newline included, so that eval and a pasted line give the name back.
std::string PosixQuoted(std::string_view path);

// An absolute path as a file:// URI: every byte outside the unreserved set (letters, digits,
// '-', '.', '_', '~') and '/' written as %XX.
std::string FileUri(std::string_view absolute);

// The text of the chosen paths in a format: lines and nul end each path with a newline or a NUL,
// shell puts them on one line separated by blanks, uri gives one URI a line. For a terminal
// (to_terminal) the paths of lines, nul and shell are quoted as ls shows names, so that no name
// can send a control sequence to it; elsewhere they are the exact bytes.
std::string ChosenText(const std::vector<Chosen>& chosen, Request::Format format, bool to_terminal);

// Puts text in place of the file at path whole: written into a new file beside it, flushed to
// the disk and renamed over it, so that a reader finds the old file or the new one and never a
// part; the file keeps the permissions it had (a new one gets the umask's). False with the
// message line in error, the file left as it was.
bool ReplaceFile(const std::string& path, std::string_view text, std::string& error);

}  // namespace command
