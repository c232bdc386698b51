/*
 * Shared flight helpers that a ball's behaviour calls from its own frame, step and contact
 * methods. They read the public flags and limits; the only state kept between calls is the trail's
 * saved colours.
 */
#include "play/ball_flight.h"

#include <algorithm>
#include <cmath>

#include "platform/physics.h"

namespace br {

float BallFlight::Pulse(double t) {
  // Wraps t into 0 to 2 and folds it around 1: t = 2.5 gives r = 0.5 and a result of 0.5, t = 3
  // gives the peak of 1.
  double r = std::clamp(t - 2 * std::floor(t / 2), 0.0, 2.0);
  return static_cast<float>(std::clamp(1 - std::fabs(r - 1), 0.0, 1.0));
}

void BallFlight::KeepSpeedBand(Body& rb) const {
  Vec2 v = rb.Velocity();
  float speed = v.Length();
  // Scaling keeps the direction: speed 12 with a limit of 9 multiplies the velocity by 0.75. The
  // slow case adds an upward force instead, so a ball at rest causes no division by zero.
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
  if (tag == "Propeller")
    material = "Propeller";
  else if (tag == "Top" || tag == "Walls")
    material = "Wall";
  else if (tag == "Player")
    material = "Paddle";
  else if (tag == "Cogs" || tag == "Bucket")
    material = "Cogs";
  else if (tag == "Bricks")
    material = other.Name().find("Cog") != std::string::npos ? "Cogs" : "Brick";
  // The switch is set before the sound is posted so that it applies to this bounce; an unlisted
  // tag leaves the previous material in place.
  if (material) Audio::SetSwitch("Material", material, &Object());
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
  // Saved only on the first tinted frame; saving again later would store the tint as the trail's
  // own colours.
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
