/*
 * Formats scores and applies the rules for stored records and options. Set records go through
 * KeyFor, which picks a plain key, a prefixed key or an empty one from the set in play; an empty
 * key makes reads absent or 0 and drops writes. The instructions choice uses its key directly, so
 * it is shared by all sets.
 */
#include "game/records.h"

#include "platform/level_sets.h"
#include "platform/prefs.h"
#include "platform/ui.h"

namespace br {

std::string FormatScore(int score) {
  // Zeros go after a minus sign (a two-player score can drop below zero): -5 shows as "-0005".
  long long v = score;
  std::string sign = v < 0 ? "-" : "";
  // Negating in 64 bits keeps the smallest int valid, since its positive value does not fit in an
  // int.
  std::string digits = std::to_string(v < 0 ? -v : v);
  size_t width = 5 - sign.size();
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return sign + digits;
}

namespace SetRecords {

std::string KeyOf(const std::string& stem, const char* key) {
  return stem.empty() ? std::string(key) : std::string(PrefKeys::kSetRecordsPrefix) + stem + "." + key;
}

std::string KeyFor(const char* key) {
  const SetInPlay& play = LevelSets::InPlay();
  if (play.set.Empty()) return key;
  // This test comes after the shipped-set one, so keepsRecords has no effect while the set is
  // empty.
  if (!play.keepsRecords) return {};
  return KeyOf(LevelSets::StemOf(play.set.Name()), key);
}

bool Has(const char* key) {
  std::string k = KeyFor(key);
  return !k.empty() && Prefs::HasKey(k);
}

int GetInt(const char* key) {
  std::string k = KeyFor(key);
  return k.empty() ? 0 : Prefs::GetInt(k);
}

void SetInt(const char* key, int value) {
  if (std::string k = KeyFor(key); !k.empty()) Prefs::SetInt(k, value);
}

void SetString(const char* key, const std::string& value) {
  if (std::string k = KeyFor(key); !k.empty()) Prefs::SetString(k, value);
}

}  // namespace SetRecords

// With an interval of 5 and a stored 5, reaching level 10 changes nothing (5 + 5 is not below 10),
// while reaching 11 stores 11.
void RecordLevelReached(int currentLevel, int saveInterval, int levelCount) {
  if (SetRecords::Has(PrefKeys::kHighestLevel)) {
    // In 64 bits: a stored value near the integer limit must not wrap round.
    if (static_cast<long long>(SetRecords::GetInt(PrefKeys::kHighestLevel)) + saveInterval < currentLevel)
      SetRecords::SetInt(PrefKeys::kHighestLevel, currentLevel);
  } else {
    SetRecords::SetInt(PrefKeys::kHighestLevel, currentLevel >= 5 ? 5 : 0);
  }
  // Read back because the stored value may differ from currentLevel; it is 0 when the set keeps no
  // records.
  int highest = SetRecords::GetInt(PrefKeys::kHighestLevel);
  SetRecords::SetInt(PrefKeys::kStartLevel, highest < levelCount ? highest : 0);
}

int StartLevelChoiceMaximum() {
  return SetRecords::Has(PrefKeys::kHighestLevel) ? SetRecords::GetInt(PrefKeys::kHighestLevel) : 1;
}

Toggle* FirstToggle(const Ref<SceneObject>& panel) {
  if (!panel) return nullptr;
  for (int i = 0; i < panel->ChildCount(); ++i)
    if (Toggle* t = panel->Child(i)->FindInDescendants<Toggle>(true)) return t;
  return nullptr;
}

void ShowInstructionsChoice(const Ref<SceneObject>& optionsPanel, const char* key) {
  // The stored flag is inverted: 0 means shown, so a player who has never chosen sees the
  // instructions.
  if (Toggle* t = FirstToggle(optionsPanel)) t->SetIsOn(Prefs::GetInt(key) == 0);
}

void SaveInstructionsChoice(const Ref<SceneObject>& optionsPanel, const char* key) {
  if (Toggle* t = FirstToggle(optionsPanel)) Prefs::SetInt(key, t->isOn ? 0 : 1);
}

}  // namespace br
