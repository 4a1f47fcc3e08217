// Ray's text and registration.
#include "Scripts/OrvixEngine/Ray.h"

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/ValueTexts.h"

// Shows the stored direction, not the one passed in: a ray built with (0, 0, 5) prints the unit
// vector (0, 0, 1).
System::String* OrvixEngine::Ray::ToString_Impl()
{
    return System::String::Format(kRayText, m_Origin, m_Direction);
}

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::Ray, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic);
    builder.SetHasReferences(false);
    // Private to scripts, so they change the direction through set_direction, which normalizes it
    // again.
    ORVIX_PRIVATE_FIELDS(m_Origin, m_Direction);
    ORVIX_CONSTRUCTOR(OrvixEngine::Vector3, OrvixEngine::Vector3);
    ORVIX_METHODS(get_origin, set_origin, get_direction, set_direction, GetPoint);
    ORVIX_OVERRIDES(ToString);
}
} // namespace
