// The data of "OnAnimatorMoveBuiltin" (parameter kind 100006): the motion an
// Animator with root motion hands its GameObject's components each update.
// A receiver that applies it (a body, a character controller) sets handled;
// when none does, the Animator moves the Transform itself. Lives on the
// sender's stack for the delivery. Main thread.
#pragma once

#include "Runtime/Base/Math/Quaternionf.h"
#include "Runtime/Base/Math/Vector3f.h"

#include <cstdint>

struct RootMotionRecord
{
    // World-space position change of this update.
    Vector3f deltaPosition;
    // The new world rotation; identity when the Animator has no root motion.
    Quaternionf targetRotation;
    // How much of the world's gravity the receiver keeps (0..1).
    float gravityWeight;
    // 0 from the Animator; a receiver that applied the motion sets it.
    std::uint8_t handled;
};
