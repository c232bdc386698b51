/*
 * Turns a query string into command-line arguments by cutting it at each '&', then at the first
 * '=' of a part, and only then decoding both halves. The decoded name is looked up in two fixed
 * lists, which decide whether a value is refused or required. The first bad part ends the parse
 * with an error, and the arguments gathered so far are dropped.
 */
#include "app/web_address.h"

#include <array>

namespace br {

namespace {

// A name added to either list must also go into the refusal text in AddressArguments, which spells
// them all out.
constexpr std::array<std::string_view, 3> kFlags = {"autoplay", "headless", "report"};
constexpr std::array<std::string_view, 5> kValued = {"scene", "level", "seed", "frames", "fixed-dt"};

template <class List>
bool Holds(const List& list, std::string_view name) {
  for (std::string_view n : list)
    if (n == name) return true;
  return false;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// False on a '%' not followed by two hex digits.
bool Decode(std::string_view in, std::string& out) {
  out.clear();
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '+') {
      out += ' ';
    } else if (in[i] == '%') {
      // Both digits must lie inside the input: "%4" has size 2, so at i = 0 the test 2 >= 2
      // refuses it.
      if (i + 2 >= in.size()) return false;
      int hi = HexDigit(in[i + 1]), lo = HexDigit(in[i + 2]);
      if (hi < 0 || lo < 0) return false;
      // "%2F" gives 2 * 16 + 15 = 47, the character '/'.
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += in[i];
    }
  }
  return true;
}

// A name or value as an error shows it: quoted, cut short, control characters as '?'.
std::string Shown(const std::string& v) {
  std::string s;
  // Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8 text
  // would turn into '?'.
  for (char c : v.substr(0, 40)) s += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
  return "\"" + s + (v.size() > 40 ? "...\"" : "\"");
}

}  // namespace

std::optional<std::vector<std::string>> AddressArguments(std::string_view query, std::string& error) {
  if (!query.empty() && query.front() == '?') query.remove_prefix(1);
  std::vector<std::string> args;
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view part = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    // Doubled, leading or trailing '&' leave empty parts, which are skipped.
    if (part.empty()) continue;
    size_t eq = part.find('=');
    std::string name, value;
    // Decoding after the split keeps an escaped "%26" or "%3D" as data. With no '=', eq is npos
    // and the whole part is the name.
    if (!Decode(part.substr(0, eq), name) ||
        (eq != std::string_view::npos && !Decode(part.substr(eq + 1), value))) {
      error = "the address holds a broken %-escape in " + Shown(std::string(part));
      return std::nullopt;
    }
    if (Holds(kFlags, name)) {
      // "autoplay=" passes as plain "autoplay"; only a non-empty value is refused.
      if (eq != std::string_view::npos && !value.empty()) {
        error = "the address's " + name + " takes no value, not " + Shown(value);
        return std::nullopt;
      }
      args.push_back("--" + name);
    } else if (Holds(kValued, name)) {
      if (value.empty()) {
        error = "the address's " + name + " needs a value (" + name + "=...)";
        return std::nullopt;
      }
      args.push_back("--" + name);
      args.push_back(value);
    } else {
      error = "the address takes scene, level, seed, frames, fixed-dt, autoplay, headless and report, not " +
              Shown(name);
      return std::nullopt;
    }
  }
  return args;
}

}  // namespace br
