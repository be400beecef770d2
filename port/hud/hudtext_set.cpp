// The HUD text set's own calls: the big script texts.
#include "hud/hudtext.h"

namespace HudText {

void Hud::displayBustedWasted(const std::u16string&, int, uint32_t, bool, bool) {}

void ScriptTextQueue::update(bool) {}

}  // namespace HudText
