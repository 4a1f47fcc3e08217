// The developer panel of the scene; only the members the race controller
// touches so far. Main thread.
#pragma once

#include "Scripts/OrvixEngine/MonoBehaviour.h"

namespace OrvixEngine
{
struct GameObject;
}

namespace Kelvandor
{
struct DebugPanel : OrvixEngine::MonoBehaviour
{
    static inline DebugPanel* instance;

    // Shown while the race controller's showDebugText is on.
    OrvixEngine::GameObject* firstPanel;
    // Every completed race counts as flawless; the race reset clears it.
    bool forceFlawlessRun;
};
} // namespace Kelvandor
