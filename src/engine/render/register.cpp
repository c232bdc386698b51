/*
 * Binds the drawing components' names in data to their C++ members, with the allowed range of a
 * number where one is set. RegisterRender adds one schema per component to the given registry, and
 * the field and method names are what scene data and by-name calls must use.
 */
#include "engine/render/register.h"

#include "platform/render.h"
#include "platform/schema.h"

namespace br {

// Renaming a string here breaks data that uses it, while renaming the member behind it does not.
void RegisterRender(Registry& r) {
  r.Add<Camera>("Camera")
      .Field("halfHeight", &Camera::halfHeight).Above(0, 1000)
      .Field("background", &Camera::background)
      .Field("backgroundBottom", &Camera::backgroundBottom);
  // Size admits 0 because [0, 0] means the picture's natural size.
  r.Add<SpriteView>("SpriteView")
      .Field("sprite", &SpriteView::sprite)
      .Field("color", &SpriteView::color)
      .Field("order", &SpriteView::order)
      .Field("flipX", &SpriteView::flipX)
      .Field("flipY", &SpriteView::flipY)
      .Field("size", &SpriteView::size).Range(0, 1000)
      .Field("pivot", &SpriteView::pivot).Range(-1000, 1000);
  // Lifetime and duration must be above 0, whereas rate and maxParticles may be 0, which turns
  // that emission off.
  r.Add<Particles>("Particles")
      .Field("shape", &Particles::shape)
      .Field("takesBrickColor", &Particles::takesBrickColor)
      .Field("startColor", &Particles::startColor)
      .Field("endColor", &Particles::endColor)
      .Field("lifetime", &Particles::lifetime).Above(0, 600)
      .Field("speed", &Particles::speed).Range(-1000, 1000)
      .Field("speedSpread", &Particles::speedSpread)
      .Field("size", &Particles::size).Range(0, 100)
      .Field("endSize", &Particles::endSize).Range(0, 100)
      .Field("gravity", &Particles::gravity)
      .Field("rate", &Particles::rate).Range(0, 10000)
      .Field("bursts", &Particles::bursts)
      .Field("radius", &Particles::radius).Range(0, 1000)
      .Field("duration", &Particles::duration).Above(0, 3600)
      .Field("looping", &Particles::looping)
      .Field("playOnStart", &Particles::playOnStart)
      .Field("destroyWhenDone", &Particles::destroyWhenDone)
      .Field("maxParticles", &Particles::maxParticles).Range(0, 10000)
      .Field("order", &Particles::order)
      .Method("Play", &Particles::Play)
      .Method("Stop", &Particles::Stop);
  r.Add<Animator>("Animator")
      .Field("parameters", &Animator::parameters)
      .Field("states", &Animator::states)
      .Field("speed", &Animator::speed);
}

}  // namespace br
