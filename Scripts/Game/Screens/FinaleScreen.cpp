/*
 * Times the end of a race: with a delay of 2 the screen appears after 2 s and the state switch is
 * requested at 3.5 s, both from one routine that the screen only creates.
 */
#include "Scripts/Game/Screens/FinaleScreen.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Race/GameFlow.h"
#include "Scripts/OrvixEngine/Object.h"
#include "Scripts/OrvixEngine/YieldInstructions.h"

namespace Kelvandor
{
bool FinaleRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    ORVIX_YIELD(ScriptNew<OrvixEngine::WaitForSeconds>(delay));
    // A screen destroyed meanwhile (the scene unloading) shows nothing.
    if (OrvixEngine::Object::op_Implicit(screen))
        screen->Show(1.0f);
    // This wait and the state switch do not depend on the screen, so the race still ends when the
    // screen was destroyed during the first wait.
    ORVIX_YIELD(ScriptNew<OrvixEngine::WaitForSeconds>(FinaleScreen::kEndDelaySeconds));
    // Without a live game flow there is nothing to switch, and the routine simply finishes.
    if (OrvixEngine::Object::op_Implicit(GameFlow::instance))
        GameFlow::instance->SwitchToState(FinaleScreen::kEndStateId);
    ORVIX_ITERATOR_END
}

System::Collections::IEnumerator* FinaleScreen::CreateFinaleRoutine(float delay)
{
    auto* routine = ScriptNew<FinaleRoutine>();
    routine->screen = this;
    routine->delay = delay;
    return ScriptAs<System::Collections::IEnumerator>(routine);
}

namespace
{
ORVIX_SCRIPT_CLASS(FinaleRoutine, kGameImage, kGameNamespace)
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(screen, delay);
    builder.Override<&FinaleRoutine::MoveNext_Impl>("MoveNext");
}

ORVIX_SCRIPT_CLASS(FinaleScreen, kGameImage, kGameNamespace)
{
    builder.Parent<ScreenBase>();
    ORVIX_METHODS(CreateFinaleRoutine);
}
} // namespace
} // namespace Kelvandor
