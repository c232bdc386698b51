#include "engine/audio/sound_tour.h"

#include <cstdio>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/log.h"

namespace br {

namespace {
struct Step {
  enum Kind { Post, Switch, State, Param } kind;
  const char* name;
  const char* value;  // switch or state value
  float number;       // parameter value
  float after;        // seconds to the next step
};

// In the order a player meets them: the play, the hazards, the clock, the end of a game, music.
const std::vector<Step>& Tour() {
  static const std::vector<Step> steps = {
      {Step::Switch, "Material", "Wall", 0, 0},          {Step::Post, "Ball_Collision", nullptr, 0, 0.6f},
      {Step::Switch, "Material", "Paddle", 0, 0},        {Step::Post, "Ball_Collision", nullptr, 0, 0.6f},
      {Step::Switch, "Material", "Brick", 0, 0},         {Step::Post, "Ball_Collision", nullptr, 0, 0.6f},
      {Step::Switch, "Material", "Propeller", 0, 0},     {Step::Post, "Ball_Collision", nullptr, 0, 0.6f},
      {Step::Switch, "Material", "Cogs", 0, 0},          {Step::Post, "Ball_Collision", nullptr, 0, 0.6f},
      {Step::State, "Ball_State", "Super", 0, 0},        {Step::Switch, "Material", "Wall", 0, 0},
      {Step::Post, "Ball_Collision", nullptr, 0, 0.6f},  {Step::Switch, "Material", "Brick", 0, 0},
      {Step::Post, "Ball_Collision", nullptr, 0, 0.6f},  {Step::State, "Ball_State", "Regular", 0, 0},
      {Step::Post, "Play_Explosion", nullptr, 0, 1.2f},  {Step::Post, "Play_Lose_Ball", nullptr, 0, 0.9f},
      {Step::Post, "Play_Gain_Bonus", nullptr, 0, 0.9f}, {Step::Post, "Collect_Item", nullptr, 0, 2.0f},
      {Step::Post, "Stop_Collect", nullptr, 0, 0.5f},    {Step::Param, "Motor_Speed", nullptr, 10, 0},
      {Step::Post, "Move_Paddle", nullptr, 0, 1.0f},     {Step::Param, "Motor_Speed", nullptr, 40, 1.0f},
      {Step::Param, "Motor_Speed", nullptr, 94, 1.0f},   {Step::Post, "Stop_Paddle", nullptr, 0, 0.5f},
      {Step::Param, "Motor_Speed", nullptr, 10, 0},      {Step::Post, "Fire_Gun", nullptr, 0, 0.25f},
      {Step::Post, "Fire_Gun", nullptr, 0, 0.25f},       {Step::Post, "Fire_Gun", nullptr, 0, 0.6f},
      {Step::Post, "Ball_Hit", nullptr, 0, 0.6f},        {Step::Post, "Play_Crusher", nullptr, 0, 2.5f},
      {Step::Post, "Stop_Crusher", nullptr, 0, 0.6f},    {Step::Post, "Play_Cat_Squeals", nullptr, 0, 1.2f},
      {Step::Post, "Try_Again", nullptr, 0, 1.0f},       {Step::Post, "Play_Squeak", nullptr, 0, 0.6f},
      {Step::Param, "Timer_Speed", nullptr, 1.5f, 0},    {Step::Post, "Play_Tock", nullptr, 0, 0.5f},
      {Step::Post, "Play_Tick", nullptr, 0, 0.5f},       {Step::Param, "Timer_Speed", nullptr, 0.5f, 0},
      {Step::Post, "Play_Tock", nullptr, 0, 0.5f},       {Step::Post, "Play_Tick", nullptr, 0, 0.5f},
      {Step::Param, "Timer_Speed", nullptr, 3.0f, 0},    {Step::Post, "Play_Tock", nullptr, 0, 0.5f},
      {Step::Post, "Play_Tick", nullptr, 0, 0.5f},       {Step::Param, "Timer_Speed", nullptr, 1.5f, 0},
      {Step::Post, "Game_Over", nullptr, 0, 4.0f},       {Step::Post, "Play_Themes", nullptr, 0, 9.0f},
      {Step::Post, "Stop_Themes", nullptr, 0, 1.0f},     {Step::State, "Game_State", "Mellow", 0, 0},
      {Step::Post, "Music_Start", nullptr, 0, 9.0f},     {Step::Post, "Music_Stop", nullptr, 0, 1.0f},
      {Step::Post, "Play_Credit", nullptr, 0, 8.0f},     {Step::Post, "Stop_Credit", nullptr, 0, 1.0f},
      {Step::Post, "Play_Themes", nullptr, 0, 0.5f},     {Step::Post, "Move_Paddle", nullptr, 0, 0.5f},
      {Step::Post, "Play_Crusher", nullptr, 0, 1.0f},    {Step::Post, "Stop_All", nullptr, 0, 1.0f},
  };
  return steps;
}
}  // namespace

void SoundTour::OnBegin() {
  StartRoutine(Run());
}

Routine SoundTour::Run() {
  co_await Wait(leadIn);
  for (const Step& s : Tour()) {
    char line[160];
    std::snprintf(line, sizeof line, "SoundTour: %7.3f s %s %s", Time::Now(), s.name,
                  s.value ? s.value : (s.kind == Step::Param ? std::to_string(s.number).c_str() : ""));
    Log(line);
    switch (s.kind) {
      case Step::Post:
        Audio::Post(s.name, &Object());
        break;
      case Step::Switch:
        Audio::SetSwitch(s.name, s.value, &Object());
        break;
      case Step::State:
        Audio::SetState(s.name, s.value);
        break;
      case Step::Param:
        Audio::SetParameter(s.name, s.number);
        break;
    }
    if (s.after > 0) co_await Wait(s.after);
  }
  Log("SoundTour: done");
  if (quitAtEnd) QuitGame();
}

}  // namespace br
