// The advertising stand-in's card in a window: drawn over everything while an ad "shows", closed
// by its × (or by a press anywhere on it, which counts as a click on the ad).
#pragma once

namespace br {

class AdsService;
class RenderSystem;
class InputSystem;

/// Draws the card through the drawing system and answers presses on it from the input system.
void ShowAdCardsIn(AdsService& ads, RenderSystem& render, InputSystem& input);

}  // namespace br
