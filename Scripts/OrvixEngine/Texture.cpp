#include "Scripts/OrvixEngine/Texture.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::Texture, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Parent<OrvixEngine::Object>();
    builder.Flags(kScriptTypeAttrPublic);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::Texture2D, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Parent<OrvixEngine::Texture>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::RenderTexture, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Parent<OrvixEngine::Texture>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
}
} // namespace
