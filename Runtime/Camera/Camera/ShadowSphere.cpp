/*
 * Fits a shadow sphere to the camera. CalculateShadowSphere moves the centre forward by
 * GetShadowSphereOffset's share of the shadow distance and uses the rest as the radius, so the
 * sphere's front edge lands exactly at the shadow distance.
 */
#include "Runtime/Camera/Camera/ShadowSphere.h"

#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Services/Settings/QualitySettings.h"

namespace
{
// The direction the camera looks in: its transform's +z, which the view
// matrix flips to -z.
Vector3f CameraForward(const Camera& camera)
{
    const Matrix4x4f cameraToWorld = camera.GetCameraToWorldMatrix();
    return Vector3f(-cameraToWorld.Get(0, 2), -cameraToWorld.Get(1, 2), -cameraToWorld.Get(2, 2));
}
} // namespace

float GetShadowSphereOffset(const Camera& camera)
{
    const float maxOffset = 0.4f;
    if (camera.GetOrthographic())
        return maxOffset;
    // A narrower view pushes the centre further out: a field of view of 60 gives t = 2/3 and an
    // offset of about 0.27.
    const float t = 1.0f - camera.GetFov() / 180.0f;
    if (t < 0.0f)
        return 0.0f;
    if (t > 1.0f)
        return maxOffset;
    return maxOffset * t;
}

bool CalculateShadowSphere(const Camera& camera, Vector3f& center, float& radius)
{
    const QualitySettings* quality = GetQualitySettingsIfExists();
    if (quality == nullptr || quality->GetCurrentLevel().shadowProjection == 0)
        return false;
    float farPlane = 0.0f;
    const float distance = camera.GetFarPlaneForShadows(farPlane);
    const float offset = GetShadowSphereOffset(camera);
    // At distance 100 with offset 0.27, centre 27 ahead and radius 73.
    center = camera.GetPosition() + CameraForward(camera) * (offset * distance);
    radius = (1.0f - offset) * distance;
    return true;
}
