// OrvixEngine.AnimationCurve and OrvixEngine.Gradient: construction,
// finalisation and registration.
#include "Scripts/OrvixEngine/AnimationCurve.h"

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"

namespace
{
// The key array is null for a curve without keys.
ScriptBinding<void(OrvixEngine::AnimationCurve*, System::Array*)>
    s_AnimationCurveInit("OrvixEngine.AnimationCurve::Init(OrvixEngine.Keyframe[])");
ScriptBinding<void(OrvixEngine::AnimationCurve*)>
    s_AnimationCurveCleanup("OrvixEngine.AnimationCurve::Cleanup()");
ScriptBinding<void(OrvixEngine::Gradient*)> s_GradientInit("OrvixEngine.Gradient::Init()");
ScriptBinding<void(OrvixEngine::Gradient*)> s_GradientCleanup("OrvixEngine.Gradient::Cleanup()");
} // namespace

void OrvixEngine::AnimationCurve::Ctor()
{
    s_AnimationCurveInit(this, nullptr);
}

void OrvixEngine::AnimationCurve::Finalize_Impl()
{
    s_AnimationCurveCleanup(this);
}

void OrvixEngine::Gradient::Ctor()
{
    s_GradientInit(this);
}

void OrvixEngine::Gradient::Finalize_Impl()
{
    s_GradientCleanup(this);
}

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::AnimationCurve, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed | kScriptTypeAttrSerializable);
    ORVIX_PRIVATE_FIELDS(m_Ptr);
    ORVIX_CONSTRUCTOR();
    ORVIX_OVERRIDES(Finalize);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::Gradient, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed | kScriptTypeAttrSerializable);
    ORVIX_PRIVATE_FIELDS(m_Ptr);
    ORVIX_CONSTRUCTOR();
    ORVIX_OVERRIDES(Finalize);
}
} // namespace
