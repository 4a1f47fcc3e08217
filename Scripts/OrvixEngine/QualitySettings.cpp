#include "Scripts/OrvixEngine/QualitySettings.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/NativeBindingMethod.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"

using OrvixEngine::QualitySettings;

namespace
{
ScriptBinding<std::int32_t()> s_QualityGetActiveColorSpace(
    "OrvixEngine.QualitySettings::get_activeColorSpace()");
} // namespace

std::int32_t QualitySettings::get_activeColorSpace()
{
    return s_QualityGetActiveColorSpace();
}

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::QualitySettings, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_BINDING_METHODS(get_activeColorSpace);
}
} // namespace
