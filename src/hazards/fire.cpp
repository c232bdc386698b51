#include "hazards/fire.h"

#include <string>

#include "hazards/countdown.h"
#include "hazards/rescue_report.h"
#include "names/object_names.h"
#include "names/tags.h"
#include "platform/physics.h"
#include "platform/ui.h"
#include "play/brick_properties.h"

namespace br {

void FireBehaviour::OnBegin() {
  CallRepeating("IncreaseFire", 0, 1);
  CallLater("TimerEnd", 50);
}

void FireBehaviour::IncreaseFire() {
  if (Particles* flames = Get<Particles>()) {
    flames->rate += 5;
    flames->radius += 0.05f;
  }
  if (!countDown) return;
  // A label that holds no number keeps its text; the growth above has happened all the same.
  if (std::optional<int> n = ParseWholeNumber(countDown->Text()); n && *n - 1 >= 0)
    countDown->SetText(std::to_string(*n - 1));
}

void FireBehaviour::TimerEnd() {
  if (!LevelCrush.HasSubscribers()) return;
  CountCatLost(Object());
  LevelCrush.Raise(Object().FindInAncestors<Level>());
}

void FireBehaviour::OnDestroy() {
  CancelCalls("TimerEnd");
  CancelCalls("IncreaseFire");
}

void Fire::OnBegin() {
  if (cat) catPosition = cat->transform.Position();
  properties = Get<BrickProperties>();
  // A blast that removes the sprinkler puts the fire out as its breaking hit would.
  if (properties) properties->blasted.Subscribe(this, &Fire::PutOut);
}

void Fire::OnContact(const Contact& c) {
  if (!properties) return;
  Particles* spray = sprinkler ? sprinkler->Get<Particles>() : nullptr;
  if (c.other->HasTag(Tags::kBall)) {
    if (spray) {
      spray->rate = static_cast<float>(properties->hitpoints) * 5;
      ParticleBurst burst;
      burst.time = 0;
      burst.count = 30;
      burst.cycles = 1;
      burst.interval = 0.01f;
      burst.probability = 1;
      if (bursts.size() < kMaxBursts) {
        bursts.push_back(burst);
        spray->bursts = bursts;
      } else if (!spray->bursts.empty()) {
        ParticleBurst first = spray->bursts[0];
        first.count += 30;
        spray->bursts[0] = first;
      }
    }
    Vec2 p = transform().Position();
    transform().SetPosition({p.x, p.y + 0.01f});
  }
  if (properties->hitpoints >= properties->maxDamage) PutOut();
}

void Fire::PutOut() {
  if (out_) return;  // two contacts in the frame it breaks
  out_ = true;
  if (fireBehaviour) fireBehaviour->CancelCalls("TimerEnd");
  if (FireParticles)
    if (Particles* flames = FireParticles->Get<Particles>()) flames->Stop();
  if (sprinkler)
    if (Particles* spray = sprinkler->Get<Particles>()) spray->Stop();
  if (bricks)
    for (BrickProperties* b : bricks->FindAllInDescendants<BrickProperties>())
      if (b->IsActive()) b->maxDamage = 1;
  // The embers smoke once the flames are gone (dressing of the level data, when present).
  if (FireParticles)
    if (SceneObject* smoke = FireParticles->FindChild(ChildNames::kSmoke))
      if (Particles* puff = smoke->Get<Particles>()) puff->Play();
  if (cat) {
    Destroy(cat.Get());
    CountCatRescued(Object());
  }
  if (fallingCat) Spawn(*fallingCat, catPosition, 0);
}

}  // namespace br
