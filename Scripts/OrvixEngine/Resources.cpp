// OrvixEngine.Resources and its registration.
#include "Scripts/OrvixEngine/Resources.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/NativeBindingMethod.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"

namespace
{
ScriptBinding<OrvixEngine::Object*(System::String*, System::Type*)> s_ResourcesLoad(
    "OrvixEngine.Resources::Load(System.String,System.Type)");
ScriptBinding<ScriptArray<OrvixEngine::Object*>*(System::Type*)> s_ResourcesFindObjectsOfTypeAll(
    "OrvixEngine.Resources::FindObjectsOfTypeAll(System.Type)");
// Takes the type first and the path second, the reverse of Load; text and C++ type both follow
// that order.
ScriptBinding<OrvixEngine::Object*(System::Type*, System::String*)> s_ResourcesGetBuiltinResource(
    "OrvixEngine.Resources::GetBuiltinResource(System.Type,System.String)");
ScriptBinding<void(OrvixEngine::Object*)> s_ResourcesUnloadAsset(
    "OrvixEngine.Resources::UnloadAsset(OrvixEngine.Object)");
ScriptBinding<OrvixEngine::AsyncOperation*()> s_ResourcesUnloadUnusedAssets(
    "OrvixEngine.Resources::UnloadUnusedAssets()");
} // namespace

OrvixEngine::Object* OrvixEngine::Resources::Load(System::String* path, System::Type* type)
{
    return s_ResourcesLoad(path, type);
}

OrvixEngine::Object* OrvixEngine::Resources::Load(System::String* path)
{
    // Every asset class here derives from Object, so asking for that type accepts whatever is at
    // the path. The typed template in the header passes its own type to the same two-argument
    // Load.
    return Load(path, ScriptTypeObjectOf<OrvixEngine::Object>());
}

// The elements are typed as plain Object pointers whatever type was asked for; ConvertObjects
// makes a typed array, and it passes the null of a refused type through.
ScriptArray<OrvixEngine::Object*>* OrvixEngine::Resources::FindObjectsOfTypeAll(System::Type* type)
{
    return s_ResourcesFindObjectsOfTypeAll(type);
}

OrvixEngine::Object* OrvixEngine::Resources::GetBuiltinResource(System::Type* type, System::String* path)
{
    return s_ResourcesGetBuiltinResource(type, path);
}

void OrvixEngine::Resources::UnloadAsset(OrvixEngine::Object* assetToUnload)
{
    s_ResourcesUnloadAsset(assetToUnload);
}

// The sweep is only queued when this returns, so the memory may not be free yet; the returned
// operation stands for the pending work.
OrvixEngine::AsyncOperation* OrvixEngine::Resources::UnloadUnusedAssets()
{
    return s_ResourcesUnloadUnusedAssets();
}

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::Resources, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    // The cast separates this overload from the one-argument Load and the template. Only this one
    // calls a binding; the other, registered below under the same name, is an ordinary method.
    BindingMethod<static_cast<OrvixEngine::Object* (*)(System::String*, System::Type*)>(
        &OrvixEngine::Resources::Load)>(builder, "Load");
    builder.Method<static_cast<OrvixEngine::Object* (*)(System::String*)>(&OrvixEngine::Resources::Load)>(
        "Load");
    ORVIX_BINDING_METHODS(FindObjectsOfTypeAll, GetBuiltinResource, UnloadAsset, UnloadUnusedAssets);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::ResourceLoadRequest, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Parent<OrvixEngine::AsyncOperation>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    // get_asset passes both fields to Resources::Load on each read and keeps no result. The
    // constructor only runs the base one, so the fields have to be set separately before the asset
    // is read.
    ORVIX_PRIVATE_FIELDS(m_Path, m_Type);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(get_asset);
}
} // namespace
