// OrvixEngine.AssetBundle: the typed load and the registration.
#include "Scripts/OrvixEngine/AssetBundle.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"

using OrvixEngine::AssetBundle;

namespace
{
ScriptBinding<OrvixEngine::Object*(AssetBundle*, System::String*, System::Type*)> s_LoadAssetInternal(
    "OrvixEngine.AssetBundle::LoadAsset_Internal(System.String,System.Type)");

[[noreturn]] void RaiseBundleArgument(ScriptClass* exceptionClass, const char* message,
                                      const char* parameter)
{
    auto* exception =
        static_cast<System::ArgumentException*>(ScriptExceptionNew(exceptionClass, message));
    exception->m_ParamName = ScriptStringNew(parameter);
    ScriptRaise(exception);
}
} // namespace

OrvixEngine::Object* AssetBundle::LoadAsset(System::String* name, System::Type* type)
{
    if (name == nullptr)
        RaiseBundleArgument(ScriptClassOf<System::ArgumentNullException>(),
                            "Value cannot be null.", "name");
    if (name->get_Length() == 0)
        RaiseBundleArgument(ScriptClassOf<System::ArgumentException>(),
                            "An asset is loaded by its name: the name is empty.", "name");
    if (type == nullptr)
        RaiseBundleArgument(ScriptClassOf<System::ArgumentNullException>(),
                            "Value cannot be null.", "type");
    return s_LoadAssetInternal(this, name, type);
}

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::AssetBundle, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Parent<OrvixEngine::Object>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    builder.Method<static_cast<OrvixEngine::Object* (AssetBundle::*)(System::String*, System::Type*)>(
        &AssetBundle::LoadAsset)>("LoadAsset");
}
} // namespace
