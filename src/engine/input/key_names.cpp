/*
 * Maps SDL scancodes to the engine's key names and brings names given in any case to one spelling.
 * All three lookups draw on the single table kKeys, so a key added there is known to each of them.
 * KeyNames and KeyNameOfScancode build their own containers from it on first use, while KeyName
 * searches the table directly. An unknown key gives an empty view, which callers must test for.
 */
#include "engine/input/key_names.h"

#include <SDL_scancode.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace br {

namespace {

// The names are views of string literals, so the views handed out by the functions below stay
// valid for the whole run.
struct NamedKey {
  SDL_Scancode code;
  std::string_view name;
};

// In the keyboard device's order: letters, digits, the rest, then the keys that carry usages.
constexpr NamedKey kKeys[] = {
    {SDL_SCANCODE_A, "a"},
    {SDL_SCANCODE_B, "b"},
    {SDL_SCANCODE_C, "c"},
    {SDL_SCANCODE_D, "d"},
    {SDL_SCANCODE_E, "e"},
    {SDL_SCANCODE_F, "f"},
    {SDL_SCANCODE_G, "g"},
    {SDL_SCANCODE_H, "h"},
    {SDL_SCANCODE_I, "i"},
    {SDL_SCANCODE_J, "j"},
    {SDL_SCANCODE_K, "k"},
    {SDL_SCANCODE_L, "l"},
    {SDL_SCANCODE_M, "m"},
    {SDL_SCANCODE_N, "n"},
    {SDL_SCANCODE_O, "o"},
    {SDL_SCANCODE_P, "p"},
    {SDL_SCANCODE_Q, "q"},
    {SDL_SCANCODE_R, "r"},
    {SDL_SCANCODE_S, "s"},
    {SDL_SCANCODE_T, "t"},
    {SDL_SCANCODE_U, "u"},
    {SDL_SCANCODE_V, "v"},
    {SDL_SCANCODE_W, "w"},
    {SDL_SCANCODE_X, "x"},
    {SDL_SCANCODE_Y, "y"},
    {SDL_SCANCODE_Z, "z"},
    {SDL_SCANCODE_0, "digit0"},
    {SDL_SCANCODE_1, "digit1"},
    {SDL_SCANCODE_2, "digit2"},
    {SDL_SCANCODE_3, "digit3"},
    {SDL_SCANCODE_4, "digit4"},
    {SDL_SCANCODE_5, "digit5"},
    {SDL_SCANCODE_6, "digit6"},
    {SDL_SCANCODE_7, "digit7"},
    {SDL_SCANCODE_8, "digit8"},
    {SDL_SCANCODE_9, "digit9"},
    {SDL_SCANCODE_SPACE, "space"},
    {SDL_SCANCODE_TAB, "tab"},
    {SDL_SCANCODE_BACKSPACE, "backspace"},
    {SDL_SCANCODE_LSHIFT, "leftShift"},
    {SDL_SCANCODE_RSHIFT, "rightShift"},
    {SDL_SCANCODE_LCTRL, "leftCtrl"},
    {SDL_SCANCODE_RCTRL, "rightCtrl"},
    {SDL_SCANCODE_LALT, "leftAlt"},
    {SDL_SCANCODE_RALT, "rightAlt"},
    {SDL_SCANCODE_UP, "upArrow"},
    {SDL_SCANCODE_DOWN, "downArrow"},
    {SDL_SCANCODE_LEFT, "leftArrow"},
    {SDL_SCANCODE_RIGHT, "rightArrow"},
    {SDL_SCANCODE_MINUS, "minus"},
    {SDL_SCANCODE_EQUALS, "equals"},
    {SDL_SCANCODE_LEFTBRACKET, "leftBracket"},
    {SDL_SCANCODE_RIGHTBRACKET, "rightBracket"},
    {SDL_SCANCODE_BACKSLASH, "backslash"},
    {SDL_SCANCODE_SEMICOLON, "semicolon"},
    {SDL_SCANCODE_APOSTROPHE, "quote"},
    {SDL_SCANCODE_GRAVE, "backquote"},
    {SDL_SCANCODE_COMMA, "comma"},
    {SDL_SCANCODE_PERIOD, "period"},
    {SDL_SCANCODE_SLASH, "slash"},
    {SDL_SCANCODE_HOME, "home"},
    {SDL_SCANCODE_END, "end"},
    {SDL_SCANCODE_PAGEUP, "pageUp"},
    {SDL_SCANCODE_PAGEDOWN, "pageDown"},
    {SDL_SCANCODE_INSERT, "insert"},
    {SDL_SCANCODE_DELETE, "delete"},
    {SDL_SCANCODE_F1, "f1"},
    {SDL_SCANCODE_F2, "f2"},
    {SDL_SCANCODE_F3, "f3"},
    {SDL_SCANCODE_F4, "f4"},
    {SDL_SCANCODE_F5, "f5"},
    {SDL_SCANCODE_F6, "f6"},
    {SDL_SCANCODE_F7, "f7"},
    {SDL_SCANCODE_F8, "f8"},
    {SDL_SCANCODE_F9, "f9"},
    {SDL_SCANCODE_F10, "f10"},
    {SDL_SCANCODE_F11, "f11"},
    {SDL_SCANCODE_F12, "f12"},
    {SDL_SCANCODE_KP_0, "numpad0"},
    {SDL_SCANCODE_KP_1, "numpad1"},
    {SDL_SCANCODE_KP_2, "numpad2"},
    {SDL_SCANCODE_KP_3, "numpad3"},
    {SDL_SCANCODE_KP_4, "numpad4"},
    {SDL_SCANCODE_KP_5, "numpad5"},
    {SDL_SCANCODE_KP_6, "numpad6"},
    {SDL_SCANCODE_KP_7, "numpad7"},
    {SDL_SCANCODE_KP_8, "numpad8"},
    {SDL_SCANCODE_KP_9, "numpad9"},
    {SDL_SCANCODE_KP_PLUS, "numpadPlus"},
    {SDL_SCANCODE_KP_MINUS, "numpadMinus"},
    {SDL_SCANCODE_KP_MULTIPLY, "numpadMultiply"},
    {SDL_SCANCODE_KP_DIVIDE, "numpadDivide"},
    {SDL_SCANCODE_KP_PERIOD, "numpadPeriod"},
    {SDL_SCANCODE_RETURN, "enter"},
    {SDL_SCANCODE_KP_ENTER, "numpadEnter"},
    {SDL_SCANCODE_ESCAPE, "escape"},
};

}  // namespace

// Built once, on the first call, in table order. Reordering kKeys therefore reorders this list,
// and later calls return the same vector.
const std::vector<std::string_view>& KeyNames() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> v;
    for (const NamedKey& k : kKeys) v.push_back(k.name);
    return v;
  }();
  return names;
}

// Uses an array indexed by scancode, so a key event costs one lookup instead of a search through
// the table.
std::string_view KeyNameOfScancode(int scancode) {
  static const auto byCode = [] {
    // Starts with every name empty, so a scancode that kKeys lacks, such as SDL_SCANCODE_CAPSLOCK,
    // comes back as an empty name.
    std::array<std::string_view, SDL_NUM_SCANCODES> a{};
    for (const NamedKey& k : kKeys) a[k.code] = k.name;
    return a;
  }();
  // The range is checked before indexing: a negative scancode, or one at or past
  // SDL_NUM_SCANCODES, gives an empty name instead of a read outside the array.
  return scancode >= 0 && scancode < SDL_NUM_SCANCODES ? byCode[scancode] : std::string_view{};
}

// Returns the table's own text, never a view of the argument, so the result outlives the string
// passed in. "LEFTSHIFT" gives "leftShift".
std::string_view KeyName(std::string_view anyCase) {
  auto same = [&](std::string_view n) {
    // The sizes must be compared first, because std::equal reads as many characters from anyCase
    // as n has. Testing "F1" against "f10" would otherwise read past its end.
    return n.size() == anyCase.size() && std::equal(n.begin(), n.end(), anyCase.begin(), [](unsigned char a, unsigned char b) {
             return std::tolower(a) == std::tolower(b);
           });
  };
  for (const NamedKey& k : kKeys)
    if (same(k.name)) return k.name;
  // An empty argument also ends here, since no name in the table is empty. Feed takes this result
  // as the sign to log and drop the key.
  return {};
}

}  // namespace br
