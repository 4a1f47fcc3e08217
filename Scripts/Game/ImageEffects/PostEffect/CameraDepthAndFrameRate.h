// Ships with the post effect: makes its camera render depth, which the depth
// of field reads, and holds the target frame rate at 60.
#pragma once

#include "Scripts/OrvixEngine/MonoBehaviour.h"

namespace Kelvandor::ImageEffects
{
struct CameraDepthAndFrameRate : OrvixEngine::MonoBehaviour
{
    void OnEnable() { EnableCameraDepth(); }
    void Start() { HoldFrameRate(); }
    void Update() { HoldFrameRate(); }

    // Without a camera on the object this raises NullReferenceException.
    void EnableCameraDepth();
    // Sets 60 only when the target is another rate.
    static void HoldFrameRate();
};
} // namespace Kelvandor::ImageEffects
