/*
 * Turns a camera's shadow distance into a linear fade and gives the centre that the fade is
 * measured from.
 */
#include "Runtime/Lighting/Shadows/ShadowFade.h"

#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Base/Math/Vector4f.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/Camera/ShadowSphere.h"

#include <limits>

void CalculateShadowFadeParams(const Camera& camera, Vector4f& out, float strength, float shadowDistance,
                               float fadeDistance)
{
    out.x = 1.0f - strength;
    if (fadeDistance > 0.0f)
    {
        // The fade takes the last fifth of the shadow distance: with both distances 100 it starts
        // at 80, z is 1 / 20 = 0.05 and w is -4, so d * z + w runs from 0 at 80 to 1 at 100.
        const float fadeStart = fadeDistance - 0.2f * shadowDistance;
        out.y = camera.GetFar() / shadowDistance;
        out.z = 1.0f / (fadeDistance - fadeStart);
        out.w = -fadeStart * out.z;
    }
    else
    {
        out.y = std::numeric_limits<float>::infinity();
        // Scale 0 and offset 1 give 1 at every distance.
        out.z = 0.0f;
        out.w = 1.0f;
    }
}

bool CalculateShadowFadeCenterAndType(const Camera& camera, Vector4f& out, float& shadowDistance,
                                      float& fadeDistance)
{
    float farPlane = 0.0f;
    shadowDistance = camera.GetFarPlaneForShadows(farPlane);
    fadeDistance = shadowDistance;
    Vector3f center = camera.GetPosition();
    const bool sphere = CalculateShadowSphere(camera, center, fadeDistance);
    out = Vector4f(center.x, center.y, center.z, sphere ? 1.0f : 0.0f);
    return sphere;
}
