// Carries a width scale for the trails below a prop; `ScaleTrails` applies a
// factor to every active trail under a component. Nothing calls it yet.
// Main thread only.
#pragma once

#include "Scripts/OrvixEngine/MonoBehaviour.h"

namespace Kelvandor::WeaponKit
{
struct TrailWidthScale : OrvixEngine::MonoBehaviour
{
    float trailScale;
    bool applyScale;
    float lastScale;

    void Ctor()
    {
        trailScale = 1.0f;
        applyScale = true;
    }
    void Awake();
    // Multiplies the start and end widths of the trails of `root`'s object
    // and its active children by `factor`.
    static void ScaleTrails(OrvixEngine::Component* root, float factor);
};
} // namespace Kelvandor::WeaponKit
