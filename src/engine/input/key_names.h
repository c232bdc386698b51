// The one vocabulary for keys: every key the engine reports, named by its place on the keyboard
// (a key labelled differently on another layout keeps its name), in the spelling of the action
// layer's "<Keyboard>/…" controls.
#pragma once

#include <string_view>
#include <vector>

namespace br {

/// Every key name, in the order the keyboard device lists its controls.
const std::vector<std::string_view>& KeyNames();

/// The name of the key at an SDL scancode, or empty for a key outside the vocabulary.
std::string_view KeyNameOfScancode(int scancode);

/// The vocabulary's spelling of a key name given in any case ("Escape" is "escape"), or empty for
/// a name outside the vocabulary.
std::string_view KeyName(std::string_view anyCase);

}  // namespace br
