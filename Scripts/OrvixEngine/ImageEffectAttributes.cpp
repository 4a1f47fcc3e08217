/*
 * Registers two attribute classes with the script runtime, each a public sealed child of
 * System::Attribute with an empty constructor, so their mere presence is all they tell.
 */
#include "Scripts/OrvixEngine/ImageEffectAttributes.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::ImageEffectOpaque, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Parent<System::Attribute>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_CONSTRUCTOR();
}
ORVIX_SCRIPT_CLASS(OrvixEngine::ImageEffectTransformsToLDR, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Parent<System::Attribute>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_CONSTRUCTOR();
}
} // namespace
