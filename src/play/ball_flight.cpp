#include "play/ball_flight.h"

#include <algorithm>
#include <cmath>

#include "platform/physics.h"

namespace br {

float BallFlight::Pulse(double t) {
  double r = std::clamp(t - 2 * std::floor(t / 2), 0.0, 2.0);
  return static_cast<float>(std::clamp(1 - std::fabs(r - 1), 0.0, 1.0));
}

void BallFlight::KeepSpeedBand(Body& rb) const {
  Vec2 v = rb.Velocity();
  float speed = v.Length();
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
  if (material) Audio::SetSwitch("Material", material, &Object());
  collision_sound.Post(&Object());
}

}  // namespace br
