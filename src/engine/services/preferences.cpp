/*
 * Keeps the game's preferences as a map of integers and texts, filled from a JSON file and written
 * back when changed. The key declarations form process-wide tables that are consulted when values
 * are loaded or adopted, so a key has to be declared before the store that reads it is
 * constructed. Setters mark the store dirty, and a flush turns the map back into JSON and replaces
 * the file. The static calls at the end look up the current engine's store and forward to it. An
 * empty path marks a store that is never written.
 */
#include "engine/services/preferences.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/core/json_file.h"
#include "engine/services/data_files.h"
#include "platform/log.h"
#include "platform/prefs.h"

namespace br {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {
constexpr size_t kMaxFileBytes = 1u << 20;
constexpr int kMaxNesting = 16;

// A key for a log line: printable, short.
std::string ShownKey(const std::string& k) {
  std::string out;
  for (char c : k.substr(0, 40)) out += (static_cast<unsigned char>(c) < 0x20 || c == '"') ? '?' : c;
  return k.size() > 40 ? out + "..." : out;
}
}  // namespace

Preferences::Preferences(std::string dir) {
  if (dir.empty()) return;
  path_ = (fs::path(dir) / "prefs.json").string();
  Load();
}

namespace {
// What the game declared its keys to hold.
struct KeyKind {
  // `lo` and `hi` are both inclusive and are ignored when `text` is true.
  bool text = false;
  int lo = 0, hi = 0;
};
// A function-local static is built on first use, so a declaration made during static
// initialisation finds the table ready.
std::map<std::string, KeyKind, std::less<>>& Declared() {
  static std::map<std::string, KeyKind, std::less<>> kinds;
  return kinds;
}

// Lists and objects are named rather than dumped. Longer values are cut to 37 characters plus
// "...", 40 in all.
std::string Shown(const json& v) {
  std::string s = v.is_structured() ? (v.is_array() ? "a list" : "an object") : v.dump();
  return s.size() > 40 ? s.substr(0, 37) + "..." : s;
}

struct Family {
  std::string prefix, suffix;
  KeyKind kind;
};
std::vector<Family>& Families() {
  static std::vector<Family> families;
  return families;
}

// What `key` was declared to hold, itself or as one of a family; null when it was not.
const KeyKind* DeclaredKind(const std::string& key) {
  if (auto it = Declared().find(key); it != Declared().end()) return &it->second;
  for (const Family& f : Families()) {
    // The name between the two ends must not be empty. With prefix "best_" and suffix "_ms",
    // "best__ms" has 8 characters, equal to 5 + 3, and is passed over, while "best_a_ms" leaves
    // "a". The length test also keeps the subtraction below from wrapping.
    if (key.size() <= f.prefix.size() + f.suffix.size() || !key.starts_with(f.prefix) || !key.ends_with(f.suffix))
      continue;
    std::string_view name(key.data() + f.prefix.size(), key.size() - f.prefix.size() - f.suffix.size());
    if (std::all_of(name.begin(), name.end(),
                    [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'; }))
      return &f.kind;
  }
  return nullptr;
}

// Why a stored value cannot stand for its key (empty when it can).
std::string Misfit(const std::string& key, const json& v) {
  const KeyKind* declared = DeclaredKind(key);
  // An undeclared key may hold either type, but true, null and 1.5 are turned away.
  if (!declared) {
    if (v.is_string()) return {};
    if (v.is_number_integer() && v.get<int64_t>() >= std::numeric_limits<int>::min() &&
        v.get<int64_t>() <= std::numeric_limits<int>::max())
      return {};
    return "holds " + Shown(v) + ", neither a whole number within 32 bits nor a text";
  }
  const KeyKind& k = *declared;
  if (k.text) return v.is_string() ? std::string() : "holds " + Shown(v) + " where a text belongs";
  if (!v.is_number_integer()) return "holds " + Shown(v) + " where a whole number belongs";
  // An unsigned value above the signed 64-bit maximum would turn negative here:
  // 18446744073709551615 becomes -1, which could pass a range of -5 to 5. Raising it to the
  // maximum puts it above any `hi`.
  int64_t n = v.get<int64_t>();
  if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
    n = std::numeric_limits<int64_t>::max();
  if (n < k.lo || n > k.hi)
    return "holds " + Shown(v) + ", outside " + std::to_string(k.lo) + " to " + std::to_string(k.hi);
  return {};
}
}  // namespace

void Prefs::DeclareInt(std::string_view key, int lo, int hi) { Declared()[std::string(key)] = {false, lo, hi}; }
void Prefs::DeclareText(std::string_view key) { Declared()[std::string(key)] = {true, 0, 0}; }
namespace {
// Declaring the same pair again replaces its kind in place, so its position in the matching order
// stays the same.
void DeclareFamily(std::string_view prefix, std::string_view suffix, KeyKind kind) {
  for (Family& f : Families())
    if (f.prefix == prefix && f.suffix == suffix) {
      f.kind = kind;
      return;
    }
  Families().push_back({std::string(prefix), std::string(suffix), kind});
}
}  // namespace
void Prefs::DeclareIntFamily(std::string_view prefix, std::string_view suffix, int lo, int hi) {
  DeclareFamily(prefix, suffix, {false, lo, hi});
}
void Prefs::DeclareTextFamily(std::string_view prefix, std::string_view suffix) { DeclareFamily(prefix, suffix, {true, 0, 0}); }

// Loading does not set `dirty_`. An entry left out here stays in the file until a later change
// causes a write, which saves only what is in `values_`.
void Preferences::Load() {
  StoreFileRead read = ReadStoreFile(
      path_, kMaxFileBytes,
      [&](const std::string& text) {
        json j = ParseDataText(text, path_, kMaxNesting);
        if (!j.is_object()) throw std::runtime_error("not a JSON object");
        // A value that cannot stand for its key is set aside on its own: the rest of the store is
        // still the player's.
        for (auto& [k, v] : j.items()) {
          if (std::string why = Misfit(k, v); !why.empty()) {
            Log("Preferences: " + path_ + ": \"" + ShownKey(k) + "\" " + why + "; it reads as absent");
            continue;
          }
          if (v.is_string())
            values_[k] = v.get<std::string>();
          else
            values_[k] = v.get<int>();
        }
      },
      "Preferences", "an empty store", "this run's preferences will not be saved");
  // With no file yet, `path_` stays set, so the first change can still be written there.
  if (read.outcome == StoreFileRead::Outcome::Taken || read.outcome == StoreFileRead::Outcome::Absent) return;
  values_.clear();
  keptAside_ = read.aside;
  // Could not move it: keep away from it rather than overwrite it.
  if (read.outcome == StoreFileRead::Outcome::LeftAlone) path_.clear();
}

// Goes through the same check as loading but leaves `dirty_` alone: adopting a value does not by
// itself cause a write.
void Preferences::Adopt(std::string_view key, const std::variant<int, std::string>& value, std::string_view source) {
  std::string k(key);
  json v = std::holds_alternative<int>(value) ? json(std::get<int>(value)) : json(std::get<std::string>(value));
  if (std::string why = Misfit(k, v); !why.empty()) {
    Log("Preferences: " + std::string(source) + ": \"" + ShownKey(k) + "\" " + why + "; it reads as absent");
    return;
  }
  values_[k] = value;
}

bool Preferences::Has(std::string_view key) const {
  return values_.find(key) != values_.end();
}

// A key holding a text reads as 0, just like an absent one; `Has` tells them apart from a missing
// key.
int Preferences::GetInt(std::string_view key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return 0;
  const int* v = std::get_if<int>(&it->second);
  return v ? *v : 0;
}

std::string Preferences::GetString(std::string_view key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return {};
  const std::string* v = std::get_if<std::string>(&it->second);
  return v ? *v : std::string();
}

void Preferences::SetInt(std::string_view key, int value) {
  auto it = values_.find(key);
  // The variant comparison includes the type, so 1 and "1" differ. Setting an equal value leaves
  // the store clean and spares a file write at the end of the frame.
  if (it != values_.end() && it->second == std::variant<int, std::string>(value)) return;
  values_[std::string(key)] = value;
  dirty_ = true;
}

void Preferences::SetString(std::string_view key, std::string_view value) {
  auto it = values_.find(key);
  if (it != values_.end() && it->second == std::variant<int, std::string>(std::string(value))) return;
  values_[std::string(key)] = std::string(value);
  dirty_ = true;
}

void Preferences::Delete(std::string_view key) {
  auto it = values_.find(key);
  if (it == values_.end()) return;
  values_.erase(it);
  dirty_ = true;
}


bool Preferences::Flush() {
  // True here means there was nothing to write, which includes a memory-only store that stays
  // dirty.
  if (!dirty_ || path_.empty()) return true;
  json j = json::object();
  for (auto& [k, v] : values_) {
    if (const int* i = std::get_if<int>(&v))
      j[k] = *i;
    else
      j[k] = std::get<std::string>(v);
  }
  std::string text = j.dump(2) + "\n";
  std::string failure;
  if (!ReplaceFileAtomically(path_, text, &failure)) {
    // Kept dirty: the next frame tries again. Said once per run of failures.
    if (!failing_) Log("Preferences: " + failure);
    // Set after the log line, so repeated failures stay quiet until a write succeeds and clears
    // it.
    failing_ = true;
    return false;
  }
  dirty_ = false;
  failing_ = false;
  return true;
}

// ---- The game's calls -----------------------------------------------------------------------------

namespace {
// Looked up on every call, so no reference to a finished engine's store is kept. The fallback is a
// single static, and values set in it carry over between engines without the system.
Preferences& Store() {
  if (Engine* e = Engine::TryCurrent())
    if (auto* s = e->System<PrefsSystem>()) return s->Store();
  // An engine built without its systems (a bare test engine) gets a store in memory.
  static Preferences memoryOnly{std::string()};
  return memoryOnly;
}
}  // namespace

bool Prefs::HasKey(std::string_view key) {
  return Store().Has(key);
}
int Prefs::GetInt(std::string_view key) {
  return Store().GetInt(key);
}
void Prefs::SetInt(std::string_view key, int value) {
  Store().SetInt(key, value);
}
std::string Prefs::GetString(std::string_view key) {
  return Store().GetString(key);
}
void Prefs::SetString(std::string_view key, std::string_view value) {
  Store().SetString(key, value);
}
void Prefs::DeleteKey(std::string_view key) {
  Store().Delete(key);
}

}  // namespace br
