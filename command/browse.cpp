// The walk through folders. The picker lists the folder shown as the current directory with the
// mask "*.*": the command's own filter leaves out "." (and, with --directory, the files, or with
// a mask the files that do not match it), the run time keeps each listing so that the entry
// under the bar can be looked up on the host, and the place is kept three ways: the host names
// from the root (to enter the folder), the path as the user gave it (to print), and the DOS
// names (for the title).
#include "command/browse.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "command/panels.h"
#include "command/save.h"
#include "console/console.h"
#include "dirpick/dirpick.h"
#include "dirpick/print_path.h"
#include "dos/dos.h"

namespace command {
namespace {

// Where the walk stands.
struct Place {
  std::vector<std::string> absolute;  // host names from the root
  std::vector<std::string> relative;  // from the folder the user gave, ".." where it went up
  std::vector<std::string> dos;       // the DOS names of `absolute`
};

// One entry the user has marked with --multiple.
struct Mark {
  std::string dos_name;     // its name in the listing, which places it in the 8.3 view's order
  std::string host_name;    // the host's own name, which places it in the long-name view's
  Chosen chosen;            // what a pick of it prints
  std::uint64_t bytes = 0;  // its size when marked; 0 for a folder
};

// The marks of a walk: by folder (its absolute host path) and host name, and the folders in the
// order they got their first mark, the order they are printed in.
struct Marks {
  std::map<std::pair<std::string, std::string>, Mark> by_place;
  std::vector<std::string> folders;
  std::uint64_t bytes = 0;  // the sizes of all of them
};

// What the picker's hooks read and write: the context they are handed (PickerExtensions).
struct WalkState {
  const Request* request = nullptr;
  std::string came_from;         // the host name of the folder just left: the bar starts on it
  std::string gone;              // the DOS name of an entry picked that was gone: the bar starts
                                 // on the next one
  std::string gone_host;         // its host name, which places it in the long-name view
  std::int64_t choosable = 0;    // entries listed in this folder besides ".."
  bool first_folder = true;      // the folder the user gave is shown
  Note note;                     // shown in the status line instead of the entry's facts once
  ReadingWindow reading;         // the window of a slow listing, while it shows
  const Place* place = nullptr;  // the folder shown, while its pick runs
  std::string here;              // its absolute host path then; empty otherwise
  SaveField save;                // with --save: the name field
  bool bar_placed = false;       // BarMoved has heard of the bar in the pick that runs
  std::string bar_name;          // the DOS name of the entry it heard of last
  Marks marks;                   // with --multiple: the entries marked, in every folder
};

// The walk a hook is called for.
WalkState& WalkOf(void* context) {
  return *static_cast<WalkState*>(context);
}

// Appends names to a path as cd would take them: "." stays, ".." goes up (never above the root
// of an absolute path; a relative one keeps its leading "..").
void FollowNames(std::vector<std::string>& path, const std::vector<std::string>& names,
                 bool absolute) {
  for (const std::string& name : names) {
    if (name == ".") continue;
    if (name != "..") {
      path.push_back(name);
    } else if (!path.empty() && path.back() != "..") {
      path.pop_back();
    } else if (!absolute) {
      path.push_back("..");
    }
  }
}

// Joins names with '/', from the root when absolute; "." for an empty relative path.
std::string Joined(const std::vector<std::string>& names, bool absolute) {
  std::string path = absolute ? "/" : "";
  for (const std::string& name : names) {
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
  }
  return path.empty() ? "." : path;
}

// The place of the folder the user gave: its absolute path worked out from the current
// directory the way cd takes a path (names, "." and ".." in order), and the DOS names on the way.
bool StartPlace(const Request& request, Place& place, std::string& message) {
  const bool absolute = !request.directory.empty() && request.directory.front() == '/';
  if (!absolute) {
    std::vector<char> cwd(PATH_MAX);
    if (getcwd(cwd.data(), cwd.size()) == nullptr) {
      message = "dirpick: cannot tell the current folder: " + std::string(std::strerror(errno));
      return false;
    }
    place.absolute = dos::SplitHostPath(cwd.data());
  }
  FollowNames(place.absolute, dos::SplitHostPath(request.directory), true);
  FollowNames(place.relative, dos::SplitHostPath(request.directory), false);
  // The folders on the way are named without listing them, as each would show alone in its
  // folder: listing a large folder above the one shown would cost more than the folder shown.
  // A folder the walk goes into later is named as its listing shows it.
  for (const std::string& name : place.absolute)
    place.dos.push_back(dos::LoneDosNameOf(name));
  return true;
}

// True when paths are printed from the root.
bool PrintAbsolute(const Request& request) {
  return request.absolute || (!request.directory.empty() && request.directory.front() == '/');
}

// The path the user gets for the folder shown, or for an entry in it. A relative path that
// would begin with '-' begins with "./" instead, so that the program it is handed to
// (vim "$(dirpick)") never takes a name such as -rf or --help for an option.
std::string PathFor(const Request& request, const Place& place, const std::string& leaf = "") {
  std::vector<std::string> names = PrintAbsolute(request) ? place.absolute : place.relative;
  if (!leaf.empty()) names.push_back(leaf);
  const std::string path = Joined(names, PrintAbsolute(request));
  return path.starts_with('-') ? "./" + path : path;
}

// The two forms of the path of the folder shown, or of an entry in it.
Chosen ChosenFor(const Request& request, const Place& place, const std::string& leaf = "") {
  std::vector<std::string> names = place.absolute;
  if (!leaf.empty()) names.push_back(leaf);
  return {PathFor(request, place, leaf), Joined(names, true)};
}

// Without --window the picker's window is the whole screen above the status line.
bool FillsScreen(const Request& request) {
  return request.window_given.empty();
}

// The name columns of the window: as many as the screen's width holds without --window.
int WindowColumns(const Request& request) {
  return FillsScreen(request) ? dirpick::ColumnsThatFit(console::ScreenColumns())
                              : request.window.Columns;
}

// The status line's row: the screen's last without --window, right under the window with it;
// with --save the name field's row comes between.
int StatusRow(const Request& request) {
  return FillsScreen(request) ? console::ScreenRows()
                              : StatusRowOf(request.window) + (request.save ? 1 : 0);
}

// Where the name field of --save is drawn: the row above the status line, in the window's
// colours, the name in the bar's while the field has the keys.
FieldLook FieldLookOf(const Request& request) {
  return {StatusRow(request) - 1, static_cast<std::uint8_t>(request.window.NormalAttr),
          static_cast<std::uint8_t>(request.window.BarAttr)};
}

// The window's title: the folder as a DOS path, C:\HOME\ME\SRC, shortened from the left to fit
// the top border (a title that does not fit is not shown at all); or the one --title gives,
// cut to fit and ending with "..." where it was cut, since the picker would leave out a title
// too long for its border whole.
std::string TitleFor(const Request& request, const Place& place) {
  const auto room = static_cast<std::size_t>(dirpick::TitleRoom(WindowColumns(request)));
  if (request.title_given) {
    const std::string title = ToCodePage(request.title);
    return title.size() <= room ? title : title.substr(0, room - 3) + "...";
  }
  std::string title = "C:\\";
  for (std::size_t i = 0; i < place.dos.size(); ++i)
    title += (i > 0 ? "\\" : "") + place.dos[i];
  for (std::size_t first = 1; title.size() > room && first < place.dos.size(); ++first) {
    title = "C:\\...";
    for (std::size_t i = first; i < place.dos.size(); ++i)
      title += "\\" + place.dos[i];
  }
  return title.size() <= room ? title : "";
}

// True when a host name is one the listing makes hidden: a leading dot.
bool IsHidden(const std::string& host_name) {
  return host_name.starts_with('.');
}

// True when the walk has just come up out of a hidden folder without --all: the folder left is
// listed all the same, so that the bar can stand on it and Enter can take the user back.
bool ListsHiddenFolderLeft(const WalkState& walk) {
  return !walk.request->all && IsHidden(walk.came_from);
}

// True when the first folder is shown for a hidden file the command was started on without
// --all: that file is listed all the same, so that the bar can stand on it.
bool ListsHiddenStartFile(const WalkState& walk) {
  return walk.first_folder && !walk.request->all && IsHidden(walk.request->start_name);
}

// The picker's filter: "." never (the folder shown is where the walk stands), ".." always,
// folders always (the user must be able to move), files unless --directory, and then only those
// the mask matches. A hidden entry comes only from the search for the hidden folder left, and
// only that folder passes.
bool Admit(void* context, const dos::SearchRec& rec) {
  WalkState& walk = WalkOf(context);
  const std::string_view name = rec.Name;
  if (name == ".") return false;
  if (name == "..") return true;
  const bool folder = (rec.Attr & dos::kAttrDirectory) != 0;
  if (ListsHiddenFolderLeft(walk) && (rec.Attr & dos::kAttrHidden) != 0 &&
      !(folder && dos::HostPathOf(rec).ends_with("/" + walk.came_from))) {
    return false;
  }
  if (ListsHiddenStartFile(walk) && (rec.Attr & dos::kAttrHidden) != 0 &&
      (folder || dos::FoundHostName(rec) != walk.request->start_name)) {
    return false;
  }
  if (!folder) {
    if (walk.request->choose_directory) return false;
    if (walk.request->mask != "*.*" &&
        !dos::NameMatchesTemplate(walk.request->mask_template, name)) {
      return false;
    }
  }
  ++walk.choosable;
  return true;
}

// The bar starts on the folder the user just came up from; after a pick of an entry that was
// gone, on the name that followed it; otherwise on the first entry after "..", so that Enter
// right away picks the first name rather than going up.
bool StartHere(void* context, const dos::SearchRec& rec) {
  const WalkState& walk = WalkOf(context);
  const std::string_view name = rec.Name;
  if (!walk.gone.empty()) {
    if (name == "..") return false;
    if (walk.request->long_names) {
      return dirpick::CompareLongNames(dos::FoundHostName(rec), walk.gone_host) > 0;
    }
    return dos::CompareShort(name, walk.gone) > 0;
  }
  if (walk.first_folder && !walk.request->start_name.empty()) {
    return (rec.Attr & dos::kAttrDirectory) == 0 &&
           dos::FoundHostName(rec) == walk.request->start_name;
  }
  if (walk.came_from.empty()) return name != "..";
  if ((rec.Attr & dos::kAttrDirectory) == 0) return false;
  return dos::HostPathOf(rec).ends_with("/" + walk.came_from);
}

// The folder the user gave must hold something to choose, or the picker does not open.
bool BeforeOpen(void* context, std::int64_t) {
  WalkState& walk = WalkOf(context);
  // The listing is read: the window that told how far it had come goes before the picker opens.
  HideReadingWindow(walk.reading);
  // A folder with nothing in it is still one to save in.
  return !walk.first_folder || walk.choosable > 0 || walk.request->choose_directory ||
         walk.request->save;
}

// A listing that takes this long shows how far it has come, and Esc then ends the command.
constexpr std::int64_t kSlowListingMs = 250;

// The watch of the folder being read: once the reading takes long, the reading window tells how
// many entries have come so far, and the keys are read: Esc ends the command (status 1, as
// Esc in the picker), Ctrl-C as always; other keys typed meanwhile do nothing. The reading
// goes on otherwise.
bool WatchListing(void* context, std::uint64_t entries, std::int64_t elapsed_ms) {
  WalkState& walk = WalkOf(context);
  if (elapsed_ms < kSlowListingMs) return true;
  ShowReadingWindow(walk.reading, walk.request->window, entries);
  while (console::KeyPressed()) {
    const std::uint8_t key = console::GetKey();
    if (key == 0) {
      static_cast<void>(console::GetKey());
    } else if (key == 0x1B) {
      dos::Halt(1);
    }
  }
  return true;
}

// The watch of the quick look before the terminal is taken: a folder that takes long to read is
// left for the walk, whose reading window shows how it goes.
bool GiveUpWhenSlow(void*, std::uint64_t, std::int64_t elapsed_ms) {
  return elapsed_ms < kSlowListingMs;
}

// A window laid out again at another size gets the title worked out for its new width.
void Retitle(void* context, std::int16_t, dos::ShortString<255>& title) {
  const WalkState& walk = WalkOf(context);
  if (walk.place != nullptr) title = dos::ShortString<255>(TitleFor(*walk.request, *walk.place));
}

// With --save, the bar moved onto a file by the user puts that file's name into the field (its
// start in a folder, and the same entry again after a new size of the screen, leave the field
// as it is); the field is drawn again, as the window has just been drawn when the bar is placed.
void FollowBarInField(WalkState& walk, const dirpick::EntryInfo& entry) {
  const bool moved = walk.bar_placed && entry.Name.Str() != walk.bar_name;
  walk.bar_placed = true;
  walk.bar_name = entry.Name.Str();
  std::string directory, host_name;
  if (moved && (entry.Attr & dos::kAttrDirectory) == 0 &&
      dirpick::HostNameOf(entry, directory, host_name)) {
    walk.save.name = host_name.substr(0, kSaveNameCapacity);
  }
  DrawField(walk.save, FieldLookOf(*walk.request));
}

// The hint at the status line's right end: the keys, after the marks' count with --multiple.
std::string StatusHint(const WalkState& walk) {
  const Request& request = *walk.request;
  const std::string keys = KeysHint(request.choose_directory);
  return request.multiple ? MarksText(walk.marks.by_place.size(), walk.marks.bytes) + keys : keys;
}

// Draws the status line of the walk: text in the bar's colours, the hint in the window's.
void DrawWalkStatus(const WalkState& walk, const std::string& text, const std::string& hint) {
  const Request& request = *walk.request;
  DrawStatusLine(StatusRow(request), text, static_cast<std::uint8_t>(request.window.BarAttr), hint,
                 static_cast<std::uint8_t>(request.window.NormalAttr));
}

// The status line follows the bar: the host entry behind the name under it, with the hint of
// the keys at its right end.
void BarMoved(void* context, const dirpick::EntryInfo& entry) {
  WalkState& walk = WalkOf(context);
  const Request& request = *walk.request;
  const std::string hint = StatusHint(walk);
  const auto room = static_cast<std::size_t>(console::ScreenColumns()) - hint.size();
  const auto draw = [&](const std::string& text) { DrawWalkStatus(walk, text, hint); };
  if (request.save) FollowBarInField(walk, entry);
  if (!walk.note.what.empty()) {
    draw(NoteText(walk.note, room));
    walk.note = {};
    return;
  }
  std::string directory, host_name;
  if (!dirpick::HostNameOf(entry, directory, host_name)) {
    draw("");
    return;
  }
  EntryFacts facts = LookAt(directory, host_name);
  if (ListsHiddenFolderLeft(walk) && host_name == walk.came_from && facts.problem.empty()) {
    facts.kind = "hidden " + facts.kind + ", the one you left";
  }
  draw(StatusText(facts, room));
}

// F1: the window of keys; the pick goes on with the bar where it was.
std::int16_t ShowKeys(void* context, const dirpick::EntryInfo&) {
  const Request& request = *WalkOf(context).request;
  ShowHelpWindow(static_cast<std::uint8_t>(request.window.NormalAttr),
                 static_cast<std::uint8_t>(request.window.BarAttr), request.choose_directory,
                 request.mouse, request.long_names, request.multiple, request.cursor, request.save);
  return dirpick::PickGoesOn;
}

// The key of a mark of the entry a pick lists: the folder shown and the host name.
std::pair<std::string, std::string> MarkKey(const WalkState& walk, const std::string& host_name) {
  return {walk.here, host_name};
}

// The picker asks of each entry it draws whether it is marked.
bool IsMarked(void* context, const dirpick::EntryInfo& entry) {
  const WalkState& walk = WalkOf(context);
  if (walk.marks.by_place.empty()) return false;
  std::string directory, host_name;
  if (!dirpick::HostNameOf(entry, directory, host_name)) return false;
  return walk.marks.by_place.contains(MarkKey(walk, host_name));
}

// Ins and Tab: mark the entry under the bar, or unmark it, and move the bar on. ".." is the way
// up, never a choice: it stays unmarked and the status line says so ("cannot mark ..").
std::int16_t ToggleMark(void* context, const dirpick::EntryInfo& entry) {
  WalkState& walk = WalkOf(context);
  std::string directory, host_name;
  if (walk.place == nullptr || !dirpick::HostNameOf(entry, directory, host_name)) {
    walk.note = {"that entry is gone", "", ""};
    return dirpick::PickGoesOnNext;
  }
  if (host_name == "..") {
    walk.note = {"cannot mark", "..", ""};
    return dirpick::PickGoesOnNext;
  }
  Marks& marks = walk.marks;
  const auto key = MarkKey(walk, host_name);
  if (const auto found = marks.by_place.find(key); found != marks.by_place.end()) {
    marks.bytes -= found->second.bytes;
    marks.by_place.erase(found);
  } else {
    const EntryFacts facts = LookAt(directory, host_name);
    Mark mark{entry.Name.Str(), host_name, ChosenFor(*walk.request, *walk.place, host_name),
              facts.has_size ? facts.size : 0};
    marks.bytes += mark.bytes;
    marks.by_place.emplace(key, std::move(mark));
    if (std::ranges::find(marks.folders, key.first) == marks.folders.end()) {
      marks.folders.push_back(key.first);
    }
  }
  // The bar may stay (on the last entry): the count on the status line is brought up to date.
  BarMoved(context, entry);
  return dirpick::PickGoesOnNext;
}

// Ctrl-G, the byte 07h: the help key besides F1, for desktop terminals that keep F1 for their
// own help. No DOS name holds a control character and type-ahead never takes one, so it is never
// part of a name typed.
constexpr std::uint8_t kHelpKey = 0x07;

// The ordinary keys the command takes before the picker: Ctrl-G shows the window of keys as F1
// does, and with --multiple Tab marks as Ins does; every other key is the picker's.
std::int16_t TypedKey(void* context, std::uint8_t key, const dirpick::EntryInfo& entry) {
  if (key == kHelpKey) return ShowKeys(context, entry);
  if (key == '\t' && WalkOf(context).request->multiple) return ToggleMark(context, entry);
  return dirpick::PickOwnAction;
}

// Shows a line of --save on the status line in place of the entry's facts, until the bar moves.
void ShowSaveNote(const WalkState& walk, const Note& note) {
  const std::string hint = StatusHint(walk);
  const auto room = static_cast<std::size_t>(console::ScreenColumns()) - hint.size();
  DrawWalkStatus(walk, NoteText(note, room), hint);
}

// Saves under the name in the field in the folder shown, the current directory: a name that
// cannot be a file's, or that an existing folder has, is refused on the status line; an
// existing file is replaced only when the user says so, and the field has the keys again when
// not. The pick goes on unless the name is taken.
std::int16_t SaveHere(WalkState& walk) {
  SaveField& field = walk.save;
  const std::string refusal = RefusalOf(field.name);
  if (!refusal.empty()) {
    ShowSaveNote(walk, {refusal, "", ""});
    return dirpick::PickGoesOn;
  }
  struct stat status;
  if (stat(field.name.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
    ShowSaveNote(walk, {"cannot save as", field.name, "a folder has that name"});
    return dirpick::PickGoesOn;
  }
  if (lstat(field.name.c_str(), &status) == 0 && !AskReplace(field, FieldLookOf(*walk.request))) {
    field.list_focus = false;
    DrawField(field, FieldLookOf(*walk.request));
    return dirpick::PickGoesOn;
  }
  return PickSaveHere;
}

// F2 with --save: saves under the name in the field, whatever the bar stands on.
std::int16_t SaveFromAnyFocus(void* context, const dirpick::EntryInfo&) {
  return SaveHere(WalkOf(context));
}

// The keys of --save: Tab gives the keys to the list or back to the field. While the field has
// them, Enter saves and the typed characters edit the name; while the list has them, Enter on a
// file saves under its name and every other key is the picker's (type-ahead, Enter opening a
// folder). Esc cancels from both, and Ctrl-G shows the keys from both.
std::int16_t SaveKey(void* context, std::uint8_t key, const dirpick::EntryInfo& entry) {
  constexpr std::uint8_t kKeyTab = 0x09;
  constexpr std::uint8_t kKeyEnter = 0x0D;
  constexpr std::uint8_t kKeyEsc = 0x1B;
  WalkState& walk = WalkOf(context);
  SaveField& field = walk.save;
  if (key == kHelpKey) return ShowKeys(context, entry);
  if (key == kKeyEsc) return dirpick::PickOwnAction;
  if (key == kKeyTab) {
    field.list_focus = !field.list_focus;
    DrawField(field, FieldLookOf(*walk.request));
    return dirpick::PickGoesOn;
  }
  if (field.list_focus) {
    if (key != kKeyEnter || (entry.Attr & dos::kAttrDirectory) != 0) return dirpick::PickOwnAction;
    std::string directory, host_name;
    if (!dirpick::HostNameOf(entry, directory, host_name)) return dirpick::PickOwnAction;
    field.name = host_name.substr(0, kSaveNameCapacity);
    return SaveHere(walk);
  }
  if (key == kKeyEnter) return SaveHere(walk);
  if (EditField(field, key)) DrawField(field, FieldLookOf(*walk.request));
  return dirpick::PickGoesOn;
}

// The marked entries as the walk prints them: folder by folder in the order each got its first
// mark, and in each folder in the order of the listing. A marked file that has gone since is
// unmarked and named in the note, and then nothing is chosen yet: the user sees it and goes on.
bool ChooseMarked(WalkState& walk, Outcome& outcome) {
  Marks& marks = walk.marks;
  for (auto it = marks.by_place.begin(); it != marks.by_place.end(); ++it) {
    struct stat status;
    if (stat(it->second.chosen.absolute.c_str(), &status) != 0) {
      walk.note = {"cannot pick", it->second.host_name, std::strerror(errno)};
      marks.bytes -= it->second.bytes;
      marks.by_place.erase(it);
      return false;
    }
  }
  const bool long_names = walk.request->long_names;
  for (const std::string& folder : marks.folders) {
    std::vector<const Mark*> in_folder;
    for (auto it = marks.by_place.lower_bound({folder, ""});
         it != marks.by_place.end() && it->first.first == folder; ++it) {
      in_folder.push_back(&it->second);
    }
    std::ranges::sort(in_folder, [long_names](const Mark* a, const Mark* b) {
      if (long_names) return dirpick::CompareLongNames(a->host_name, b->host_name) < 0;
      return dos::CompareShort(a->dos_name, b->dos_name) < 0;
    });
    for (const Mark* mark : in_folder)
      outcome.chosen.push_back(mark->chosen);
  }
  outcome.exit_code = 0;
  return true;
}

// F2 with --directory: the folder shown is the choice.
std::int16_t ChooseFolderShown(void*, const dirpick::EntryInfo&) {
  return PickFolderShown;
}

// The search attribute: folders always, hidden and system entries with --all.
std::uint8_t SearchAttributeFor(const Request& request) {
  std::uint8_t attr = dos::kAttrDirectory;
  if (request.all) attr |= dos::kAttrHidden | dos::kAttrSystem;
  return attr;
}

// The search attribute of the folder the walk shows next: hidden entries too when it has come
// up out of a hidden folder, for Admit to keep that one.
std::uint8_t SearchAttributeOf(const WalkState& walk) {
  const std::uint8_t attr = SearchAttributeFor(*walk.request);
  return ListsHiddenFolderLeft(walk) || ListsHiddenStartFile(walk) ? attr | dos::kAttrHidden : attr;
}

// True when a folder can be shown: listed, and entered, since the walk stands in the folder it
// shows (a folder without search permission, mode 600, lists but cannot be entered). False with
// which of the two fails ("cannot read", "cannot enter") and why.
bool CanShow(const std::string& path, std::string& what, std::string& reason) {
  DIR* folder = opendir(path.c_str());
  if (folder == nullptr) {
    what = "cannot read";
    reason = std::strerror(errno);
    return false;
  }
  closedir(folder);
  if (access(path.c_str(), X_OK) != 0) {
    what = "cannot enter";
    reason = std::strerror(errno);
    return false;
  }
  return true;
}

// The line that says a folder has nothing to choose.
std::string NothingMessage(const Request& request, const std::string& path, bool any_more) {
  const std::string what = request.choose_directory ? "no folder"
                           : request.mask == "*.*"
                               ? "no file and no folder"
                               : "no file matching " + request.mask + " and no folder";
  return "dirpick: " + dirpick::QuoteHostName(path) + ": nothing to choose (" + what + ")" +
         (any_more ? " any more" : "");
}

// Goes up to the parent of the folder shown; the bar will start on the folder left.
void GoUp(WalkState& walk, Place& place) {
  walk.came_from = place.absolute.back();
  place.absolute.pop_back();
  place.dos.pop_back();
  FollowNames(place.relative, {".."}, false);
}

// Shows one folder after the other from the place given, with the additions in force, until
// the user picks, cancels or nothing is left to choose.
Outcome WalkFolders(WalkState& walk, Place& place) {
  const Request& request = *walk.request;
  Outcome outcome;
  for (;;) {
    const std::string here = Joined(place.absolute, true);
    if (chdir(here.c_str()) != 0) {
      if (place.absolute.empty()) {
        outcome.message = "dirpick: cannot open the root folder: " + std::string(strerror(errno));
        outcome.exit_code = 2;
        return outcome;
      }
      // The folder went away under the walk, or its permissions changed: go up to where it was.
      walk.note = {"cannot enter", place.absolute.back(), std::strerror(errno)};
      GoUp(walk, place);
      continue;
    }
    walk.choosable = 0;
    walk.bar_placed = false;
    dos::ShortString<12> name;
    walk.place = &place;
    walk.here = here;
    const std::int16_t result = dirpick::PickFile(
        name, dos::ShortString<255>(TitleFor(request, place)), "*.*", SearchAttributeOf(walk));
    walk.place = nullptr;
    walk.here.clear();
    HideReadingWindow(walk.reading);  // a folder that showed none still read slowly
    const bool first_folder = walk.first_folder;
    walk.first_folder = false;
    walk.came_from.clear();
    walk.gone.clear();
    walk.gone_host.clear();
    if (result == dirpick::PickCancelled) return outcome;
    if (result == dirpick::PickNoEntries) {
      outcome.message = NothingMessage(request, PathFor(request, place), !first_folder);
      return outcome;
    }
    if (result == PickSaveHere) {
      outcome.exit_code = 0;
      outcome.chosen.push_back(ChosenFor(request, place, walk.save.name));
      return outcome;
    }
    if (result == PickFolderShown) {
      // A folder shown that has gone is entered again, which fails and goes up, saying why.
      struct stat status;
      if (stat(here.c_str(), &status) != 0) continue;
      if (!walk.marks.by_place.empty()) {
        if (ChooseMarked(walk, outcome)) return outcome;
        continue;
      }
      outcome.exit_code = 0;
      outcome.chosen.push_back(ChosenFor(request, place));
      return outcome;
    }
    const dirpick::EntryInfo& picked = dirpick::PickedEntry();
    std::string directory, host_name;
    if (!dirpick::HostNameOf(picked, directory, host_name)) {
      walk.note = {"that entry is gone", "", ""};
      continue;
    }
    if ((picked.Attr & dos::kAttrDirectory) == 0 && request.save) {
      // A file picked with the mouse gives its name to the field; saving over it is asked first
      // when the user saves.
      walk.save.name = host_name.substr(0, kSaveNameCapacity);
      walk.save.list_focus = false;
      continue;
    }
    if ((picked.Attr & dos::kAttrDirectory) == 0) {
      // The file may have gone since the folder was listed: the pick goes on without it.
      struct stat status;
      if (stat(host_name.c_str(), &status) != 0) {
        walk.note = {"cannot pick", host_name, std::strerror(errno)};
        walk.gone = picked.Name.Str();
        walk.gone_host = host_name;
        continue;
      }
      if (!walk.marks.by_place.empty()) {
        if (ChooseMarked(walk, outcome)) return outcome;
        continue;
      }
      outcome.exit_code = 0;
      outcome.chosen.push_back(ChosenFor(request, place, host_name));
      return outcome;
    }
    if (host_name == "..") {
      if (!place.absolute.empty()) GoUp(walk, place);
      continue;
    }
    Note problem{"", host_name, ""};
    if (!CanShow(here + "/" + host_name, problem.what, problem.reason)) {
      walk.note = problem;
      walk.came_from = host_name;
      continue;
    }
    place.absolute.push_back(host_name);
    place.relative.push_back(host_name);
    place.dos.push_back(picked.Name.Str());
  }
}

}  // namespace

void PlaceOnFile(Request& request) {
  struct stat status;
  if (stat(request.directory.c_str(), &status) != 0 || S_ISDIR(status.st_mode)) return;
  const std::string path = request.directory;
  const std::size_t slash = path.rfind('/');
  request.start_name = slash == path.npos ? path : path.substr(slash + 1);
  request.directory = slash == path.npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

bool NothingToChoose(const Request& request, std::string& message) {
  // With --directory the folder itself can be chosen, with --save a name in it; with a mask only
  // the full listing tells which DOS names match. Otherwise the first entry that the search would
  // list settles it; a folder that cannot be read is left for the walk to report. A folder slow to
  // answer is given a quarter of a second: then the picker opens and shows how its reading goes,
  // where Esc can end it.
  if (request.choose_directory || request.save || request.mask != "*.*") return false;
  dos::SetListingWatch(&GiveUpWhenSlow, nullptr);
  const std::uint8_t status = dos::FindAnyEntry(request.directory, SearchAttributeFor(request));
  dos::SetListingWatch(nullptr, nullptr);
  if (status != dos::kDosNoMoreFiles) return false;
  message = NothingMessage(request, request.directory, false);
  return true;
}

bool CheckFolder(const Request& request, std::string& message) {
  const std::string& dir = request.directory;
  struct stat status;
  if (stat(dir.c_str(), &status) != 0) {
    message = "dirpick: cannot open " + dirpick::QuoteHostName(dir) + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(status.st_mode)) {
    message = "dirpick: " + dirpick::QuoteHostName(dir) + " is not a folder";
    return false;
  }
  std::string what, reason;
  if (!CanShow(dir, what, reason)) {
    message = "dirpick: " + what + " " + dirpick::QuoteHostName(dir) + ": " + reason;
    return false;
  }
  return true;
}

Outcome Browse(const Request& request) {
  WalkState walk;
  walk.request = &request;
  Place place;
  Outcome outcome;
  if (!StartPlace(request, place, outcome.message)) {
    outcome.exit_code = 2;
    return outcome;
  }
  const dirpick::PickerOptions& window = request.window;
  dirpick::SetPickerOptions(window.Row, window.Col, window.Rows, window.Columns, window.BarAttr,
                            window.NormalAttr, window.FrameStyle);
  dirpick::PickerExtensions extensions;
  extensions.Context = &walk;
  extensions.Admit = &Admit;
  extensions.StartHere = &StartHere;
  extensions.BeforeOpen = &BeforeOpen;
  extensions.BarMoved = &BarMoved;
  extensions.Retitle = &Retitle;
  extensions.Keys[console::kScanF1] = &ShowKeys;
  extensions.TypedKey = &TypedKey;
  if (request.multiple) {
    extensions.Keys[console::kScanInsert] = &ToggleMark;
    extensions.IsMarked = &IsMarked;
    // Yellow on the window's background, or bright white where the window's names are yellow.
    const int normal = request.window.NormalAttr;
    extensions.MarkedAttr =
        static_cast<std::int16_t>((normal & 0xF0) | ((normal & 0x0F) == 0x0E ? 0x0F : 0x0E));
  }
  if (request.choose_directory) extensions.Keys[console::kScanF2] = &ChooseFolderShown;
  if (request.save) {
    // Given a file in place of a folder, the field starts with its name unless NAME says another.
    walk.save.name = request.save_name.empty() ? request.start_name : request.save_name;
    extensions.Keys[console::kScanF2] = &SaveFromAnyFocus;
    extensions.TypedKey = &SaveKey;
  }
  extensions.KeepHostEntries = true;
  extensions.MarkDirectories = true;
  extensions.DotsFirst = true;
  extensions.WholeScreen = FillsScreen(request);
  extensions.KeptRows = request.save ? 2 : 1;  // the status line, and the name field
  extensions.Mouse = request.mouse;
  extensions.LongNames = request.long_names;
  extensions.CursorOnBar = request.cursor;
  dirpick::SetPickerExtensions(extensions);
  dos::SetListingWatch(&WatchListing, &walk);
  outcome = WalkFolders(walk, place);
  // The hooks' context ends here: no later pick or listing may call them.
  dos::SetListingWatch(nullptr, nullptr);
  dirpick::SetPickerExtensions({});
  return outcome;
}

}  // namespace command
