#include "engine/services/preferences.h"

#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/services/data_files.h"
#include "platform/log.h"
#include "platform/prefs.h"

namespace br {

namespace fs = std::filesystem;
using nlohmann::json;

Preferences::Preferences(std::string dir) {
  if (dir.empty()) return;
  path_ = (fs::path(dir) / "prefs.json").string();
  Load();
}

void Preferences::Load() {
  std::error_code ec;
  fs::remove(path_ + ".tmp", ec);  // a write cut short; the real file is still whole
  if (!fs::exists(path_, ec)) return;
  std::ifstream in(path_, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string problem;
  try {
    json j = json::parse(ss.str());
    if (!j.is_object()) throw std::runtime_error("not a JSON object");
    for (auto& [k, v] : j.items()) {
      if (v.is_string()) {
        values_[k] = v.get<std::string>();
      } else if (v.is_number_integer() && v.get<int64_t>() >= std::numeric_limits<int>::min() &&
                 v.get<int64_t>() <= std::numeric_limits<int>::max()) {
        values_[k] = v.get<int>();
      } else {
        throw std::runtime_error("\"" + k + "\" is neither an integer nor a text");
      }
    }
    return;
  } catch (const std::exception& e) {
    problem = e.what();
  }
  values_.clear();
  std::string aside = MoveAside(path_);
  if (aside.empty()) {
    // Could not move it: keep away from it rather than overwrite it.
    Log("Preferences: " + path_ + " could not be read (" + problem +
        ") nor moved aside; this run's preferences will not be saved");
    path_.clear();
    return;
  }
  keptAside_ = aside;
  Log("Preferences: " + path_ + " could not be read (" + problem + "); kept as " + aside +
      ", starting with an empty store");
}

bool Preferences::Has(std::string_view key) const {
  return values_.find(key) != values_.end();
}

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
    failing_ = true;
    return false;
  }
  dirty_ = false;
  failing_ = false;
  return true;
}

// ---- The game's calls -----------------------------------------------------------------------------

namespace {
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
