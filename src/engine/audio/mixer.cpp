#include "engine/audio/mixer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/audio/synth.h"

namespace br::audio {

Mixer::Mixer(std::shared_ptr<const SoundBank> bank)
    : bank_(std::move(bank)), voices_(kMaxVoices + kFadingVoices) {
  for (auto& p : bank_->parameters) params_.push_back(p.initial);
  pending_.reserve(256);
  work_.reserve(256);
}

void Mixer::Push(const Command& c) {
  std::lock_guard lock(mutex_);
  pending_.push_back(c);
}

void Mixer::StopVoice(Voice& v, float fadeSeconds) {
  if (!v.alive) return;
  float step = 1.f / std::max(1.f, std::max(fadeSeconds, kMinRelease) * kSampleRate);
  v.fadeStep = std::max(v.fadeStep, step);
}

namespace {
// The sound between two of its samples, from the four around (a cubic through them, Hermite's):
// played faster or slower, its images of itself come out some 40 dB lower than a straight line's
// between the two, whose images a raised pitch folds back into the band as hiss. Past the ends a
// one-shot is silent and a loop goes round.
float Interpolate(const float* data, size_t len, bool loop, size_t i, float t) {
  float xm1, x0 = data[i], x1, x2;
  if (i >= 1 && i + 2 < len) {
    xm1 = data[i - 1];
    x1 = data[i + 1];
    x2 = data[i + 2];
  } else {
    auto at = [&](size_t j) { return j < len ? data[j] : loop ? data[j % len] : 0.f; };
    xm1 = i >= 1 ? data[i - 1] : loop ? data[len - 1] : 0.f;
    x1 = at(i + 1);
    x2 = at(i + 2);
  }
  float c1 = 0.5f * (x1 - xm1);
  float c2 = xm1 - 2.5f * x0 + 2.f * x1 - 0.5f * x2;
  float c3 = 0.5f * (x2 - xm1) + 1.5f * (x0 - x1);
  return ((c3 * t + c2) * t + c1) * t + x0;
}
}  // namespace

void Mixer::NoteEdge(const Voice& v, float size, bool atStart) {
  size = std::abs(size);
  std::lock_guard lock(edgeMutex_);
  if (size > edge_.size) edge_ = {size, v.sound, atStart};
}

Mixer::EdgeStep Mixer::LargestEdgeStep() const {
  std::lock_guard lock(edgeMutex_);
  return edge_;
}

Mixer::Voice* Mixer::FreeVoice() {
  int sounding = 0;
  Voice* oldest = nullptr;
  for (auto& v : voices_) {
    if (!v.alive || v.fadeStep > 0) continue;
    ++sounding;
    const Sound& s = bank_->sounds[v.sound];
    if (s.loop || s.bus == Bus::Music) continue;
    if (!oldest || v.order < oldest->order) oldest = &v;
  }
  // Full: the oldest one-shot effect makes room, fading out beside the new voice; music and loops
  // are never stolen.
  if (sounding >= kMaxVoices) {
    if (!oldest) return nullptr;
    StopVoice(*oldest, kMinRelease);
  }
  for (auto& v : voices_)
    if (!v.alive) return &v;
  // Every slot taken, the fading ones too: the quietest of those gives way at once.
  Voice* quietest = nullptr;
  for (auto& v : voices_)
    if (v.fadeStep > 0 && (!quietest || v.fade < quietest->fade)) quietest = &v;
  return quietest;
}

void Mixer::Apply(const Command& c) {
  switch (c.type) {
    case Command::Type::Play: {
      const Sound& s = bank_->sounds[c.sound];
      int everywhere = 0, onEmitter = 0;
      Voice* oldest = nullptr;
      Voice* oldestHere = nullptr;
      for (auto& v : voices_) {
        if (!v.alive || v.sound != c.sound || v.fadeStep > 0) continue;
        ++everywhere;
        if (!oldest || v.order < oldest->order) oldest = &v;
        if (v.emitter == c.emitter) {
          ++onEmitter;
          if (!oldestHere || v.order < oldestHere->order) oldestHere = &v;
        }
      }
      // A loop that is already running keeps running (a second "Play_Themes" is not a second
      // theme); a one-shot over its limit replaces its oldest copy.
      if (s.limitPerEmitter > 0 && onEmitter >= s.limitPerEmitter) {
        if (s.loop) return;
        StopVoice(*oldestHere, 0.005f);
      } else if (s.limit > 0 && everywhere >= s.limit) {
        if (s.loop) return;
        StopVoice(*oldest, 0.005f);
      }
      Voice* v = FreeVoice();
      if (!v) return;
      // A voice taken while it still sounds ends at its last sample.
      if (v->alive && v->started) NoteEdge(*v, v->lastOut, false);
      *v = Voice{};
      v->alive = true;
      v->sound = c.sound;
      v->emitter = c.emitter;
      v->order = ++order_;
      v->pitch = c.pitch;
      // A loop starts at its loop point, in the middle of its sound: it comes in over an attack.
      if (s.loop) {
        v->rise = 0;
        v->riseStep = 1.f / (kMinAttack * kSampleRate);
      }
      float pan = std::clamp(c.value, -1.f, 1.f);
      float angle = (pan + 1.f) * static_cast<float>(std::numbers::pi) / 4.f;
      v->gainL = std::cos(angle) * std::numbers::sqrt2_v<float>;
      v->gainR = std::sin(angle) * std::numbers::sqrt2_v<float>;
      break;
    }
    case Command::Type::Stop:
      for (auto& v : voices_)
        if (v.alive && v.sound == c.sound) StopVoice(v, c.value);
      break;
    case Command::Type::StopOnEmitter:
      for (auto& v : voices_)
        if (v.alive && v.sound == c.sound && v.emitter == c.emitter) StopVoice(v, c.value);
      break;
    case Command::Type::StopAll:
      for (auto& v : voices_) StopVoice(v, c.value);
      break;
    case Command::Type::SetParameter:
      if (c.param >= 0 && c.param < static_cast<int>(params_.size())) params_[c.param] = c.value;
      break;
    case Command::Type::EmitterGone:
      for (auto& v : voices_)
        if (v.alive && v.emitter == c.emitter && bank_->sounds[v.sound].loop) StopVoice(v, 0.03f);
      break;
  }
}

float Mixer::Rate(const Voice& v, const Sound& s) const {
  float rate = v.pitch;
  // The curve's multiplier is kept at 0.05 or more, so a curve that reaches zero cannot freeze a
  // voice in place.
  if (s.pitch.param >= 0) rate *= std::max(0.05f, s.pitch.curve.Eval(params_[s.pitch.param]));
  return rate;
}

float Mixer::TargetLevel(const Sound& s) const {
  float target = s.gain * (s.bus == Bus::Music ? kMusicGain : kEffectsGain);
  if (s.volume.param >= 0) target *= std::max(0.f, s.volume.curve.Eval(params_[s.volume.param]));
  return target;
}

bool Mixer::TakeCommands(size_t frames) {
  {
    // Only a swap under the lock: the main loop never waits on mixing.
    std::lock_guard lock(mutex_);
    // The two vectors trade buffers, so their capacity is reused. `work_` must be empty here, or
    // old commands would go back into `pending_` and be applied twice; both ways out below clear
    // it.
    work_.swap(pending_);
  }
  if (!samplesIn_) {
    const SampleFill::State state = bank_->fill ? bank_->fill->Get() : SampleFill::State::Ready;
    if (state != SampleFill::State::Ready) {
      // Failed: the bank stays silent (the audio system says why). Pending: the commands wait,
      // and so does the music, rather than being heard on the beat of none of it.
      constexpr size_t kMostHeld = 4096;
      if (state == SampleFill::State::Failed) {
        held_.clear();
      } else {
        // Each command is stamped with the frames passed before this call, from which its age is
        // worked out later.
        for (const Command& c : work_)
          if (held_.size() < kMostHeld) held_.emplace_back(c, waited_);
      }
      work_.clear();
      waited_ += frames;
      return false;
    }
    samplesIn_ = true;
    const auto late = static_cast<uint64_t>(kLateSeconds * kSampleRate);
    // Held commands go before this call's `work_`, keeping the order of posting. The limit is 9600
    // frames: a one-shot stamped 480 is dropped if the samples come at 10560. Stops and parameter
    // changes are applied at any age, so the state ends up right.
    for (const auto& [c, at] : held_) {
      if (c.type == Command::Type::Play && waited_ - at > late) {
        const Sound& s = bank_->sounds[c.sound];
        if (!s.loop && s.bus != Bus::Music) continue;
      }
      Apply(c);
    }
    held_ = {};
  }
  for (const Command& c : work_) Apply(c);
  work_.clear();
  return true;
}

void Mixer::Advance(size_t frames) {
  if (!TakeCommands(frames)) {
    playing_.store(0, std::memory_order_relaxed);
    return;
  }
  // The voices move on exactly as Render would move them, without making their samples.
  int playing = 0;
  const double n = static_cast<double>(frames);
  for (auto& v : voices_) {
    if (!v.alive) continue;
    const Sound& s = bank_->sounds[v.sound];
    double rate = Rate(v, s);
    v.level = TargetLevel(s);
    const double len = static_cast<double>(s.samples.size());
    bool ended = false;
    if (v.fadeStep > 0) {
      v.fade -= v.fadeStep * static_cast<float>(n);
      ended = v.fade <= 0;
    }
    v.rise = std::min(1.f, v.rise + v.riseStep * static_cast<float>(n));
    v.pos += rate * n;
    if (v.pos >= len) {
      if (s.loop) v.pos = std::fmod(v.pos, len);
      else ended = true;
    }
    if (ended) v.alive = false;
    else ++playing;
  }
  playing_.store(playing, std::memory_order_relaxed);
}

void Mixer::Render(float* out, size_t frames) {
  std::fill(out, out + frames * 2, 0.f);
  if (!TakeCommands(frames)) {
    playing_.store(0, std::memory_order_relaxed);
    return;
  }

  int playing = 0;
  for (auto& v : voices_) {
    if (!v.alive) continue;
    const Sound& s = bank_->sounds[v.sound];
    float rate = Rate(v, s);
    float target = TargetLevel(s);
    float level = v.level < 0 ? target : v.level;
    // Volume moves in a straight line across the buffer, so parameter changes never click.
    float levelStep = (target - level) / static_cast<float>(frames);
    const float* data = s.samples.data();
    const size_t len = s.samples.size();
    const double dlen = static_cast<double>(len);
    double pos = v.pos;
    float fade = v.fade;
    bool ended = false;
    float louder = std::max(v.gainL, v.gainR);
    float last = v.lastOut;
    for (size_t i = 0; i < frames; ++i) {
      size_t i0 = static_cast<size_t>(pos);
      float frac = static_cast<float>(pos - static_cast<double>(i0));
      float x = Interpolate(data, len, s.loop, i0, frac);
      level += levelStep;
      if (v.rise < 1) {
        x *= v.rise;
        v.rise = std::min(1.f, v.rise + v.riseStep);
      }
      if (v.fadeStep > 0) {
        fade -= v.fadeStep;
        if (fade <= 0) {
          ended = true;
          break;
        }
      }
      float g = x * level * fade;
      out[2 * i] += g * v.gainL;
      out[2 * i + 1] += g * v.gainR;
      last = g * louder;
      if (!v.started) {
        v.started = true;
        NoteEdge(v, last, true);
      }
      pos += rate;
      if (pos >= dlen) {
        if (!s.loop) {
          ended = true;
          break;
        }
        pos = std::fmod(pos, dlen);
      }
    }
    v.pos = pos;
    v.fade = fade;
    v.level = target;
    v.lastOut = last;
    if (ended && v.started) NoteEdge(v, last, false);
    if (ended)
      v.alive = false;
    else
      ++playing;
  }

  // Master bus: a peak limiter (instant attack, 120 ms release) holds the sum under -1.5 dBFS,
  // and a soft knee catches what slips past it, so nothing ever reaches full scale.
  constexpr float kThreshold = 0.84f;
  const float release = std::exp(-1.f / (0.12f * kSampleRate));
  uint64_t limited = 0;
  for (size_t i = 0; i < frames; ++i) {
    float& l = out[2 * i];
    float& r = out[2 * i + 1];
    float peak = std::max(std::abs(l), std::abs(r));
    limiterEnv_ = peak > limiterEnv_ ? peak : limiterEnv_ * release + peak * (1 - release);
    if (limiterEnv_ > kThreshold) {
      float g = kThreshold / limiterEnv_;
      l *= g;
      r *= g;
      ++limited;
    }
    for (float* x : {&l, &r}) {
      float a = std::abs(*x);
      if (a > 0.9f) *x = std::copysign(0.9f + 0.09f * std::tanh((a - 0.9f) / 0.09f), *x);
    }
  }
  playing_.store(playing, std::memory_order_relaxed);
  if (limited) limited_.fetch_add(limited, std::memory_order_relaxed);
}

}  // namespace br::audio
