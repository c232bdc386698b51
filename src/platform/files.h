// Files of the player's data directory, beside the preferences: read whole, and replaced whole so
// that a crash leaves either the old file or the new one.
//
// Thread safety: main loop only.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace br::DataFiles {

/// Full path of a file of the data directory (for log lines); empty when this run keeps no files.
std::string PathOf(std::string_view name);
/// Reads a file in which the game keeps a store of the player's own, by the preferences' rules: a
/// regular file of at most `maxBytes` whose text `take` accepts (it refuses by throwing). Any other
/// file is moved aside under a new name with one log line naming it and why ("`owner`: PATH could
/// not be read (why); kept as …, starting with `empty`"), and the store starts empty. Returns
/// false when it could not be moved either ("… nor moved aside; `unsaved`"): it is left as it was,
/// and the store must not be written this run. A missing file is an empty store that may be
/// written. A run that keeps no files (a replay) reads the copy it was given in memory, if any, by
/// the same rules: one it refuses is dropped with the same one line.
bool ReadStore(std::string_view name, size_t maxBytes, const std::function<void(const std::string&)>& take,
               std::string_view owner, std::string_view empty, std::string_view unsaved);
/// Replaces the file: a temporary file, flushed to the disk, renamed over the old one. False (and
/// `error` says why) when that failed; the old file is then untouched. A run that keeps no files
/// keeps the text in memory for the rest of the run. A name "FOLDER/FILE" writes into that folder
/// of the data directory, made when missing.
bool Write(std::string_view name, const std::string& text, std::string* error = nullptr);
/// Reads a plain file of the data directory whole, of at most `maxBytes`; nothing when it is
/// missing, not a regular file, longer, or unreadable (a run that keeps no files: its copy in
/// memory, if any).
std::optional<std::string> Read(std::string_view name, size_t maxBytes);
/// Removes a file of the data directory (a missing one is no failure), the removal flushed to the
/// disk. False (and `error` says why) when it could not. A run that keeps no files forgets its copy
/// in memory.
bool Remove(std::string_view name, std::string* error = nullptr);

// A folder of files the player keeps and trades (level sets): listed and read by name.
// Every name is a path of plain names (letters, digits, '_', '-', '.', none beginning with '.'),
// so no call reaches outside the data directory. A recorded run keeps what these answered, and
// its replay is answered the same, without the player's files.

/// The plain names of the regular files in `folder` that end in `suffix`, sorted; none when the
/// folder is missing or this run keeps no files.
std::vector<std::string> List(std::string_view folder, std::string_view suffix);
/// Reads a file of the data directory whole: a regular file of at most `maxBytes`. False with a
/// one-line `error` naming the file otherwise.
bool ReadKept(std::string_view name, size_t maxBytes, std::string& text, std::string& error);
/// Reads a file the player named, anywhere (a set to import): a regular file of at most
/// `maxBytes`. False with a one-line `error` naming it otherwise.
bool ReadOutside(const std::string& path, size_t maxBytes, std::string& text, std::string& error);

}  // namespace br::DataFiles
