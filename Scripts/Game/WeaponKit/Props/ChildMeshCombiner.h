// Merges, at start, the static meshes below a scene prop into one mesh per
// material to cut its draw calls: every enabled mesh renderer's sub-meshes
// are grouped by material and combined in this object's space, and the
// sources' renderers are disabled. One material gives this object the mesh;
// several give it one new child per material. Main thread only.
#pragma once

#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include <cstdint>

namespace Kelvandor::WeaponKit
{
struct ChildMeshCombiner : OrvixEngine::MonoBehaviour
{
    // Kept as a setting; the merger always builds triangle lists.
    bool generateStrips;

    void Ctor() { generateStrips = true; }
    void Start();

    static System::String* CombinedObjectName() { return ORVIX_STR("Combined mesh"); }
};
} // namespace Kelvandor::WeaponKit
