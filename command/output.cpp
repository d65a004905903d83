// The formats of the chosen paths and the chooser file.
#include "command/output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "dirpick/print_path.h"
#include "dos/dos.h"

namespace command {
namespace {

// True for the bytes a URI path carries as they are.
bool IsUnreserved(std::uint8_t byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
         (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~' ||
         byte == '/';
}

// The folder a path's file is in, as open takes it, and the file's own name.
void SplitFolder(const std::string& path, std::string& folder, std::string& name) {
  const std::size_t slash = path.rfind('/');
  folder = slash == path.npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  name = slash == path.npos ? path : path.substr(slash + 1);
}

// The line that says a file cannot be written, and why.
std::string CannotWrite(const std::string& path) {
  return "dirpick: cannot write " + dirpick::QuoteHostName(path) + ": " + std::strerror(errno);
}

}  // namespace

std::string PosixQuoted(std::string_view path) {
  std::string out = "'";
  for (const char c : path) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

std::string FileUri(std::string_view absolute) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out = "file://";
  for (const char c : absolute) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (IsUnreserved(byte)) {
      out += c;
    } else {
      out += '%';
      out += kDigits[byte >> 4];
      out += kDigits[byte & 0xF];
    }
  }
  return out;
}

std::string ChosenText(const std::vector<Chosen>& chosen, Request::Format format,
                       bool to_terminal) {
  std::string text;
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    const std::string& path = chosen[i].path;
    switch (format) {
      case Request::Format::kLines:
      case Request::Format::kNul:
        text += to_terminal ? dirpick::QuoteHostName(path) : path;
        text += format == Request::Format::kNul ? '\0' : '\n';
        break;
      case Request::Format::kShell:
        text += i > 0 ? " " : "";
        text += to_terminal ? dirpick::QuoteHostName(path) : PosixQuoted(path);
        if (i + 1 == chosen.size()) text += '\n';
        break;
      case Request::Format::kUri:
        text += FileUri(chosen[i].absolute) + "\n";
        break;
    }
  }
  return text;
}

// The new file's name starts with a dot and holds the process number, so that it neither shows
// in a plain listing nor meets one of another dirpick; it is made with O_EXCL and never follows
// a link. The rename replaces a link at path by the file itself rather than writing where the
// link points.
bool ReplaceFile(const std::string& path, std::string_view text, std::string& error) {
  std::string folder, name;
  SplitFolder(path, folder, name);
  struct stat old_status;
  const bool keeps_mode = lstat(path.c_str(), &old_status) == 0 && S_ISREG(old_status.st_mode);
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temporary = (folder == "/" ? "/" : folder + "/") + "." + name + ".dirpick-" +
                std::to_string(getpid()) + "-" + std::to_string(attempt);
    fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    error = CannotWrite(path);
    return false;
  }
  bool written = dos::WriteAll(fd, text.data(), text.size()) &&
                 (!keeps_mode || fchmod(fd, old_status.st_mode & 07777) == 0) && fsync(fd) == 0;
  int failure = written ? 0 : errno;
  if (close(fd) != 0 && written) {
    written = false;
    failure = errno;
  }
  if (written && rename(temporary.c_str(), path.c_str()) != 0) {
    written = false;
    failure = errno;
  }
  if (written) return true;
  unlink(temporary.c_str());
  errno = failure;
  error = CannotWrite(path);
  return false;
}

}  // namespace command
