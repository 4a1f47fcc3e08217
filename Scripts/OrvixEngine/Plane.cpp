// Plane's ray query and registration.
#include "Scripts/OrvixEngine/Plane.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/Mathf.h"

bool OrvixEngine::Plane::Raycast(Ray ray, float& enter)
{
    const float alongNormal = Vector3::Dot(ray.m_Direction, m_Normal);
    // Solves Dot(origin + t * direction, normal) + distance = 0 for t. With normal (0, 1, 0),
    // distance -5 and an origin at y = 2, toPlane is 3: a ray straight up gives enter 3, one
    // straight down gives -3.
    const float toPlane = -Vector3::Dot(ray.m_Origin, m_Normal) - m_Distance;
    if (Mathf::Approximately(alongNormal, 0.0f))
    {
        enter = 0.0f;
        return false;
    }
    enter = toPlane / alongNormal;
    // An origin on the plane gives 0 and counts as a miss; a negative enter is still handed back
    // with false.
    return enter > 0.0f;
}

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::Plane, "OrvixEngine.dll", "OrvixEngine")
{
    using OrvixEngine::Vector3;
    builder.Flags(kScriptTypeAttrPublic);
    builder.SetHasReferences(false);
    ORVIX_PRIVATE_FIELDS(m_Normal, m_Distance);
    ORVIX_CONSTRUCTOR(Vector3, Vector3);
    ORVIX_CONSTRUCTOR(Vector3, float);
    ORVIX_CONSTRUCTOR(Vector3, Vector3, Vector3);
    ORVIX_METHODS(get_normal, get_distance, Raycast);
}
} // namespace
