#include "engine/services/preferences.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include <nlohmann/json.hpp>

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
  char stamp[32];
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  std::string aside = path_ + ".unreadable-" + stamp;
  for (int n = 2; fs::exists(aside, ec); ++n) aside = path_ + ".unreadable-" + stamp + "-" + std::to_string(n);
  fs::rename(path_, aside, ec);
  if (ec) {
    // Could not move it: keep away from it rather than overwrite it.
    Log("Preferences: " + path_ + " could not be read (" + problem + ") nor moved aside (" + ec.message() +
        "); this run's preferences will not be saved");
    path_.clear();
    return;
  }
  keptAside_ = aside;
  Log("Preferences: " + path_ + " could not be read (" + problem + "); kept as " + aside +
      ", starting with an empty store");
}

bool Preferences::Has(std::string_view key) const { return values_.find(key) != values_.end(); }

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

namespace {
bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}
}  // namespace

bool Preferences::Flush() {
  if (!dirty_ || path_.empty()) return true;
  json j = json::object();
  for (auto& [k, v] : values_) {
    if (const int* i = std::get_if<int>(&v)) j[k] = *i;
    else j[k] = std::get<std::string>(v);
  }
  std::string text = j.dump(2) + "\n";
  std::string tmp = path_ + ".tmp";
  std::string failure;
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    failure = "cannot create " + tmp;
  } else {
    bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (!ok) failure = "cannot write " + tmp;
    else if (std::rename(tmp.c_str(), path_.c_str()) != 0) failure = "cannot replace " + path_;
  }
  if (!failure.empty()) {
    int err = errno;
    ::unlink(tmp.c_str());
    // Kept dirty: the next frame tries again. Said once per run of failures.
    if (!failing_) Log("Preferences: " + failure + " (" + std::strerror(err) + ")");
    failing_ = true;
    return false;
  }
  // The rename itself must reach the disk too, or a power cut could bring the old file back.
  int dfd = ::open(fs::path(path_).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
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

bool Prefs::HasKey(std::string_view key) { return Store().Has(key); }
int Prefs::GetInt(std::string_view key) { return Store().GetInt(key); }
void Prefs::SetInt(std::string_view key, int value) { Store().SetInt(key, value); }
std::string Prefs::GetString(std::string_view key) { return Store().GetString(key); }
void Prefs::SetString(std::string_view key, std::string_view value) { Store().SetString(key, value); }
void Prefs::DeleteKey(std::string_view key) { Store().Delete(key); }

}  // namespace br
