// Configuration values: assets/config/default.json, then the user's config.json, then --config,
// then environment variables. Keys are dotted paths ("leaderboard.baseUrl").
//
// Thread safety: safe from any thread, as long as nothing changes the environment meanwhile.
#pragma once

#include <string>
#include <string_view>

namespace br {

/// The configured text for a key, or `fallback` when no source sets it.
std::string ConfigValue(std::string_view key, std::string_view fallback = "");

/// Where a key's value comes from, for a message about a bad one: the file that set it, or
/// "environment variable NAME"; "configuration" for a value set by the program or not set at all.
std::string ConfigSource(std::string_view key);

/// Keys of values that must never be written to the log or the screen.
bool IsSecretConfigKey(std::string_view key);

}  // namespace br
