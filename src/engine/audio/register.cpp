/*
 * Makes the sound tour usable from scene data by registering its fields, with `leadIn` limited to
 * 0–60.
 */
#include "engine/audio/register.h"

#include "engine/audio/sound_tour.h"
#include "platform/schema.h"

namespace br {

void RegisterAudio(Registry& registry) {
  registry.Add<SoundTour>("SoundTour").Field("quitAtEnd", &SoundTour::quitAtEnd).Field("leadIn", &SoundTour::leadIn)
      .Range(0, 60)
      .Field("steps", &SoundTour::steps);
}

}  // namespace br
