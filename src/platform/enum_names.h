// Enumerations named in data: `EnumNames<E>::names` lists the names in value order, and the
// lookups below read and describe them (scene data fields, the sound bank, the action sets).
//
// Thread safety: constant tables, safe from any thread.
#pragma once

#include <iterator>
#include <optional>
#include <string>
#include <string_view>

namespace br {

/// Specialise with `static constexpr std::string_view names[] = {...}`, in value order.
template <class E>
struct EnumNames;

/// The value named `name`, or none.
template <class E>
std::optional<E> EnumFromName(std::string_view name) {
  int i = 0;
  for (std::string_view n : EnumNames<E>::names) {
    if (n == name) return static_cast<E>(i);
    ++i;
  }
  return std::nullopt;
}

/// The names from value `first` on, as "a, b, c", for messages.
template <class E>
std::string EnumNameList(int first = 0) {
  std::string out;
  int i = 0;
  for (std::string_view n : EnumNames<E>::names) {
    if (i++ < first) continue;
    if (!out.empty()) out += ", ";
    out += n;
  }
  return out;
}

/// The number of names.
template <class E>
constexpr int EnumCount() {
  return static_cast<int>(std::size(EnumNames<E>::names));
}

}  // namespace br
