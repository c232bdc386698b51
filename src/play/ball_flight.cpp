/*
 * Keeps a flying ball's speed within its limits, picks the bounce sound from the tag of what was
 * hit, and tints the trail from the spiked and ghost flags. The colours a tint replaces are
 * stored, so a plain ball gets them back.
 */
#include "play/ball_flight.h"

#include <algorithm>
#include <cmath>

#include "names/object_names.h"
#include "names/sounds.h"
#include "names/tags.h"
#include "platform/physics.h"

namespace br {

// Wraps t into a 2 s cycle and folds it at 1: t = 3.5 gives r = 1.5 and a result of 0.5.
float BallFlight::Pulse(double t) {
  double r = std::clamp(t - 2 * std::floor(t / 2), 0.0, 2.0);
  return static_cast<float>(std::clamp(1 - std::fabs(r - 1), 0.0, 1.0));
}

void BallFlight::KeepSpeedBand(Body& rb) const {
  Vec2 v = rb.Velocity();
  float speed = v.Length();
  // Scaling keeps the direction: with a limit of 9, (0, -12) becomes (0, -9).
  if (speed > maxVelocity)
    rb.SetVelocity(v * (maxVelocity / speed));
  else if (speed < minVelocity)
    rb.AddForce({0, 100});
}

void BallFlight::SoundBounce(const Contact& c) {
  if (!isInPlay) return;
  const SceneObject& other = *c.other;
  const std::string& tag = other.Tag();
  const char* material = nullptr;
  if (tag == Tags::kPropeller)
    material = Material::kPropeller;
  else if (tag == Tags::kTop || tag == Tags::kWalls)
    material = Material::kWall;
  else if (tag == Tags::kPlayer)
    material = Material::kPaddle;
  else if (tag == Tags::kCogs || tag == Tags::kBucket)
    material = Material::kCogs;
  else if (tag == Tags::kBricks)
    material = other.Name().find(NameParts::kCog) != std::string::npos ? Material::kCogs : Material::kBrick;
  // A tag not listed above leaves the switch as it was; the sound is posted all the same.
  if (material) Audio::SetSwitch(SoundSwitches::kMaterial, material, &Object());
  collision_sound.Post(&Object());
}

void BallFlight::ShowTrail(bool flying) {
  Particles* trail = Get<Particles>();
  if (!trail) return;
  if (flying && !trail->IsEmitting()) trail->Play();
  if (!flying && trail->IsEmitting()) trail->Stop();
  if (!isSpiked && !isGhost) {
    // A plain ball again (a lost ball comes back plain): its trail takes its own colours back.
    if (trailTinted_) {
      trail->startColor = trailStart_;
      trail->endColor = trailEnd_;
      trailTinted_ = false;
    }
    return;
  }
  // Saved only before the first tint; saving again would store the tint as the trail's own
  // colours.
  if (!trailTinted_) {
    trailStart_ = trail->startColor;
    trailEnd_ = trail->endColor;
    trailTinted_ = true;
  }
  Color c = isSpiked ? Color{1, 0.3f, 0.25f, 1} : Color{0.55f, 0.6f, 0.75f, 1};
  trail->startColor = {c.r, c.g, c.b, trail->startColor.a};
  trail->endColor = {c.r, c.g, c.b, 0};
}

}  // namespace br
