/*
 * Reads the current local date-time after making sure that one hidden component, kept in
 * s_Instance, is alive, so callers can ask for the time without a set-up call.
 */
#include "Scripts/Game/Foundation/GameClock.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/OrvixEngine/GameObject.h"

namespace Kelvandor
{
System::DateTime GameClock::Now()
{
    Ensure();
    return System::DateTime::get_Now();
}

GameClock* GameClock::Ensure()
{
    // The test also fails for a destroyed component, so a dead clock is replaced, not returned.
    if (OrvixEngine::Object::op_Implicit(s_Instance))
        return s_Instance;
    auto* holder = ScriptNew<OrvixEngine::GameObject>(ORVIX_STR("GameClock"));
    holder->set_hideFlags(OrvixEngine::HideFlags::HideInHierarchy);
    OrvixEngine::Object::DontDestroyOnLoad(holder);
    s_Instance = ScriptNullCheck(holder->AddComponent<GameClock>());
    return s_Instance;
}

namespace
{
ORVIX_SCRIPT_CLASS(GameClock, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_STATIC_FIELDS(s_Instance);
    ORVIX_METHODS(Now, Ensure);
}
} // namespace
} // namespace Kelvandor
