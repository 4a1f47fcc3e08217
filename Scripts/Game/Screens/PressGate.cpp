/*
 * Decides whether a menu press follows the previous one too closely.
 */
#include "Scripts/Game/Screens/PressGate.h"

#include "Scripts/Game/GameImage.h"

namespace Kelvandor
{
bool PressGate::Stamp(float now)
{
    blocked = !(now - lastPressTime > kMinimumGap) || locked;
    // A blocked press counts too: presses at 10.0, 10.4 and 10.8 s leave the last one blocked.
    lastPressTime = now;
    return blocked;
}

namespace
{
ORVIX_SCRIPT_CLASS(PressGate, kGameImage, kGameNamespace)
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract | kScriptTypeAttrSealed);
    ORVIX_STATIC_FIELDS(lastPressTime, blocked, locked);
    ORVIX_METHODS(Stamp);
}
} // namespace
} // namespace Kelvandor
