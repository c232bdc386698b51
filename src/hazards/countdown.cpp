#include "hazards/countdown.h"

#include <charconv>

namespace br {

std::optional<int> ParseWholeNumber(std::string_view text) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  int value = 0;
  auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (err != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace br

#include <cmath>

#include "platform/time.h"
#include "platform/ui.h"

namespace br {

void CountdownPulse::OnBegin() {
  label = Get<Label>();
  if (!label) return;
  baseSize = label->size;
  baseColor = label->color;
}

void CountdownPulse::OnFrame() {
  if (!label) return;
  std::optional<int> n = ParseWholeNumber(label->Text());
  if (!n || *n < 0 || *n > from) {
    label->size = baseSize;
    label->color = baseColor;
    return;
  }
  // A beat on each whole second of game time, fading over the second; in eight steps, so the
  // number is drawn again only a few times a beat.
  double t = Time::Now();
  float beat = static_cast<float>(1.0 - (t - std::floor(t)));
  beat = std::round(beat * beat * 8) / 8;
  label->size = baseSize * (1 + swell * beat);
  auto mix = [&](float a, float b) { return a + (b - a) * beat; };
  label->color = {mix(baseColor.r, alarm.r), mix(baseColor.g, alarm.g), mix(baseColor.b, alarm.b), baseColor.a};
}

}  // namespace br
