/*
 * Rebuilds the effect row from the game's state each frame, so no effect has to announce its start
 * or end. OnFrame reads guns, balls and paddle, switches the icons, closes the gaps, then dims the
 * row if something in play is behind it. That order matters: the dimming test uses the rectangles
 * just laid out.
 */
#include "game/effect_icons.h"

#include <algorithm>
#include <string>

#include "game/game_manager.h"
#include "game/gives_way.h"
#include "names/animator_params.h"
#include "names/tags.h"
#include "platform/render.h"
#include "platform/time.h"
#include "platform/ui.h"
#include "play/ball_behaviour.h"
#include "play/player_behaviour.h"

namespace br {

namespace {

void Show(const Ref<SceneObject>& icon, bool on) {
  if (icon && icon->ActiveSelf() != on) icon->SetActive(on);
}

}  // namespace

void EffectIcons::OnBegin() {
  // Collect precedes OnFrame, which already drives the fade.
  fade_.Collect(Object());
  OnFrame();
}

void EffectIcons::OnFrame() {
  GameManager* gm = GameManager::Instance.Get();
  PlayerBehaviour* paddle = PlayerBehaviour::Instance.Get();
  // While the guns are on the count is at least 1, even with no "Shoot" call pending; without a
  // manager or paddle it is 0.
  int streams = gm && gm->isShooting() && paddle ? std::max(1, paddle->PendingCalls("Shoot")) : 0;
  bool isSticky = false, isSpiked = false;
  for (SceneObject* o : FindAllWithTag(Tags::kBall)) {
    // A ball being destroyed can still be found by tag; its effects no longer count.
    if (o->IsDestroying()) continue;
    if (const BallBehaviour* ball = o->Get<BallBehaviour>()) {
      isSticky = isSticky || ball->isSticky;
      isSpiked = isSpiked || ball->isSpiked;
    }
  }
  bool isShrunk = paddle && paddle->animator && paddle->animator->GetBool(AnimatorParams::kShrunk);

  Show(guns, streams > 0);
  if (gunsCount) {
    Show(Ref<SceneObject>(&gunsCount->Object()), streams > 1);
    if (streams > 1) gunsCount->SetText("\u00d7" + std::to_string(streams));
  }
  Show(sticky, isSticky);
  Show(spiked, isSpiked);
  Show(shrunk, isShrunk);
  Arrange();

  fade_.Follow(SomethingBehind(), dimmedAlpha);
}

// Hidden icons take no room: with spacing 10 and icons 40 wide, the first two shown sit at x 0 and
// 50, whichever they are.
void EffectIcons::Arrange() {
  float x = 0;
  for (const Ref<SceneObject>* icon : {&guns, &sticky, &spiked, &shrunk}) {
    if (!*icon || !(*icon)->ActiveSelf()) continue;
    UiRect* r = (*icon)->Get<UiRect>();
    if (!r) continue;
    r->anchor = {0, 0.5f};
    r->pivot = {0, 0.5f};
    r->position = {x, 0};
    x += r->size.x + spacing;
  }
}

bool EffectIcons::SomethingBehind() const {
  std::vector<Rect> shown;
  for (const Ref<SceneObject>* icon : {&guns, &sticky, &spiked, &shrunk})
    if (*icon && (*icon)->IsActive())
      if (const UiRect* r = (*icon)->Get<UiRect>()) shown.push_back(r->ScreenRect());
  return PlayBehind(shown);
}

}  // namespace br
