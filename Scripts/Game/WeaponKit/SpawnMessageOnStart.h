// On an effect placed in a scene rather than handed out by the pool: sends
// the hand-out message once at start, after every wake of the object's
// components, so its behaviours reset as for a pooled use. Main thread only.
#pragma once

#include "Scripts/OrvixEngine/MonoBehaviour.h"

namespace Kelvandor::WeaponKit
{
struct SpawnMessageOnStart : OrvixEngine::MonoBehaviour
{
    void Start();
};
} // namespace Kelvandor::WeaponKit
