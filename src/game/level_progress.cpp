#include "game/level_progress.h"

#include "game/game_manager.h"
#include "platform/audio.h"
#include "platform/time.h"
#include "platform/ui.h"

namespace br {

void LevelProgress::OnFrame() {
  GameManager* gm = GameManager::Instance.Get();
  if (!gm) return;
  // The level index moves on only when a level is cleared (a lost life or a try-again keeps it).
  if (gm->currentLevel != shownLevel_) {
    if (shownLevel_ >= 0 && banner) {
      banner->SetActive(true);
      bannerUntil_ = Time::Unscaled() + bannerSeconds;
      if (!clearedSound.empty()) Audio::Post(clearedSound, &Object());
    }
    shownLevel_ = gm->currentLevel;
    if (levelLabel) levelLabel->SetText("Level " + std::to_string(shownLevel_ + 1));
  }
  if (bannerUntil_ >= 0 && Time::Unscaled() >= bannerUntil_) {
    bannerUntil_ = -1;
    if (banner) banner->SetActive(false);
  }
}

}  // namespace br
