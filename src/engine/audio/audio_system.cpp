/*
 * Turns the game's audio calls into commands for a mixer and gets the mix to a sound device, a WAV
 * file or a capture buffer. Names are looked up in the sound bank; states, switches and parameters
 * are kept here, and an event's actions read the states and switches to choose their sounds. With
 * a device open, SDL's callback pulls the mix and leaves a copy for the file; without one,
 * AfterFrameEnd renders as many frames as the elapsed time calls for. CloseOutput ends both ways,
 * and must stop the callback before the file is closed.
 */
#include "engine/audio/audio_system.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/audio.h"
#include "platform/log.h"

namespace br {

// ---- WAV -------------------------------------------------------------------------------------

namespace {
// Appends the lowest bytes of v, least significant first, whatever the machine's own byte order:
// 0x1234 in 2 bytes becomes 34 12.
void PutLe(std::string& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}
}  // namespace

WavWriter::~WavWriter() {
  Close();
}

// Passes on the first failure only, once per opened file; Open clears the mark for the next file.
void WavWriter::Report() {
  if (reported_ || !out_.Failed()) return;
  reported_ = true;
  ReportOutputFailure(out_.Error());
}

// Finishes any file still open, then writes a 44-byte header whose two sizes, at offsets 4 and 40,
// are those of an empty file until Close patches them.
bool WavWriter::Open(const std::string& path) {
  Close();
  reported_ = false;
  frames_ = 0;
  if (!out_.Open(path)) {
    Report();
    return false;
  }
  // The sizes are filled in by Close.
  std::string h = "RIFF";
  PutLe(h, 36, 4);
  h += "WAVEfmt ";
  PutLe(h, 16, 4);
  PutLe(h, 1, 2);  // PCM
  PutLe(h, 2, 2);
  PutLe(h, audio::kSampleRate, 4);
  // Bytes per second: a frame is two channels of two bytes, so 4 bytes.
  PutLe(h, audio::kSampleRate * 4, 4);
  PutLe(h, 4, 2);
  PutLe(h, 16, 2);
  h += "data";
  PutLe(h, 0, 4);
  if (!out_.Write(h.data(), h.size())) Report();
  return true;
}

// Takes interleaved left and right samples, hence frames * 2 values. After a failure further
// blocks are dropped.
void WavWriter::Write(const float* x, size_t frames) {
  if (!out_.IsOpen() || out_.Failed()) return;
  std::vector<int16_t> pcm(frames * 2);
  // Clamping comes before scaling, since a mix above full level would not fit in 16 bits: 1.5 is
  // stored as 32767, 0.5 as 16384.
  for (size_t i = 0; i < frames * 2; ++i)
    pcm[i] = static_cast<int16_t>(std::lround(std::clamp(x[i], -1.f, 1.f) * 32767.f));
  if (!out_.Write(pcm.data(), pcm.size() * sizeof(int16_t))) Report();
  frames_ += frames;
}

void WavWriter::Close() {
  if (!out_.IsOpen()) return;
  // One second at 48 kHz is 192000 bytes of data, and the RIFF size is 36 more: the header without
  // its first 8 bytes.
  uint32_t data = static_cast<uint32_t>(frames_ * 4);
  std::string riff, size;
  PutLe(riff, 36 + data, 4);
  PutLe(size, data, 4);
  if (!out_.Failed()) out_.WriteAt(4, riff.data(), 4) && out_.WriteAt(40, size.data(), 4);
  out_.Commit();
  // Comes after Commit, so that a failure in that last step is reported too.
  Report();
}

// ---- The system ----------------------------------------------------------------------------------

AudioSystem::AudioSystem(Options options) : options_(std::move(options)) {
  // The bank comes first because the mixer and the tables below are built from it. Both worker
  // modes load with Samples::Later; they differ only in whether AfterFrameEnd waits.
  bank_ = audio::LoadSoundBank(options_.bankPath,
                               options_.samples == Options::Samples::AtLoad ? audio::Samples::Now : audio::Samples::Later);
  mixer_ = std::make_unique<audio::Mixer>(bank_);
  // -1 means that no value has been set in the group yet.
  states_.assign(bank_->states.size(), -1);
  for (auto& p : bank_->parameters) params_.push_back(p.initial);
  if (!options_.wavPath.empty()) wav_.Open(options_.wavPath);  // a failure is reported with the run's outputs
  // The sound device is opened once the first picture is up (see AfterFrameEnd): finding and
  // opening it can take longer than everything else a start does.
}

// Gets one attempt: the flag is set before anything can fail. After a failure device_ stays 0 and
// AfterFrameEnd goes on moving the mix without a device.
void AudioSystem::OpenDevice() {
  deviceTried_ = true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    Log(std::string("Audio: no sound device (") + SDL_GetError() + "), playing silently");
    return;
  }
  SDL_AudioSpec want{}, have{};
  want.freq = audio::kSampleRate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
#if defined(__EMSCRIPTEN__)
  // The browser calls the mix on the page's one thread, between frames: a buffer of a few frames'
  // length (43 ms) rides out a long one without a gap.
  want.samples = 2048;
#else
  want.samples = 512;
#endif
  want.callback = &AudioSystem::Callback;
  // The callback uses this object from now on, so the device must be closed before any member it
  // touches is destroyed.
  want.userdata = this;
  // No allowed changes: SDL converts to whatever the card wants, the mixer always sees 48 kHz.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!device_) {
    Log(std::string("Audio: could not open the sound device (") + SDL_GetError() + "), playing silently");
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  } else {
    // SDL opens a device paused; this starts the callbacks.
    SDL_PauseAudioDevice(device_, 0);
  }
}

AudioSystem::~AudioSystem() {
  CloseOutput();
}

// Runs once, from Quit or from the destructor, whichever is first; closed_ also stops
// AfterFrameEnd from mixing afterwards.
void AudioSystem::CloseOutput() {
  if (closed_) return;
  closed_ = true;
  // A worker still making the samples finishes before the program goes on to its end.
  if (bank_->fill) bank_->fill->Wait();
  if (device_) {
    // SDL does not return from this while the callback is running, so after it nothing more is
    // added to tee_ and the rest can be written out.
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    std::lock_guard lock(teeMutex_);
    wav_.Write(tee_.data(), tee_.size() / 2);
    tee_.clear();
  }
  if (wav_.IsOpen()) {
    // What a listener to the file would hear as clicks: the largest jump a sound made in the mix
    // by starting or ending.
    audio::Mixer::EdgeStep e = mixer_->LargestEdgeStep();
    char size[32];
    std::snprintf(size, sizeof size, "%.5f", e.size);
    std::string what = e.sound >= 0 ? " (\"" + bank_->sounds[e.sound].name + "\" at its " +
                                          (e.atStart ? "start" : "end") + ")"
                                    : std::string();
    Log("Audio: the largest step a sound made at its start or end: " + std::string(size) + what);
  }
  wav_.Close();
}

// SDL calls this when the device needs more sound, on a desktop from a thread of its own. The copy
// for the file goes into tee_ under the mutex, and AfterFrameEnd writes it out and empties it.
void AudioSystem::Callback(void* user, unsigned char* stream, int len) {
  auto* self = static_cast<AudioSystem*>(user);
  auto* out = reinterpret_cast<float*>(stream);
  // len is in bytes: 4096 bytes of stereo floats are 512 frames.
  size_t frames = static_cast<size_t>(len) / (2 * sizeof(float));
  self->mixer_->Render(out, frames);
  if (self->wav_.IsOpen()) {
    std::lock_guard lock(self->teeMutex_);
    self->tee_.insert(self->tee_.end(), out, out + frames * 2);
  }
}

// The kind is part of the key, so an event and a parameter of the same name are each logged once.
void AudioSystem::ReportUnknown(std::string_view kind, std::string_view name) {
  std::string key = std::string(kind) + ":" + std::string(name);
  if (!unknown_.insert(key).second) return;
  Log("Audio: unknown " + std::string(kind) + " \"" + std::string(name) + "\"");
}

// Expects a valid index into the bank's sounds; Post filters out negative ones. Music ignores the
// pan and stays centred.
void AudioSystem::PlaySound(int sound, uint64_t emitterId, float pan) {
  const audio::Sound& s = bank_->sounds[sound];
  audio::Command c;
  c.type = audio::Command::Type::Play;
  c.sound = sound;
  c.emitter = emitterId;
  c.value = s.bus == audio::Bus::Music ? 0.f : pan;
  if (s.pitchRandom > 0) {
    // A xorshift generator: its state must not be zero, or it would stay zero. The fixed seed
    // gives the same pitches in the same order on each run.
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 17;
    rng_ ^= rng_ << 5;
    // Maps 24 random bits to -1..1, so a pitchRandom of 0.05 gives a pitch from 0.95 to 1.05.
    float u = static_cast<float>(rng_ & 0xffffff) / static_cast<float>(0xffffff) * 2.f - 1.f;
    c.pitch = 1.f + u * s.pitchRandom;
  }
  mixer_->Push(c);
}

// Records the event, known or not, then carries out its actions in the bank's order. Choices that
// depend on a state or switch use the values of this moment.
void AudioSystem::Post(std::string_view event, SceneObject* emitter) {
  PostedEvent rec;
  rec.name = std::string(event);
  rec.emitterId = emitter ? emitter->Id() : 0;
  rec.emitterName = emitter ? emitter->Name() : std::string();
  rec.emitter = emitter;
  rec.gameTime = Time::Now();
  auto it = bank_->events.find(event);
  const bool known = it != bank_->events.end();
  rec.known = known;
  // Keeps the record bounded in a long run by dropping the older half at 20000 entries.
  if (posted_.size() >= 20000) posted_.erase(posted_.begin(), posted_.begin() + 10000);
  posted_.push_back(std::move(rec));
  if (!known) {
    ReportUnknown("event", event);
    return;
  }
  uint64_t id = emitter ? emitter->Id() : 0;
  // Placing the sound a little towards its emitter's side of the field helps reading the play.
  float pan = 0;
  // Full pan, 0.4 to either side, is reached at x = 2.8125; half that distance gives 0.2. Without
  // an emitter, or with a template, the sound stays centred.
  if (emitter && !emitter->IsTemplate()) pan = std::clamp(emitter->transform.Position().x / 2.8125f, -1.f, 1.f) * 0.4f;
  for (const audio::Action& a : it->second) {
    switch (a.type) {
      case audio::Action::Type::Play: {
        // A negative whenState means no condition. The break leaves only the switch, so the next
        // action still runs.
        if (a.whenState >= 0 && states_[a.whenState] != a.whenValue) break;
        const audio::Target& t = a.target;
        // The fallback when no case matches. With cases 0 to sound 5 and 1 to sound 7, value 1
        // plays 7 and value 2 plays this one.
        int sound = t.sound;
        if (t.kind != audio::Target::Kind::Sound) {
          int value = -1;
          if (t.kind == audio::Target::Kind::State) {
            value = states_[t.group];
          } else if (auto sw = switches_.find(id); sw != switches_.end()) {
            // Only the emitter's own switches count: one that has none does not fall back to the
            // global emitter's, stored under 0.
            value = sw->second[t.group];
          }
          for (auto [v, s] : t.cases)
            if (v == value) sound = s;
        }
        // A negative index means there is nothing to play for this value.
        if (sound >= 0) PlaySound(sound, id, pan);
        break;
      }
      case audio::Action::Type::Stop:
        for (int s : a.sounds) {
          audio::Command c;
          c.type = a.everywhere ? audio::Command::Type::Stop : audio::Command::Type::StopOnEmitter;
          c.sound = s;
          c.emitter = id;
          c.value = a.fade;
          mixer_->Push(c);
        }
        break;
      case audio::Action::Type::StopAll: {
        audio::Command c;
        c.type = audio::Command::Type::StopAll;
        c.value = a.fade;
        mixer_->Push(c);
        break;
      }
    }
  }
}

// The group and value are checked before the emitter's entry is made, so a misspelt name leaves no
// trace in the table.
void AudioSystem::SetSwitch(std::string_view group, std::string_view value, SceneObject* emitter) {
  int g = bank_->FindSwitch(group);
  if (g < 0) return ReportUnknown("switch group", group);
  int v = bank_->switches[g].Find(value);
  if (v < 0) return ReportUnknown("switch value", std::string(group) + "/" + std::string(value));
  auto& vals = switches_[emitter ? emitter->Id() : 0];
  // Sized for all groups at first use, which lets Post index it by any group without a check.
  if (vals.empty()) vals.assign(bank_->switches.size(), -1);
  vals[g] = v;
}

// Sends nothing to the mixer: a new state affects later posts, not sounds already playing.
void AudioSystem::SetState(std::string_view group, std::string_view value) {
  int g = bank_->FindState(group);
  if (g < 0) return ReportUnknown("state group", group);
  int v = bank_->states[g].Find(value);
  if (v < 0) return ReportUnknown("state value", std::string(group) + "/" + std::string(value));
  states_[g] = v;
}

void AudioSystem::SetParameter(std::string_view name, float value) {
  int p = bank_->FindParameter(name);
  if (p < 0) return ReportUnknown("parameter", name);
  // Infinity and NaN are ignored, so the stored value and the mixer's both stay at the last good
  // one.
  if (!std::isfinite(value)) return;
  params_[p] = value;
  audio::Command c;
  c.type = audio::Command::Type::SetParameter;
  c.param = p;
  c.value = value;
  mixer_->Push(c);
}

std::string AudioSystem::State(std::string_view group) const {
  int g = bank_->FindState(group);
  if (g < 0 || states_[g] < 0) return {};
  return bank_->states[g].values[states_[g]];
}

// An unknown group, an emitter without switches and a group never set on it all give the empty
// string, and nothing is logged.
std::string AudioSystem::Switch(std::string_view group, const SceneObject* emitter) const {
  int g = bank_->FindSwitch(group);
  auto it = switches_.find(emitter ? emitter->Id() : 0);
  if (g < 0 || it == switches_.end() || it->second[g] < 0) return {};
  return bank_->switches[g].values[it->second[g]];
}

float AudioSystem::Parameter(std::string_view name) const {
  int p = bank_->FindParameter(name);
  return p < 0 ? 0.f : params_[p];
}

void AudioSystem::StartCapture() {
  capturing_ = true;
  capture_.clear();
}

// Leaves an empty buffer behind and capturing_ on, so successive calls return adjoining pieces of
// the mix.
std::vector<float> AudioSystem::TakeCapture() {
  return std::exchange(capture_, {});
}

void AudioSystem::WaitForSamples() const {
  if (bank_->fill && bank_->fill->Wait() == audio::SampleFill::State::Failed) throw DataError(bank_->fill->Error());
}

// Runs each frame and does the work that must stay in step with the frame loop: waiting for
// samples, opening the device late, and then either saving the device's copy or rendering.
void AudioSystem::AfterFrameEnd(float) {
  if (closed_) return;
  if (!samplesWaited_ && options_.samples == Options::Samples::BeforeFirstMix && bank_->fill) bank_->fill->Wait();
  samplesWaited_ = true;
  if (!failureLogged_ && bank_->fill && bank_->fill->Get() == audio::SampleFill::State::Failed) {
    failureLogged_ = true;
    Log("Audio: " + bank_->fill->Error() + "; playing without sound");
  }
  // The first frame is drawn after this; the device opens in the next one. Until then the frame
  // loop moves the mix on, as it does without a device.
  if (options_.device && !deviceTried_ && framesBeforeDevice_++ >= 1) OpenDevice();
  // The callback does the mixing here; rendering as well would move the mixer on twice.
  if (device_) {
    if (wav_.IsOpen()) {
      std::lock_guard lock(teeMutex_);
      wav_.Write(tee_.data(), tee_.size() / 2);
      tee_.clear();
    }
    return;
  }
  // Headless: render exactly the real time this frame stood for, carrying the fraction over.
  owed_ += static_cast<double>(Engine::Current().UnscaledDelta()) * audio::kSampleRate;
  // At 144 frames a second each frame owes 333.33 audio frames: 333 are rendered and the rest is
  // carried, so the third renders about 334 and the total does not drift.
  auto frames = static_cast<size_t>(owed_);
  owed_ -= static_cast<double>(frames);
  if (frames == 0) return;
  // With no file and no capture nobody reads the samples, so the mixer only moves on in time.
  if (!wav_.IsOpen() && !capturing_) {
    mixer_->Advance(frames);
    return;
  }
  block_.resize(frames * 2);
  mixer_->Render(block_.data(), frames);
  if (wav_.IsOpen()) wav_.Write(block_.data(), frames);
  if (capturing_) capture_.insert(capture_.end(), block_.begin(), block_.end());
}

// Drops the object's switches, which would otherwise pile up as objects come and go, and tells the
// mixer that the emitter is gone.
void AudioSystem::ObjectDestroyed(SceneObject& obj) {
  switches_.erase(obj.Id());
  audio::Command c;
  c.type = audio::Command::Type::EmitterGone;
  c.emitter = obj.Id();
  mixer_->Push(c);
}

void AudioSystem::Quit() {
  CloseOutput();
}

// ---- The game's calls -------------------------------------------------------------------------------

namespace {
// Null without an engine or without an audio system in it; the Audio calls below then do nothing,
// so game code need not check.
AudioSystem* Current() {
  Engine* e = Engine::TryCurrent();
  return e ? e->System<AudioSystem>() : nullptr;
}
}  // namespace

void Audio::Post(std::string_view event, SceneObject* emitter) {
  if (auto* a = Current()) a->Post(event, emitter);
}
void Audio::SetSwitch(std::string_view group, std::string_view value, SceneObject* emitter) {
  if (auto* a = Current()) a->SetSwitch(group, value, emitter);
}
void Audio::SetState(std::string_view group, std::string_view value) {
  if (auto* a = Current()) a->SetState(group, value);
}
void Audio::SetParameter(std::string_view name, float value) {
  if (auto* a = Current()) a->SetParameter(name, value);
}

// An empty name stands for no event and is skipped, so it is not logged as unknown.
void AudioEvent::Post(SceneObject* emitter) const {
  if (!name.empty()) Audio::Post(name, emitter);
}

// Null clears the name, and anything else but a string is an error that names what was found.
void FieldTraits<AudioEvent>::Load(const DataNode& n, AudioEvent& v) {
  if (n.IsNull()) {
    v.name.clear();
    return;
  }
  if (!n.IsString()) throw DataError("expected an audio event name, found " + n.Dump());
  v.name = n.AsString();
  // A typo in scene data is reported when the scene loads, not first heard as silence in play;
  // it stays a log line, because a missing sound must never stop the game.
  if (auto* a = Current(); a && !v.name.empty() && !a->HasEvent(v.name)) a->ReportUnknown("event", v.name);
}

}  // namespace br
