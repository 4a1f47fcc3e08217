// OrvixEngine.Resources and its registration.
#include "Scripts/OrvixEngine/Resources.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/NativeBindingMethod.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"

namespace
{
ScriptBinding<OrvixEngine::Object*(System::String*, System::Type*)> s_ResourcesLoad(
    "OrvixEngine.Resources::Load(System.String,System.Type)");
} // namespace

OrvixEngine::Object* OrvixEngine::Resources::Load(System::String* path, System::Type* type)
{
    return s_ResourcesLoad(path, type);
}

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::Resources, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    BindingMethod<static_cast<OrvixEngine::Object* (*)(System::String*, System::Type*)>(
        &OrvixEngine::Resources::Load)>(builder, "Load");
}
} // namespace
