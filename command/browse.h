// The dirpick command's walk through folders: one pick per folder shown, Enter on a folder opens
// it, ".." goes up, until a file (or, with --directory, a folder) is chosen or the user cancels.
#pragma once

#include <string>
#include <vector>

#include "command/request.h"

namespace command {

// The result code of the pick that ends on the key that picks the folder shown (F2 with
// --directory), one of the program's own beside the picker's PickSelected .. PickNoEntries.
inline constexpr std::int16_t PickFolderShown = 3;
// The result code of the pick that ends when the user saves (--save): the name field holds the
// name to save under in the folder shown.
inline constexpr std::int16_t PickSaveHere = 7;

// One path chosen, in the two forms the formats need.
struct Chosen {
  std::string path;      // the host path as the user would type it (relative when DIR was)
  std::string absolute;  // the same from the root
};

// What a walk came to.
struct Outcome {
  int exit_code = 1;           // 0: chosen holds what to print; 1: cancelled or nothing to choose;
                               // 2: the root folder cannot be opened
  std::vector<Chosen> chosen;  // the entry picked, or with --multiple the marked ones in order
  std::string message;         // a line for standard error, when not empty
};

// When the request's DIR names something other than a folder (the file being edited, say), makes
// DIR its folder and notes its name, on which the bar starts; a folder, or a path that cannot be
// looked at, is left for CheckFolder.
void PlaceOnFile(Request& request);

// Checks that the request's DIR is a folder the command can list; false with the message line.
bool CheckFolder(const Request& request, std::string& message);

// Tells, before the terminal is taken, whether the request's DIR has nothing to choose, so that
// the picker need not even open: true (with the message line) only when that is certain. A
// folder that may have something passes; the walk then finds out while it lists it.
bool NothingToChoose(const Request& request, std::string& message);

// Runs the walk on the console as it stands (started, the picker initialised), from the
// request's DIR. The current directory is the folder shown while it runs.
Outcome Browse(const Request& request);

}  // namespace command
