#include "game/level_progress.h"

#include "game/game_manager.h"
#include "game/level.h"
#include "names/tags.h"
#include "platform/audio.h"
#include "platform/time.h"
#include "platform/ui.h"

namespace br {

void LevelGoal::Validate(const std::function<void(std::string_view, std::string_view)>& fail) const {
  if (text.empty()) fail("text", "a level's goal needs its line (one short sentence)");
}

namespace {
void Show(const Ref<SceneObject>& o, bool on) {
  if (o && o->ActiveSelf() != on) o->SetActive(on);
}
}  // namespace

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
  FollowLevel();
}

void LevelProgress::FollowLevel() {
  // Each attempt is a new copy of the level: a reload after a lost life says the goal again.
  SceneObject* level = FindWithTag(Tags::kLevels);
  if (level != attempt_.Get()) {
    attempt_ = level;
    catShown_ = false;
    goalUntil_ = -1;
    const LevelGoal* goal = level ? level->Get<LevelGoal>() : nullptr;
    if (goal && goalText) {
      goalText->SetText(goal->text);
      goalUntil_ = Time::Now() + goalSeconds;
    }
  }
  const Level* l = level ? level->Get<Level>() : nullptr;
  if (l && l->catSaved && !catShown_) {
    catShown_ = true;
    catBannerUntil_ = Time::Unscaled() + bannerSeconds;
    goalUntil_ = -1;  // the banner takes its place
  }
  if (catBannerUntil_ >= 0 && Time::Unscaled() >= catBannerUntil_) catBannerUntil_ = -1;
  Show(goalLine, goalUntil_ >= 0 && Time::Now() < goalUntil_);
  Show(catSavedBanner, catBannerUntil_ >= 0);
}

}  // namespace br
