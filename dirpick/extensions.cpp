// The additions in force and the entry the last pick ended on.
#include "dirpick/extensions.h"

namespace dirpick {
namespace {

// The module's record of the additions: what is switched on, and what the last pick picked.
struct ExtensionState {
  PickerExtensions in_force;  // all off until a program sets them
  EntryInfo picked;           // the entry of the last PickSelected or key handler result
};

ExtensionState extension_state;

}  // namespace

const PickerExtensions& Extensions() {
  return extension_state.in_force;
}

void SetPickedEntry(const EntryInfo& entry) {
  extension_state.picked = entry;
}

void SetPickerExtensions(const PickerExtensions& Extensions) {
  extension_state.in_force = Extensions;
}

const EntryInfo& PickedEntry() {
  return extension_state.picked;
}

}  // namespace dirpick
