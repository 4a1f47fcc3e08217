// Performs one configured action on a subject object when something enters
// its trigger or another script fires it, after a countdown. Main thread
// only.
#pragma once

#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include <cstdint>

namespace OrvixEngine
{
struct Collider;
struct GameObject;
} // namespace OrvixEngine

namespace Kelvandor
{
enum class TriggerAction : std::int32_t
{
    Relay = 0,
    Swap = 1,
    Show = 2,
    Enable = 3,
    Animate = 4,
    Hide = 5,
};

struct TriggerActionRelay : OrvixEngine::MonoBehaviour
{
    TriggerAction action;
    OrvixEngine::Object* subject;
    OrvixEngine::GameObject* replacement;
    std::int32_t triggersLeft;
    bool repeatEveryTime;

    void Ctor()
    {
        action = TriggerAction::Show;
        triggersLeft = 1;
    }
    void FireTrigger();
    void OnTriggerEnter(OrvixEngine::Collider*) { FireTrigger(); }
};
} // namespace Kelvandor
