#include "play/game_rules.h"

namespace br {

Ref<GameRules> GameRules::Instance;

}  // namespace br
