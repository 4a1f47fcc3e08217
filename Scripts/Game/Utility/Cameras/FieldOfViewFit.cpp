/*
 * Turns the target's size and distance into a field of view and eases the camera toward it. Start
 * and SetTarget store the size, and TrackTarget combines it with the current distance on each
 * call. The zoom speed is kept between calls so that the easing stays continuous.
 */
#include "Scripts/Game/Utility/Cameras/FieldOfViewFit.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/OrvixEngine/Bounds.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/ParticleSystem.h"
#include "Scripts/OrvixEngine/Renderer.h"
#include "Scripts/OrvixEngine/Transform.h"

namespace Kelvandor
{
using OrvixEngine::Mathf;
using OrvixEngine::Vector3;

namespace
{
constexpr float kFitDegreesPerRadian = 57.29578f;

// Particles, trails and lines can spread far beyond the object itself, and counting them would
// widen the view around the effect instead of the target.
bool IsLeftOutOfTheSize(OrvixEngine::Renderer* renderer)
{
    const ScriptClass* klass = renderer->GetClass();
    return klass == ScriptClassOf<OrvixEngine::ParticleSystemRenderer>() ||
           klass == ScriptClassOf<OrvixEngine::TrailRenderer>() ||
           klass == ScriptClassOf<OrvixEngine::LineRenderer>();
}
} // namespace

void FieldOfViewFit::Ctor()
{
    TargetCameraBase::Ctor();
    fovSmoothTime = 1.0f;
    zoomFactor = 2.0f;
}

void FieldOfViewFit::Start_Impl()
{
    TargetCameraBase::Start_Impl();
    // Runs after the base's start so that it measures the target in place by then. A null target
    // raises in the measurement.
    targetSize = LargestBoundsExtent(trackedTarget, false);
    fitCamera = GetComponentInChildren<OrvixEngine::Camera>();
}

// Stores and measures together, so the size always belongs to the current target.
void FieldOfViewFit::SetTarget_Impl(OrvixEngine::Transform* target)
{
    trackedTarget = target;
    targetSize = LargestBoundsExtent(target, false);
}

float FieldOfViewFit::LargestBoundsExtent(OrvixEngine::Transform* target, bool)
{
    ScriptArray<OrvixEngine::Renderer*>* renderers =
        ScriptNullCheck(target)->GetComponentsInChildren<OrvixEngine::Renderer>();
    OrvixEngine::Bounds box{};
    bool first = true;
    for (std::int32_t i = 0; i < renderers->Length(); ++i)
    {
        OrvixEngine::Renderer* renderer = renderers->AtUnchecked(i);
        if (IsLeftOutOfTheSize(renderer))
            continue;
        // The first bounds replace the empty box instead of joining it. Joining would pull in the
        // world's origin: an object 2 wide at x = 100 would give a box from 0 to 101 and a half
        // size of 50.5 instead of 1.
        if (first)
        {
            box = renderer->get_bounds();
            first = false;
        }
        else
        {
            box.Encapsulate(renderer->get_bounds());
        }
    }
    const Vector3 extents = box.get_extents();
    auto* values = ScriptArrayNew<float>(3);
    values->AtUnchecked(0) = extents.x;
    values->AtUnchecked(1) = extents.y;
    values->AtUnchecked(2) = extents.z;
    return Mathf::Max(values);
}

void FieldOfViewFit::TrackTarget_Impl(float)
{
    Vector3 offset =
        ScriptNullCheck(trackedTarget)->get_position() - get_transform()->get_position();
    const float distance = offset.get_magnitude();
    // The arctangent gives the angle from the target's centre to its edge. For a size of 1 at
    // distance 10 that is about 5.7 degrees, and a zoom factor of 2 makes it 11.4. Atan2 also
    // copes with a distance of 0, where a division would not.
    const float wanted = Mathf::Atan2(targetSize, distance) * kFitDegreesPerRadian * zoomFactor;
    OrvixEngine::Camera* camera = ScriptNullCheck(fitCamera);
    // SmoothDamp reads and updates fovVelocity, so it has to survive from one call to the next.
    camera->set_fieldOfView(
        Mathf::SmoothDamp(camera->get_fieldOfView(), wanted, fovVelocity, fovSmoothTime));
}

namespace
{
ORVIX_SCRIPT_CLASS(FieldOfViewFit, kGameImage, kGameNamespace)
{
    builder.Parent<TargetCameraBase>();
    ORVIX_FIELDS(fovSmoothTime, zoomFactor);
    ORVIX_PRIVATE_FIELDS(targetSize, fovVelocity, fitCamera);
    ORVIX_CONSTRUCTOR();
    ORVIX_OVERRIDES(Start, SetTarget, TrackTarget);
    ORVIX_METHODS(LargestBoundsExtent);
}
} // namespace
} // namespace Kelvandor
