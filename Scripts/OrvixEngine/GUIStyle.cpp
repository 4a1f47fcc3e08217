// OrvixEngine.GUIStyle: construction, finalisation and registration.
#include "Scripts/OrvixEngine/GUIStyle.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"

namespace
{
ScriptBinding<void(OrvixEngine::GUIStyle*)> s_GUIStyleInit("OrvixEngine.GUIStyle::Init()");
ScriptBinding<void(OrvixEngine::GUIStyle*)> s_GUIStyleCleanup("OrvixEngine.GUIStyle::Cleanup()");
} // namespace

// Construction is left entirely to the native Init, which receives the new object itself.
void OrvixEngine::GUIStyle::Ctor()
{
    s_GUIStyleInit(this);
}

// Counterpart of Ctor: hands the same object to the native Cleanup.
void OrvixEngine::GUIStyle::Finalize_Impl()
{
    s_GUIStyleCleanup(this);
}

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::GUIStyle, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_PRIVATE_FIELDS(m_Ptr);
    ORVIX_CONSTRUCTOR();
    // Listed as an override because Finalize replaces the method inherited from System.Object.
    ORVIX_OVERRIDES(Finalize);
}
} // namespace
