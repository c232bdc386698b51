#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>

#include <nlohmann/json.hpp>

#include "engine/core/json_file.h"
#include "engine/core/services.h"
#include "platform/config.h"
#include "platform/log.h"
#include "platform/schema.h"

namespace br {

namespace {
std::mutex g_mutex;
std::map<std::string, std::string, std::less<>> g_values;
// The file that set each value last, for messages about a bad one.
std::map<std::string, std::string, std::less<>> g_sources;

constexpr size_t kConfigBytes = 1u << 20;
constexpr int kConfigNesting = 32;

// What each member of the configuration holds. A member that no part of the game reads, or a value
// of another kind, is a typo the player would never see take effect: one line names it.
enum class Kind { Text, Flag, Whole, TextOrWhole };
struct Member {
  const char* key;
  Kind kind;
};
constexpr Member kMembers[] = {
    {"ads.gameId", Kind::TextOrWhole},       {"ads.showCard", Kind::Flag},
    {"game.level", Kind::Whole},             {"leaderboard.baseUrl", Kind::Text},
    {"leaderboard.apiKey", Kind::Text},      {"leaderboard.caFile", Kind::Text},
    {"replays.keep", Kind::Whole},           {"replays.keepMegabytes", Kind::Whole},
};

// A member's name for a line: printable, short (a value is never shown: one may be a key).
std::string ShownMember(const std::string& key) {
  std::string out;
  for (char c : key.substr(0, 60)) out += (static_cast<unsigned char>(c) < 0x20 || c == '"') ? '?' : c;
  return "\"" + out + (key.size() > 60 ? "...\"" : "\"");
}

const char* KindOf(const nlohmann::json& v) {
  if (v.is_string()) return "a text";
  if (v.is_boolean()) return "true or false";
  if (v.is_number_integer()) return "a whole number";
  if (v.is_number()) return "a number with a fraction";
  if (v.is_array()) return "a list";
  if (v.is_object()) return "an object";
  return "null";
}

// Why `v` cannot stand for the member (empty when it can).
std::string Misfit(Kind kind, const nlohmann::json& v) {
  switch (kind) {
    case Kind::Text:
      return v.is_string() ? "" : "a text";
    case Kind::Flag:
      return v.is_boolean() ? "" : "true or false";
    case Kind::Whole:
      return v.is_number_integer() ? "" : "a whole number";
    case Kind::TextOrWhole:
      return v.is_string() || v.is_number_integer() ? "" : "a text";
  }
  return "";
}

void Flatten(const nlohmann::json& j, const std::string& prefix, const std::string& source) {
  for (auto& [k, v] : j.items()) {
    std::string key = prefix.empty() ? k : prefix + "." + k;
    const Member* member = nullptr;
    for (const Member& m : kMembers)
      if (key == m.key) member = &m;
    if (!member && v.is_object()) {
      Flatten(v, key, source);
      continue;
    }
    if (!member) {
      Log(source + ": unknown member " + ShownMember(key) + " of the configuration; it is ignored");
      continue;
    }
    if (std::string want = Misfit(member->kind, v); !want.empty()) {
      Log(source + ": " + ShownMember(key) + " holds " + KindOf(v) + " where " + want + " belongs; it is ignored");
      continue;
    }
    g_values[key] = v.is_string() ? v.get<std::string>() : v.dump();
    g_sources[key] = source;
  }
}

// A configuration file holds the leaderboard key: a fault in it is reported by file, line and
// column, never with the text around it.
void LoadFile(const std::string& path, bool required) {
  if (path.empty()) return;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    if (required) throw LocatedDataError(path + ": configuration file not found");
    return;
  }
  nlohmann::json j = ParseDataText(ReadDataText(path, kConfigBytes), path, kConfigNesting);
  if (!j.is_object()) throw LocatedDataError(path + ": configuration must be a JSON object");
  Flatten(j, "", path);
}

// "leaderboard.apiKey" is read from BRICK_RESCUE_LEADERBOARD_API_KEY.
std::string EnvName(std::string_view key) {
  std::string out = "BRICK_RESCUE_";
  char prev = 0;
  for (char c : key) {
    if (c == '.') out += '_';
    else if (std::isupper(static_cast<unsigned char>(c)) && std::islower(static_cast<unsigned char>(prev))) {
      out += '_';
      out += c;
    } else {
      out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // The unconverted character is kept, because the test for a word break needs its original
    // case.
    prev = c;
  }
  return out;
}
}  // namespace

void LoadConfig(const std::string& defaultsFile, const std::string& userFile, const std::string& explicitFile) {
  std::lock_guard lock(g_mutex);
  g_values.clear();
  g_sources.clear();
  LoadFile(defaultsFile, false);
  LoadFile(userFile, false);
  LoadFile(explicitFile, true);
}

void SetConfigValue(const std::string& key, const std::string& value) {
  std::lock_guard lock(g_mutex);
  g_values[key] = value;
  g_sources.erase(key);
}

void ForceConfigValue(const std::string& key, const std::string& value) {
  ::unsetenv(EnvName(key).c_str());
  // ConfigValue prefers the environment, so the variable has to go first or it would hide this
  // value.
  SetConfigValue(key, value);
}

std::string ConfigValue(std::string_view key, std::string_view fallback) {
  // A variable that is set but empty counts as not set.
  if (const char* env = std::getenv(EnvName(key).c_str()); env && *env) return env;
  std::lock_guard lock(g_mutex);
  auto it = g_values.find(key);
  return it == g_values.end() ? std::string(fallback) : it->second;
}

// Follows the same order as ConfigValue, so the answer names the place the value really came from.
// A value set by SetConfigValue has no file and gets the general word.
std::string ConfigSource(std::string_view key) {
  std::string env = EnvName(key);
  if (const char* v = std::getenv(env.c_str()); v && *v) return "environment variable " + env;
  std::lock_guard lock(g_mutex);
  auto it = g_sources.find(key);
  return it == g_sources.end() ? std::string("configuration") : it->second;
}

bool IsSecretConfigKey(std::string_view key) {
  std::string k;
  for (char c : key) k += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return k.ends_with("key") || k.ends_with("secret") || k.ends_with("password") || k.ends_with("token");
}

}  // namespace br
