/*
 * Enters the menus' component types in the engine's registry under text names, so that data can
 * refer to a type and its members without C++ symbols. Each chain stands alone: it opens with Add
 * for one type, then binds names to member pointers, and a few end with constraints on where the
 * type may be used. No menu object is created or touched here.
 */
#include "menus/register.h"

#include "menus/level_set_chooser.h"
#include "menus/menu_options.h"
#include "menus/menu_script.h"
#include "menus/start_level_note.h"
#include "platform/schema.h"
#include "platform/ui.h"

namespace br {

// The compiler checks each member pointer but not the string beside it. Renaming a member breaks
// the build until its pointer follows, while a misspelt or stale string still compiles.
void RegisterMenus(Registry& r) {
  // Names such as startLevel and NewGame recur under MenuScript below; each chain binds its own
  // class's members, so a field added to one menu does not appear in the other.
  r.Add<MenuOptions>("MenuOptions")
      .Field("optionsPanel", &MenuOptions::optionsPanel)
      .Field("selectGame", &MenuOptions::selectGame)
      .Field("lvl", &MenuOptions::lvl)
      .Field("startLevel", &MenuOptions::startLevel)
      .Field("music", &MenuOptions::music)
      .Field("screenShake", &MenuOptions::screenShake)
      .Field("mouse", &MenuOptions::mouse)
      .Field("continueButton", &MenuOptions::continueButton)
      .Field("continueNote", &MenuOptions::continueNote)
      .Method("OpenOptions", &MenuOptions::OpenOptions)
      .Method("SaveOptions", &MenuOptions::SaveOptions)
      .Method("OnSliderChange", &MenuOptions::OnSliderChange)
      .Method("SelectGame", &MenuOptions::SelectGame)
      .Method("CloseSelectGame", &MenuOptions::CloseSelectGame)
      .Method("NewGame", &MenuOptions::NewGame)
      .Method("ContinueGame", &MenuOptions::ContinueGame)
      .Method("NewGameMulti", &MenuOptions::NewGameMulti)
      .Method("OpenEditor", &MenuOptions::OpenEditor)
      .Method("QuitGame", &MenuOptions::QuitGame);
  // Instance and onHSSaved stay out: the first is static, not a value of one object, and the
  // second gains its handlers in code through Subscribe.
  r.Add<MenuScript>("MenuScript")
      .Field("uiPanel", &MenuScript::uiPanel)
      .Field("optionsPanel", &MenuScript::optionsPanel)
      .Field("startAgain", &MenuScript::startAgain)
      .Field("intro", &MenuScript::intro)
      .Field("credits", &MenuScript::credits)
      .Field("highScoreName", &MenuScript::highScoreName)
      .Field("lvl", &MenuScript::lvl)
      .Field("startLevel", &MenuScript::startLevel)
      .Field("music", &MenuScript::music)
      .Field("screenShake", &MenuScript::screenShake)
      .Field("mouse", &MenuScript::mouse)
      .Field("instructions", &MenuScript::instructions)
      .Field("quitConfirm", &MenuScript::quitConfirm)
      .Field("hsNote", &MenuScript::hsNote)
      .Method("NewGame", &MenuScript::NewGame)
      .Method("Restart", &MenuScript::Restart)
      .Method("OpenMenu", &MenuScript::OpenMenu)
      .Method("Continue", &MenuScript::Continue)
      .Method("QuitGame", &MenuScript::QuitGame)
      .Method("ConfirmQuit", &MenuScript::ConfirmQuit)
      .Method("CancelQuit", &MenuScript::CancelQuit)
      .Method("BackToMenu", &MenuScript::BackToMenu)
      .Method("OpenOptions", &MenuScript::OpenOptions)
      .Method("SaveOptions", &MenuScript::SaveOptions)
      .Method("OnSliderChange", &MenuScript::OnSliderChange)
      .Method("OnMusicOptionChanged", &MenuScript::OnMusicOptionChanged)
      .Method("OpenCreditPanel", &MenuScript::OpenCreditPanel)
      .Method("CloseCreditPanel", &MenuScript::CloseCreditPanel)
      .Method("CloseIntroPanel", &MenuScript::CloseIntroPanel)
      .Method("SaveHS", &MenuScript::SaveHS);
  // Takes spells out the object rowTemplate expects: LevelSetRow and Button on it, with label
  // children Name and Detail. These strings repeat ChildNames::kRowName and kRowDetail, so a
  // rename has to change both places.
  r.Add<LevelSetChooser>("LevelSetChooser")
      .Field("panel", &LevelSetChooser::panel)
      .Field("rows", &LevelSetChooser::rows)
      .Field("rowTemplate", &LevelSetChooser::rowTemplate).Takes({"a level set row", {"LevelSetRow", "Button"}, {"Name:Label", "Detail:Label"}})
      .Field("chosenLabel", &LevelSetChooser::chosenLabel)
      .Field("importPath", &LevelSetChooser::importPath)
      .Field("importResult", &LevelSetChooser::importResult)
      .Field("chosenColor", &LevelSetChooser::chosenColor)
      .Field("rowColor", &LevelSetChooser::rowColor)
      .Field("brokenColor", &LevelSetChooser::brokenColor)
      .Method("Open", &LevelSetChooser::Open)
      .Method("Close", &LevelSetChooser::Close)
      .Method("Import", &LevelSetChooser::Import)
      .OnePerScene();
  // This name also appears in the Takes list above, and the two must stay equal.
  r.Add<LevelSetRow>("LevelSetRow").Method("Choose", &LevelSetRow::Choose);
  // Label is required because OnFrame looks for one through Get and returns without doing anything
  // when there is none.
  r.Add<StartLevelNote>("StartLevelNote")
      .Field("slider", &StartLevelNote::slider)
      .Field("text", &StartLevelNote::text)
      .Requires("Label");
  // The private waiting_ flag is left out, being state of the running scene that starts false.
  r.Add<HintManager>("HintManager")
      .Field("hintPanel", &HintManager::hintPanel)
      .Method("HideHints", &HintManager::HideHints);
}

}  // namespace br
