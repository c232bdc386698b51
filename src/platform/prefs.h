// The preference store: a small persistent map from text keys to integers or texts that outlives
// scene loads and runs. Integers and texts are kept apart: reading a key as the other kind gives
// the empty value. Changes reach the disk at the end of the frame that made them and at quit.
//
// Thread safety: main loop only.
#pragma once

#include <string>
#include <string_view>

namespace br {

/// The persistent key-value store of the player's device.
class Prefs {
 public:
  /// True when the key holds a value of either kind.
  static bool HasKey(std::string_view key);
  /// The integer stored under `key`; 0 when absent or when it holds a text.
  static int GetInt(std::string_view key);
  /// Stores an integer under `key`, replacing what was there.
  static void SetInt(std::string_view key, int value);
  /// The text stored under `key`; empty when absent or when it holds an integer.
  static std::string GetString(std::string_view key);
  /// Stores a text under `key`, replacing what was there.
  static void SetString(std::string_view key, std::string_view value);
  /// Removes a key (no game rule deletes one; for tools and tests).
  static void DeleteKey(std::string_view key);

  /// Declares that `key` holds an integer from `lo` to `hi`, or a text. Declared before the store
  /// is read (at registration): a stored value of another kind or out of range is then logged once
  /// when the file is read and reads as absent (the reader's default), the rest of the store kept.
  static void DeclareInt(std::string_view key, int lo, int hi);
  static void DeclareText(std::string_view key);
  /// The same for every key made of `prefix`, a plain name (letters, digits, '_', '-') and
  /// `suffix`: the keys a family of records shares ("Set." NAME ".HS").
  static void DeclareIntFamily(std::string_view prefix, std::string_view suffix, int lo, int hi);
  static void DeclareTextFamily(std::string_view prefix, std::string_view suffix);
};

}  // namespace br
