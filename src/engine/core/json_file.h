// Reading the JSON files that people edit (scene data, preferences, configuration): bounded in
// size and nesting, and a syntax error reported by file, line and column, never by its text
// (a configuration file holds keys that must not reach a log).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace br {

/// A name that stands for a file in a data folder (a scene, template, level or palette): letters,
/// digits, '_', '-' and '.', not beginning with '.', at most 64 characters, so it cannot climb out
/// of its folder or name a hidden file.
bool IsPlainDataName(std::string_view name);

/// The whole of a regular file of at most `maxBytes`. Throws `LocatedDataError` beginning with
/// `path` when it is missing, not a regular file, unreadable or larger.
std::string ReadDataText(const std::string& path, size_t maxBytes);

/// Parses `text` read from `path`. Values nested deeper than `maxNesting`, a member named twice in
/// one object, a NUL byte, anything after the document and syntax errors throw `LocatedDataError`
/// "path:line:column: …" (a number too large for JSON: "path: …"); the message names what went
/// wrong but shows none of the text's values (a twice-named member is shown by its name).
nlohmann::json ParseDataText(const std::string& text, const std::string& path, int maxNesting);

}  // namespace br
