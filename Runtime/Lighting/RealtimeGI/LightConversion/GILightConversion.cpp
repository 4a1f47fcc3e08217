/*
 * Translates an engine light into the record the GI kit takes as input. The conversion first
 * settles the type and leaves early for lights that take no part, then writes position, direction,
 * colour, range and cone angles. Direction has its own function, which derives it from the
 * transform's rotation.
 */
#include "Runtime/Lighting/RealtimeGI/LightConversion/GILightConversion.h"

#include "Runtime/Base/Math/Color/ColorSpace.h"
#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Math/Quaternionf.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Lighting/Light/Light.h"

#include <cmath>

namespace
{
constexpr float kTwoPi = 6.28318530717958647692f;
} // namespace

void GetLightGIDirection(const Light& light, float out[4])
{
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    if (light.GetType() == kLightPoint)
        return;
    const Transform* transform = light.GetTransformPtr();
    const Quaternionf q = transform != nullptr ? transform->GetRotation() : Quaternionf();
    // This is the third column of the quaternion's rotation matrix. A quarter turn about Y, q =
    // (0, 0.7071, 0, 0.7071), gives (1, 0, 0). The quaternion must have unit length for the result
    // to have it too.
    out[0] = 2.0f * (q.x * q.z + q.w * q.y);
    out[1] = 2.0f * (q.y * q.z - q.w * q.x);
    out[2] = 1.0f - 2.0f * (q.x * q.x + q.y * q.y);
}

bool ConvertLightForGI(const Light& light, Enlighten::InputLight& record)
{
    switch (light.GetType())
    {
    case kLightSpot:
        record.type = Enlighten::kInputLightSpot;
        break;
    case kLightDirectional:
        record.type = Enlighten::kInputLightDirectional;
        break;
    case kLightPoint:
        record.type = Enlighten::kInputLightPoint;
        break;
    default:
        record.type = Enlighten::kInputLightNone;
        return false;
    }
    // On false only the type has been written, so the caller must not read the other fields.
    if (light.GetBounceIntensity() == 0.0f)
        return false;

    const Vector3f& position = light.GetWorldPosition();
    record.position[0] = position.x;
    record.position[1] = position.y;
    record.position[2] = position.z;
    record.position[3] = 1.0f;
    GetLightGIDirection(light, record.direction);

    const ColorRGBAf& colour = light.GetColor();
    // Both intensities multiply the colour before the conversion to linear, so they pass through
    // the gamma curve too. Alpha is scaled but not converted.
    const float scale = light.GetIntensity() * light.GetBounceIntensity();
    record.colour[0] = GammaToLinearSpace(colour.r * scale);
    record.colour[1] = GammaToLinearSpace(colour.g * scale);
    record.colour[2] = GammaToLinearSpace(colour.b * scale);
    record.colour[3] = colour.a * scale;
    record.range = light.GetRange();

    if (light.GetType() == kLightSpot)
    {
        // The outer angle is the full cone in radians, and the inner one narrows the tangent of
        // the half angle by 0.71875. A 60 degree spot gives 1.047 outside and 2 x atan(0.5774 x
        // 0.71875), about 0.787 or 45 degrees, inside.
        const float angle = light.GetSpotAngle();
        record.outerAngle = angle / 360.0f * kTwoPi;
        const double halfRadians = double(angle * 0.5f / 360.0f * kTwoPi);
        record.innerAngle = float(2.0 * std::atan(std::tan(halfRadians) * 0.71875));
    }
    else
    {
        record.outerAngle = 0.0f;
        record.innerAngle = 0.0f;
    }
    return true;
}
