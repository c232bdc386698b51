// Particle systems: bursts of short-lived dots, advanced by the drawing system every frame.
#include <algorithm>
#include <cmath>

#include "platform/random.h"
#include "platform/render.h"

namespace br {

namespace {
// Particles draw from their own generator so that what is drawn never shifts the game's random
// sequence (a seeded run plays the same with or without a screen).
Rng& ParticleRng() {
  static Rng rng(0x9a7c1e5u);
  return rng;
}
}  // namespace

void FieldTraits<ParticleBurst>::Load(const DataNode& n, ParticleBurst& v) {
  if (!n.IsObject()) throw DataError("a burst is {time, count, cycles, interval, probability}, not " + n.Dump());
  for (const std::string& k : n.Keys()) {
    if (k == "time")
      v.time = static_cast<float>(n[k].AsNumber());
    else if (k == "count")
      v.count = n[k].AsInt();
    else if (k == "cycles")
      v.cycles = n[k].AsInt();
    else if (k == "interval")
      v.interval = static_cast<float>(n[k].AsNumber());
    else if (k == "probability")
      v.probability = static_cast<float>(n[k].AsNumber());
    else
      throw DataError("unknown burst field \"" + k + "\"");
  }
}

void Particles::OnBegin() {
  if (playOnStart) Play();
}

void Particles::Play() {
  emitting_ = true;
  played_ = true;
  cycleTime_ = 0;
  rateCarry_ = 0;
  burstsFired_.assign(bursts.size(), 0);
  // A burst at time 0 goes out with the first frame.
  firstStep_ = true;
}

void Particles::Stop() {
  emitting_ = false;
}

void Particles::Emit(int n) {
  Rng& rng = ParticleRng();
  Vec2 origin = transform().Position();
  for (int i = 0; i < n && static_cast<int>(live_.size()) < maxParticles; ++i) {
    float a = rng.Range(0.f, 6.2831853f);
    Vec2 dir{std::cos(a), std::sin(a)};
    float r = radius * std::sqrt(rng.Value());
    float sp = speed * rng.Range(1 - Clamp(speedSpread, 0, 1), 1.f);
    live_.push_back({origin + dir * r, dir * sp, 0, lifetime, rng.Range(0.f, 360.f), rng.Range(-720.f, 720.f)});
  }
  played_ = true;
}

void Particles::Amplify(float factor) {
  for (ParticleBurst& b : bursts) b.count = static_cast<int>(std::lround(b.count * factor));
  speed *= factor;
  size *= std::sqrt(factor);
  radius *= factor;
}

void Particles::Advance(float dt) {
  for (auto& p : live_) {
    p.age += dt;
    p.vel.y += -9.81f * gravity * dt;
    p.pos += p.vel * dt;
  }
  std::erase_if(live_, [](const Particle& p) { return p.age >= p.life; });

  if (emitting_) {
    // The burst list may be replaced while playing; new entries start unfired in this cycle.
    if (burstsFired_.size() != bursts.size()) burstsFired_.resize(bursts.size(), 0);
    float cycle = std::max(duration, 1e-3f);
    float from = firstStep_ ? -1.f : cycleTime_;
    firstStep_ = false;
    float to = cycleTime_ + dt;
    rateCarry_ += rate * dt;
    int n = static_cast<int>(rateCarry_);
    rateCarry_ -= n;
    Emit(n);
    auto fireBursts = [&](float lo, float hi) {
      for (size_t i = 0; i < bursts.size(); ++i) {
        const ParticleBurst& b = bursts[i];
        while (burstsFired_[i] < std::max(1, b.cycles)) {
          float t = b.time + burstsFired_[i] * b.interval;
          if (t > hi || t >= cycle) break;
          if (t > lo || (lo < 0 && t >= 0)) {
            if (b.probability >= 1 || ParticleRng().Value() < b.probability) Emit(b.count);
          }
          ++burstsFired_[i];
        }
      }
    };
    fireBursts(from, to);
    while (to >= cycle) {
      if (!looping) {
        emitting_ = false;
        break;
      }
      to -= cycle;
      burstsFired_.assign(bursts.size(), 0);
      fireBursts(-1.f, to);
    }
    cycleTime_ = to;
  }
  if (destroyWhenDone && played_ && !IsAlive() && !Object().IsDestroying()) Destroy(&Object());
}

}  // namespace br
