// Files of the player's data directory, beside the preferences: read whole, and replaced whole so
// that a crash leaves either the old file or the new one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace br::DataFiles {

/// Full path of a file of the data directory (for log lines); empty when this run keeps no files.
std::string PathOf(std::string_view name);
/// The file's whole content; no value when it does not exist or this run keeps no files.
std::optional<std::string> Read(std::string_view name);
/// Replaces the file: a temporary file, flushed to the disk, renamed over the old one. False (and
/// `error` says why) when that failed; the old file is then untouched. A run that keeps no files
/// accepts the write and keeps nothing.
bool Write(std::string_view name, const std::string& text, std::string* error = nullptr);
/// Moves a file that could not be read out of the way under a new name, so nothing the player had
/// is overwritten unseen; returns the new path, or empty when it could not be moved.
std::string KeepAside(std::string_view name);

}  // namespace br::DataFiles
