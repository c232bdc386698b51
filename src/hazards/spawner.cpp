#include "hazards/spawner.h"

#include <cmath>

#include "platform/physics.h"
#include "platform/random.h"
#include "platform/render.h"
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

void Damage::OnBegin() {
  properties = Get<BrickProperties>();
  ps = Get<Particles>();
}

void Damage::OnContact(const Contact& c) {
  if (!c.other->HasTag("Ball") || !properties || !ps || properties->maxDamage == 0) return;
  float p = static_cast<float>(properties->hitpoints) / static_cast<float>(properties->maxDamage) * 100;
  if (p > 20 && p < 100) ps->rate = std::trunc(p) * 1.5f;
}

}  // namespace br
