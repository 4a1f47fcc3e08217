// Scene changes on a timer or a button: a list of delayed show, hide,
// destroy and reload actions run from the scene's start, a timer that
// destroys its own object, and a reload on the virtual "Reload" button.
// Main thread only.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include <cstdint>

namespace OrvixEngine
{
struct GameObject;
}

namespace Kelvandor
{
enum class ScheduledActionKind : std::int32_t
{
    Show = 0,
    Hide = 1,
    Destroy = 2,
    ReloadScene = 3,
};

struct ScheduledAction : System::Object
{
    OrvixEngine::GameObject* subject;
    ScheduledActionKind kind;
    float delaySeconds;

    void Ctor() {}
};

struct ScheduledActionSet : System::Object
{
    ScriptArray<ScheduledAction*>* items;

    void Ctor() {}
};

struct ScheduledActionList : OrvixEngine::MonoBehaviour
{
    ScheduledActionSet* schedule;

    void Ctor() { schedule = ScriptNew<ScheduledActionSet>(); }
    void Start() { ScheduleAll(); }
    // The delays all run from here, in parallel.
    void ScheduleAll();
    System::Collections::IEnumerator* ShowLater(ScheduledAction* entry);
    System::Collections::IEnumerator* HideLater(ScheduledAction* entry);
    System::Collections::IEnumerator* ReloadLater(ScheduledAction* entry);
};

// One delayed action of the list; it waits the delay its entry had when it
// started and then reads the entry's subject.
struct ScheduledActionRoutine : ScriptIterator
{
    ScheduledAction* entry;
    ScheduledActionKind kind;

    bool MoveNext_Impl();
};

struct SelfDestructTimer : OrvixEngine::MonoBehaviour
{
    float lifetimeSeconds;
    bool releaseChildren;

    void Ctor() { lifetimeSeconds = 1.0f; }
    void Start() { ArmTimer(); }
    void ArmTimer();
    void DestroySelf();
};

struct ButtonSceneReload : OrvixEngine::MonoBehaviour
{
    void Ctor() {}
    void Update() { PollButton(); }
    void PollButton();
};
} // namespace Kelvandor
