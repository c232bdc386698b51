/*
 * Fades HUD pieces while a tagged play object lies behind them. Collecting stores the starting
 * alphas of the widgets once; each frame then tests the object's screen rectangle and moves one
 * shared multiplier, which is applied to those stored alphas. Collect must therefore run before
 * Follow, and once per root: a second pass would append the same widgets again, perhaps with
 * alphas already dimmed.
 */
#include "game/gives_way.h"

#include <algorithm>

#include "names/tags.h"
#include "platform/render.h"
#include "platform/time.h"
#include "platform/ui.h"

namespace br {

namespace {
template <typename T, typename F>
void CollectIn(SceneObject& o, F&& add) {
  if (T* c = o.Get<T>()) add(c);
  for (Transform* t : o.transform.Children()) CollectIn<T>(t->Object(), add);
}
}  // namespace

bool PlayBehind(const std::vector<Rect>& shown) {
  const Camera* cam = Camera::Main();
  if (!cam || shown.empty()) return false;
  for (const char* tag : {Tags::kBall, Tags::kCollectible}) {
    for (SceneObject* o : FindAllWithTag(tag)) {
      // What is drawn of it, with a little room around; a ball's radius where it draws nothing.
      Rect world{o->transform.Position() - Vec2{0.1f, 0.1f}, o->transform.Position() + Vec2{0.1f, 0.1f}};
      if (const SpriteView* view = o->Get<SpriteView>()) world = view->Bounds();
      Vec2 a = cam->WorldToScreen(world.min - Vec2{0.05f, 0.05f});
      Vec2 b = cam->WorldToScreen(world.max + Vec2{0.05f, 0.05f});
      // If the projection flips an axis, the world minimum lands on the screen maximum, so the
      // corners are sorted again per axis before the overlap test.
      Rect near{{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
      for (const Rect& r : shown)
        if (r.Overlaps(near)) return true;
    }
  }
  return false;
}

void PlayFade::Collect(SceneObject& root) {
  CollectIn<UiImage>(root, [&](UiImage* c) { images_.emplace_back(c, c->color.a); });
  CollectIn<Panel>(root, [&](Panel* c) { panels_.push_back({c, {c->color.a, c->outlineColor.a}}); });
  CollectIn<Label>(root, [&](Label* c) { labels_.emplace_back(c, c->color.a); });
}

void PlayFade::Follow(bool behind, float dimmedAlpha) {
  float target = behind ? dimmedAlpha : 1.f;
  float rate = Time::UnscaledDelta() / 0.12f;
  // The clamp stops the step from overshooting. With a frame of 0.03 s the rate is 0.25, so a
  // target of 0.25 is reached as 1, 0.75, 0.5, 0.25.
  alpha_ = target < alpha_ ? std::max(target, alpha_ - rate) : std::min(target, alpha_ + rate);
  // Multiplying the stored alpha, not the current one, keeps the dimming from compounding frame
  // after frame.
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

void GivesWayToPlay::OnBegin() {
  fade_.Collect(Object());
}

void GivesWayToPlay::OnFrame() {
  const UiRect* r = Get<UiRect>();
  fade_.Follow(r && PlayBehind({r->ScreenRect()}), dimmedAlpha);
}

}  // namespace br
