#include "hazards/spawner.h"

#include <algorithm>
#include <cmath>

#include "names/tags.h"
#include "platform/physics.h"
#include "platform/random.h"
#include "platform/render.h"
#include "platform/time.h"
#include "play/brick_properties.h"

namespace br {

void SpawnBricks::OnBegin() {
  CallRepeating("SpawnBrick", 0, delay);
  pos = transform().Position();
}

void SpawnBricks::SpawnBrick() {
  if (!brick) return;
  BrickProperties* props = brick->Get<BrickProperties>();
  if (randomColour) {
    if (SpriteView* view = brick->Get<SpriteView>()) view->color = Random::ColorHSV(0, 1, 1, 1, 0.5f, 1);
    // Now and then the copies start carrying a life bonus. The template keeps the mark, so every
    // later copy carries one too: the roll is kept rare.
    if (props && Random::Range(1, kLifeOdds + 1) == kLifeOdds) props->dropLife = true;
  }
  if (props) props->points = 50 * Random::Range(1, 3);
  Spawn(*brick, pos, 0);
  counter += 1;
  if (counter > maxBricks) CancelCalls("SpawnBrick");
}

void SpawnerLamp::OnBegin() {
  spawner = Get<SpawnBricks>();
}

void SpawnerLamp::OnFrameEnd() {
  if (!spawner || !lamp) return;
  // Runs after the frame's delayed calls: a copy made this frame lights the lamp in this frame.
  if (spawner->Counter() > seen) {
    seen = spawner->Counter();
    left = flashTime;
    if (burst)
      if (Particles* p = burst->Get<Particles>()) p->Play();
  }
  left = std::max(0.f, left - Time::Delta());
  // In eight steps, so the lamp is drawn again only a few times a flash.
  float k = flashTime > 0 ? std::round(left / flashTime * 8) / 8 : 0;
  Color base = seen > spawner->maxBricks ? spent : idle;
  auto mix = [&](float a, float b) { return a + (b - a) * k; };
  if (SpriteView* view = lamp->Get<SpriteView>())
    view->color = {mix(base.r, flash.r), mix(base.g, flash.g), mix(base.b, flash.b), mix(base.a, flash.a)};
}

void Damage::OnBegin() {
  properties = Get<BrickProperties>();
  ps = Get<Particles>();
}

void Damage::OnContact(const Contact& c) {
  if (!c.other->HasTag(Tags::kBall) || !properties || !ps || properties->maxDamage == 0) return;
  float p = static_cast<float>(properties->hitpoints) / static_cast<float>(properties->maxDamage) * 100;
  if (p > 20 && p < 100) ps->rate = std::trunc(p) * 1.5f;
}

}  // namespace br
