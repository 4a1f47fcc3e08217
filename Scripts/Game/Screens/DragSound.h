// A looping sound while a dragged value (a slider's) keeps changing: steps
// of 0.04 or more keep the game audio's effect loop playing, smaller ones
// stop it, and it stops 0.2 s after the drag ends. Main thread only.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

namespace OrvixEngine::UI
{
struct PointerEventInfo;
}

namespace Kelvandor
{
// Waits 0.2 s of game time, then stops the effect loop.
struct DragSoundStopRoutine : ScriptIterator
{
    bool MoveNext_Impl();
};

struct DragSound : OrvixEngine::MonoBehaviour
{
    static constexpr float kStillStep = 0.04f;
    static constexpr float kStopDelay = 0.2f;

    float lastValue;

    void OnValueChanged(float value);
    void OnDragEnd();
    // The drag end as the event system tells it.
    void OnDragEnded(OrvixEngine::UI::PointerEventInfo* eventInfo);
};
} // namespace Kelvandor
