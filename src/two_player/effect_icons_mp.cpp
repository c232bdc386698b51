/*
 * Every frame the HUD finds its own side's paddle through the duel's manager and copies the
 * animator's shrunk flag to the icon; without a manager or a matching paddle the icon is hidden.
 */
#include "two_player/effect_icons_mp.h"

#include "names/animator_params.h"
#include "platform/render.h"
#include "two_player/game_manager_mp.h"
#include "two_player/paddles_mp.h"

namespace br {

void EffectIconsMP::OnFrame() {
  bool isShrunk = false;
  if (GameManagerMP* gm = GameManagerMP::Instance.Get())
    for (const Ref<SceneObject>& paddle : gm->Paddles)
      if (paddle && GameManagerMP::IsTop(paddle.Get()) == isTop)
        if (const Player1BehaviourMP* p = paddle->Get<Player1BehaviourMP>())
          isShrunk = p->animator && p->animator->GetBool(AnimatorParams::kShrunk);
  if (shrunk && shrunk->ActiveSelf() != isShrunk) shrunk->SetActive(isShrunk);
}

}  // namespace br
