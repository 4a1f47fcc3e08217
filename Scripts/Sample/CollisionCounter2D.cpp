// Registration of Sample.CollisionCounter2D (image "Sample.dll").
#include "Scripts/Sample/CollisionCounter2D.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/Debug.h"

void Sample::CollisionCounter2D::OnCollisionEnter2D()
{
    // Raised before logging, so the first contact logs 1. Further contacts with other colliders
    // count as well, since the handler never asks what was hit.
    ++m_Enters;
    OrvixEngine::Debug::Log(System::String::Concat("CollisionCounter2D enter ", m_Enters));
}

namespace
{
ORVIX_SCRIPT_CLASS(Sample::CollisionCounter2D, "Sample.dll", "Sample")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_PRIVATE_FIELDS(m_Enters);
    ORVIX_CONSTRUCTOR();
    // Registered by name, so that the collision message can reach the handler.
    ORVIX_METHODS(OnCollisionEnter2D);
}
} // namespace
