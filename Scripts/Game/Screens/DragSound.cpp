/*
 * Turns the steps between successive values into start and stop calls on the shared game audio's
 * effect loop, with a coroutine that makes the last stop once a drag is over.
 */
#include "Scripts/Game/Screens/DragSound.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Race/GameAudio.h"
#include "Scripts/OrvixEngine.UI/EventSystem/PointerEventInfo.h"
#include "Scripts/OrvixEngine.UI/Events/EventReceivers.h"
#include "Scripts/OrvixEngine/YieldInstructions.h"

#include <cmath>

namespace Kelvandor
{
namespace
{
// A scene without the game audio plays no sounds.
void SetEffectLoop(bool playing)
{
    GameAudio* audio = GameAudio::instance;
    if (!OrvixEngine::Object::op_Implicit(audio))
        return;
    if (playing)
        audio->StartEffectLoop();
    else
        audio->StopEffectLoop();
}
} // namespace

bool DragSoundStopRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    ORVIX_YIELD(ScriptNew<OrvixEngine::WaitForSeconds>(DragSound::kStopDelay));
    SetEffectLoop(false);
    ORVIX_ITERATOR_END
}

void DragSound::OnValueChanged(float value)
{
    // The step is measured from the previous call, so slow movement never adds up: 0.50 to 0.53
    // stops the loop and 0.53 to 0.56 stops it again, while 0.50 to 0.55 plays it.
    SetEffectLoop(!(std::fabs(lastValue - value) < kStillStep));
    lastValue = value;
}

void DragSound::OnDragEnd()
{
    // Dropping a stop still waiting from an earlier drag end makes the delay count from the latest
    // one.
    StopAllCoroutines();
    StartCoroutine(ScriptAs<System::Collections::IEnumerator>(ScriptNew<DragSoundStopRoutine>()));
}

void DragSound::OnDragEnded(OrvixEngine::UI::PointerEventInfo*)
{
    OnDragEnd();
}

namespace
{
ORVIX_SCRIPT_CLASS(DragSoundStopRoutine, kGameImage, kGameNamespace)
{
    builder.Parent<ScriptIterator>();
    builder.Override<&DragSoundStopRoutine::MoveNext_Impl>("MoveNext");
}

ORVIX_SCRIPT_CLASS(DragSound, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Interface<OrvixEngine::UI::IDragEndedReceiver>();
    ORVIX_FIELDS(lastValue);
    ORVIX_METHODS(OnValueChanged, OnDragEnd, OnDragEnded);
}
} // namespace
} // namespace Kelvandor
