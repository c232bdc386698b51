#include "game/effect_icons.h"

#include <algorithm>
#include <string>

#include "game/game_manager.h"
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

template <typename T, typename F>
void Collect(SceneObject& o, F&& add) {
  if (T* c = o.Get<T>()) add(c);
  for (Transform* t : o.transform.Children()) Collect<T>(t->Object(), add);
}

}  // namespace

void EffectIcons::OnBegin() {
  Collect<UiImage>(Object(), [&](UiImage* c) { images_.emplace_back(c, c->color.a); });
  Collect<Panel>(Object(), [&](Panel* c) { panels_.push_back({c, {c->color.a, c->outlineColor.a}}); });
  Collect<Label>(Object(), [&](Label* c) { labels_.emplace_back(c, c->color.a); });
  OnFrame();
}

void EffectIcons::OnFrame() {
  GameManager* gm = GameManager::Instance.Get();
  PlayerBehaviour* paddle = PlayerBehaviour::Instance.Get();
  int streams = gm && gm->isShooting() && paddle ? std::max(1, paddle->PendingCalls("Shoot")) : 0;
  bool isSticky = false, isSpiked = false;
  for (SceneObject* o : FindAllWithTag(Tags::kBall)) {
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

  // Eased in real time, so the row still clears out of the way while the game is paused.
  float target = SomethingBehind() ? dimmedAlpha : 1.f;
  float rate = Time::UnscaledDelta() / 0.12f;
  alpha_ = target < alpha_ ? std::max(target, alpha_ - rate) : std::min(target, alpha_ + rate);
  ApplyAlpha();
}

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
  const Camera* cam = Camera::Main();
  if (!cam) return false;
  std::vector<Rect> shown;
  for (const Ref<SceneObject>* icon : {&guns, &sticky, &spiked, &shrunk})
    if (*icon && (*icon)->IsActive())
      if (const UiRect* r = (*icon)->Get<UiRect>()) shown.push_back(r->ScreenRect());
  if (shown.empty()) return false;
  for (const char* tag : {Tags::kBall, Tags::kCollectible}) {
    for (SceneObject* o : FindAllWithTag(tag)) {
      // What is drawn of it, with a little room around; a ball's radius where it draws nothing.
      Rect world{o->transform.Position() - Vec2{0.1f, 0.1f}, o->transform.Position() + Vec2{0.1f, 0.1f}};
      if (const SpriteView* view = o->Get<SpriteView>()) world = view->Bounds();
      Vec2 a = cam->WorldToScreen(world.min - Vec2{0.05f, 0.05f});
      Vec2 b = cam->WorldToScreen(world.max + Vec2{0.05f, 0.05f});
      Rect near{{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
      for (const Rect& r : shown)
        if (r.Overlaps(near)) return true;
    }
  }
  return false;
}

void EffectIcons::ApplyAlpha() {
  for (auto& [image, a] : images_)
    if (image) image->color.a = a * alpha_;
  for (auto& [panel, a] : panels_)
    if (panel) {
      panel->color.a = a.first * alpha_;
      panel->outlineColor.a = a.second * alpha_;
    }
  for (auto& [label, a] : labels_)
    if (label) label->color.a = a * alpha_;
}

}  // namespace br
