/*
 * Draws an advertisement card over the game and handles the presses, keys and pad buttons that
 * dismiss or click it. One call registers the callbacks; those for drawing and input ask
 * AdsService whether the card is visible, so no state is kept here. They hold references, so the
 * ads service and the render system must outlive them.
 */
#include "app/ad_card.h"

#include <cmath>
#include <string>

#include "engine/input/input_system.h"
#include "engine/render/canvas.h"
#include "engine/render/render_system.h"
#include "engine/services/ads_service.h"
#include "engine/ui/ui_system.h"
#include "platform/ui.h"

namespace br {

namespace {

struct CardLayout {
  Rect card;
  Vec2 close;
  float closeRadius;
};

// Drawing and hit testing share this, so that they agree. With k = 1 and a 1920 by 1080 view the
// card spans (530, 280) to (1390, 800) and the close button is centred at (1320, 730).
CardLayout Layout(const RenderSystem& render) {
  Vec2 view = render.ViewSize();
  float k = UiScale();
  Vec2 size{860 * k, 520 * k};
  Vec2 centre = view * 0.5f;
  Rect card{centre - size * 0.5f, centre + size * 0.5f};
  return {card, {card.max.x - 70 * k, card.max.y - 70 * k}, 46 * k};
}

}  // namespace

void ShowAdCardsIn(AdsService& ads, RenderSystem& render, InputSystem& input) {
  render.AddOverlay([&ads, &render](Canvas& c) {
    const AdsService::Card& card = ads.CurrentCard();
    if (!card.visible) return;
    float k = UiScale();
    CardLayout l = Layout(render);
    Rect view{{0, 0}, render.ViewSize()};
    c.FillRoundRect(view, 0, {0.02f, 0.03f, 0.07f, 0.7f});
    c.FillRoundRect(l.card, 48 * k, {0.12f, 0.14f, 0.24f, 0.99f});
    c.StrokeRoundRect(l.card, 48 * k, 4 * k, UiTheme::kAccent);
    Rect title{{l.card.min.x, l.card.max.y - 230 * k}, {l.card.max.x, l.card.max.y - 110 * k}};
    c.Text(&card, "Advertisement", 72 * k, true, UiTheme::kText, title, TextAlign::Center, false);
    // Rounded up, so 4.2 seconds show as 5 and 0 appears only once no time is left.
    int seconds = static_cast<int>(std::ceil(card.secondsLeft));
    std::string line = "The game goes on in " + std::to_string(seconds) + " s";
    Rect sub{{l.card.min.x, l.card.min.y + 150 * k}, {l.card.max.x, l.card.min.y + 250 * k}};
    c.Text(&ads, line, 44 * k, false, {0.78f, 0.82f, 0.92f, 1}, sub, TextAlign::Center, false);
    c.FillCircle(l.close, l.closeRadius, {0.22f, 0.25f, 0.38f, 1});
    float a = l.closeRadius * 0.42f;
    // The × as two thin bars of dots: the canvas draws circles and rounded rectangles only.
    for (int i = -8; i <= 8; ++i) {
      // With k = 1, t runs from -19.32 to 19.32 in steps of about 2.4, less than a dot's radius of
      // 3.5, so the dots merge into bars.
      float t = static_cast<float>(i) / 8.f * a;
      c.FillCircle({l.close.x + t, l.close.y + t}, 3.5f * k, UiTheme::kText);
      c.FillCircle({l.close.x + t, l.close.y - t}, 3.5f * k, UiTheme::kText);
    }
  });
  // The card never lies over the game's own card: it waits for that card to close. While it is up
  // it has the presses and keys to itself.
  if (UiSystem* ui = UiSystem::Current()) {
    ads.HoldCardWhile([ui] { return ui->TopCard() != nullptr; });
    ui->SetCoveredWhile([&ads] { return ads.CurrentCard().visible; });
  }
  input.Subscribe([&ads, &render](const InputSample& sample) {
    if (!ads.CurrentCard().visible) return;
    if (auto* k = std::get_if<KeySample>(&sample)) {
      // Repeats are ignored, so a key held down since before the card appeared does not dismiss
      // it.
      if (k->down && !k->repeat &&
          (k->name == "escape" || k->name == "enter" || k->name == "numpadEnter" || k->name == "space"))
        ads.DismissCard();
      return;
    }
    if (auto* pad = std::get_if<PadSample>(&sample)) {
      if (pad->what == PadSample::What::Control && pad->value >= 0.5f &&
          (pad->control == "buttonSouth" || pad->control == "buttonEast"))
        ads.DismissCard();
      return;
    }
    auto* p = std::get_if<PointerSample>(&sample);
    if (!p) return;
    const PointerSample& s = *p;
    if (s.phase != TouchPhase::Began || !ads.CurrentCard().visible) return;
    CardLayout l = Layout(render);
    // The button lies inside the card, so it is tested first. With k = 1 its reach is 64.4, short
    // of the card's edges 70 away.
    if (Vec2::Distance(s.position, l.close) <= l.closeRadius * 1.4f) ads.DismissCard();
    else if (l.card.Contains(s.position)) ads.ClickCard();
  });
}

}  // namespace br
