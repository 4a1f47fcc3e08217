// OrvixEngine.Collision and ContactPoint: registration.
#include "Scripts/OrvixEngine/Collision.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/Collider.h"
#include "Scripts/OrvixEngine/Rigidbody.h"

namespace
{
// Describes the two collision records to the script runtime, with their fields private and read
// through accessors.
ORVIX_SCRIPT_CLASS(OrvixEngine::ContactPoint, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic);
    // Two vectors and two integer ids hold no object pointers; adding a pointer field would make
    // this false. Collision does hold pointers and omits the call.
    builder.SetHasReferences(false);
    ORVIX_PRIVATE_FIELDS(m_Point, m_Normal, m_ThisColliderInstanceID, m_OtherColliderInstanceID);
    ORVIX_METHODS(get_point, get_normal);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::Collision, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_PRIVATE_FIELDS(m_Impulse, m_RelativeVelocity, m_Rigidbody, m_Collider, m_Contacts);
    ORVIX_METHODS(get_relativeVelocity, get_contacts);
}
} // namespace
