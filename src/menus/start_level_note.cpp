/*
 * Recomputes the note every frame from the stored records and the slider, writing only changes.
 */
#include "menus/start_level_note.h"

#include "game/records.h"
#include "platform/prefs.h"
#include "platform/ui.h"

namespace br {

void StartLevelNote::OnFrame() {
  Label* label = Get<Label>();
  Slider* s = slider.Get();
  if (!label || !s) return;
  bool newProfile = !SetRecords::Has(PrefKeys::kHighestLevel);
  // Once a highest level is stored, maxValue 5 shows the text at 5 but not at 4.
  bool atLimit = s->value >= s->maxValue;
  std::string want = newProfile || atLimit ? text : std::string();
  if (label->text != want) label->SetText(want);
}

}  // namespace br
