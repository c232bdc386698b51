/*
 * Hands a shake to the renderer only while the stored choice reads 0.
 */
#include "play/screen_shake.h"

#include "names/pref_keys.h"
#include "platform/prefs.h"
#include "platform/render.h"

namespace br {

void ShakeThePicture(Shake shake) {
  if (Prefs::GetInt(PrefKeys::kScreenShake) == 0) ShakeView(shake.amplitude, shake.seconds);
}

}  // namespace br
