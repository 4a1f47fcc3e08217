// Sets the render queue of its renderer's shared material at start (so
// every renderer of that material draws in that queue). Engine messages on
// the main thread.
#pragma once

#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include <cstdint>

namespace Kelvandor
{
struct RenderQueueSetter : OrvixEngine::MonoBehaviour
{
    std::int32_t renderQueue;

    void Ctor() { renderQueue = 0; }

    void Start() { Apply(); }
    // The behaviour's second message, empty as it always was.
    void Awake() {}

    // Nothing without a renderer or a shared material.
    void Apply();
};
} // namespace Kelvandor
