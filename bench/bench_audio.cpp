// Mixing cost: 32 voices playing at once (three music loops, the crusher, falling bonuses and
// motors at a bent pitch), rendered into one 10 ms buffer of 48 kHz stereo, limiter included.
#include <benchmark/benchmark.h>

#include "app/runner.h"
#include "engine/audio/bank.h"
#include "engine/audio/mixer.h"

namespace {

using namespace br::audio;

void BM_Mix32VoicesOne10msBuffer(benchmark::State& state) {
  auto bank = LoadSoundBank(br::FindDataRoot() + "/assets/audio/soundbank.json");
  Mixer mixer(bank);
  auto play = [&](const char* sound, uint64_t emitter, float pan) {
    Command c;
    c.type = Command::Type::Play;
    c.sound = bank->FindSound(sound);
    c.emitter = emitter;
    c.value = pan;
    mixer.Push(c);
  };
  play("music_theme", 1, 0);
  play("music_opening_mellow", 1, 0);
  play("music_credits", 1, 0);
  play("crusher", 2, 0.2f);
  uint64_t e = 10;
  // The bank lets three bonus twinkles play at once; every paddle may run its own motor.
  for (int i = 0; i < 3; ++i) play("collect_item", e++, 0.3f - 0.3f * i);
  for (int i = 0; i < 25; ++i) play("motor", e++, -0.6f + 0.05f * i);
  Command speed;
  speed.type = Command::Type::SetParameter;
  speed.param = bank->FindParameter("Motor_Speed");
  speed.value = 47;  // a pitch between the ends, so every motor is resampled
  mixer.Push(speed);

  constexpr size_t kFrames = kSampleRate / 100;
  std::vector<float> out(kFrames * 2);
  mixer.Render(out.data(), kFrames);
  if (mixer.PlayingVoices() != 32) state.SkipWithError("expected 32 playing voices");
  for (auto _ : state) {
    mixer.Render(out.data(), kFrames);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["voices"] = mixer.PlayingVoices();
}
BENCHMARK(BM_Mix32VoicesOne10msBuffer)->Unit(benchmark::kMicrosecond);

}  // namespace
