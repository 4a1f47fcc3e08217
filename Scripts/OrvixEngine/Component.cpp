// Registration of OrvixEngine.Component and OrvixEngine.Behaviour.
#include "Scripts/OrvixEngine/Component.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"

namespace
{
constexpr const char* kComponentImage = "OrvixEngine.dll";

ORVIX_SCRIPT_CLASS(OrvixEngine::Component, kComponentImage, "OrvixEngine")
{
    builder.Parent<OrvixEngine::Object>();
    builder.Flags(kScriptTypeAttrPublic);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::Behaviour, kComponentImage, "OrvixEngine")
{
    builder.Parent<OrvixEngine::Component>();
    builder.Flags(kScriptTypeAttrPublic);
}
} // namespace
