// OrvixEngine.AssetBundle, its requests and the manifest: argument checks,
// the request getters and the registrations.
#include "Scripts/OrvixEngine/AssetBundle.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"

using OrvixEngine::AssetBundle;
using OrvixEngine::AssetBundleCreateRequest;
using OrvixEngine::AssetBundleManifest;
using OrvixEngine::AssetBundleRequest;
using System::String;
using StringArray = ScriptArray<System::String*>;

namespace
{
// Each binding pairs a C++ signature with the full script name of an engine method. The receiver
// is passed as an explicit first argument, so the template lists one parameter more than the text
// does. The text is only a string to the compiler, so a change to one side must be made by hand on
// the other.
ScriptBinding<OrvixEngine::Object*(AssetBundle*, String*, System::Type*)> s_LoadAssetInternal(
    "OrvixEngine.AssetBundle::LoadAsset_Internal(System.String,System.Type)");
ScriptBinding<AssetBundleRequest*(AssetBundle*, String*, System::Type*)> s_LoadAssetAsyncInternal(
    "OrvixEngine.AssetBundle::LoadAssetAsync_Internal(System.String,System.Type)");
// Answers the array itself, while the binding after it takes the same arguments and answers a
// request. get_allAssets uses this one and LoadAllAssetsAsync the other.
ScriptBinding<ScriptArray<OrvixEngine::Object*>*(AssetBundle*, String*, System::Type*)>
    s_LoadAssetWithSubAssetsInternal(
        "OrvixEngine.AssetBundle::LoadAssetWithSubAssets_Internal(System.String,System.Type)");
ScriptBinding<AssetBundleRequest*(AssetBundle*, String*, System::Type*)>
    s_LoadAssetWithSubAssetsAsyncInternal(
        "OrvixEngine.AssetBundle::LoadAssetWithSubAssetsAsync_Internal(System.String,System.Type)");
// The flag crosses as a 32-bit integer although the script name says System.Boolean; Unload does
// the conversion.
ScriptBinding<void(AssetBundle*, std::int32_t)> s_Unload("OrvixEngine.AssetBundle::Unload(System.Boolean)");

ScriptBinding<AssetBundle*(AssetBundleCreateRequest*)>
    s_CreateRequestAssetBundle("OrvixEngine.AssetBundleCreateRequest::get_assetBundle()");
ScriptBinding<void(AssetBundleCreateRequest*)> s_DisableCompatibilityChecks(
    "OrvixEngine.AssetBundleCreateRequest::DisableCompatibilityChecks()");

ScriptBinding<StringArray*(AssetBundleManifest*)>
    s_GetAllAssetBundles("OrvixEngine.AssetBundleManifest::GetAllAssetBundles()");
ScriptBinding<StringArray*(AssetBundleManifest*)> s_GetAllAssetBundlesWithVariant(
    "OrvixEngine.AssetBundleManifest::GetAllAssetBundlesWithVariant()");
ScriptBinding<OrvixEngine::Hash128(AssetBundleManifest*, String*)>
    s_GetAssetBundleHash("OrvixEngine.AssetBundleManifest::GetAssetBundleHash(System.String)");
ScriptBinding<StringArray*(AssetBundleManifest*, String*)>
    s_GetAllDependencies("OrvixEngine.AssetBundleManifest::GetAllDependencies(System.String)");

// Does not return, and CheckAssetNameAndType relies on that: it reads the name's length right
// after the null test. The class passed in must be ArgumentException or derive from it, because
// the cast below is unchecked and the parameter name is written through it.
[[noreturn]] void RaiseBundleArgument(ScriptClass* exceptionClass, const char* message,
                                      const char* parameter)
{
    auto* exception =
        static_cast<System::ArgumentException*>(ScriptExceptionNew(exceptionClass, message));
    // The exception is created from its message alone, so the parameter name has to be stored
    // before the raise.
    exception->m_ParamName = ScriptStringNew(parameter);
    ScriptRaise(exception);
}

// The checks of both named loads, in this order, before the engine is asked.
void CheckAssetNameAndType(String* name, System::Type* type)
{
    // Must come first, since the length test dereferences the name. The order also decides what is
    // reported when several arguments are bad: a null name with a null type is reported as "name",
    // and an empty name with a null type raises ArgumentException for "name" without reaching the
    // type test.
    if (name == nullptr)
        RaiseBundleArgument(ScriptClassOf<System::ArgumentNullException>(),
                            "Value cannot be null.", "name");
    if (name->get_Length() == 0)
        RaiseBundleArgument(ScriptClassOf<System::ArgumentException>(),
                            "An asset is loaded by its name: the name is empty.", "name");
    if (type == nullptr)
        RaiseBundleArgument(ScriptClassOf<System::ArgumentNullException>(),
                            "Value cannot be null.", "type");
}
} // namespace

OrvixEngine::Object* AssetBundle::LoadAsset(String* name, System::Type* type)
{
    // The check leaves by raising, so the binding below is reached only with a non-empty name and
    // a non-null type.
    CheckAssetNameAndType(name, type);
    return s_LoadAssetInternal(this, name, type);
}

AssetBundleRequest* AssetBundle::LoadAssetAsync(String* name, System::Type* type)
{
    CheckAssetNameAndType(name, type);
    return s_LoadAssetAsyncInternal(this, name, type);
}

AssetBundleRequest* AssetBundle::LoadAllAssetsAsync()
{
    // OrvixEngine::Object is the base class of what the loads answer, so passing it as the type
    // narrows nothing. The null test in the other overload cannot fire on this path.
    return LoadAllAssetsAsync(ScriptTypeObjectOf<OrvixEngine::Object>());
}

AssetBundleRequest* AssetBundle::LoadAllAssetsAsync(System::Type* type)
{
    // Tested here rather than through CheckAssetNameAndType because the caller supplies no name,
    // only a type.
    if (type == nullptr)
        RaiseBundleArgument(ScriptClassOf<System::ArgumentNullException>(),
                            "Value cannot be null.", "type");
    return s_LoadAssetWithSubAssetsAsyncInternal(this, ORVIX_STR(""), type);
}

void AssetBundle::Unload(bool unloadAllLoadedObjects)
{
    // Normalises the flag to exactly 1 or 0 for the integer parameter of the binding.
    s_Unload(this, unloadAllLoadedObjects ? 1 : 0);
}

OrvixEngine::Object* AssetBundleRequest::get_asset()
{
    // The bundle is tested before LoadAsset runs its own checks, so a request lacking both bundle
    // and path raises for the bundle. A null m_Path or m_Type surfaces as an ArgumentNullException
    // naming "name" or "type", although the reader of this property passed no arguments. Nothing
    // is stored in the request, and get_isDone is not consulted.
    return ScriptNullCheck(m_AssetBundle)->LoadAsset(m_Path, m_Type);
}

ScriptArray<OrvixEngine::Object*>* AssetBundleRequest::get_allAssets()
{
    // Goes straight to the binding instead of through a checked method, so the bundle needs its
    // own null check here.
    return s_LoadAssetWithSubAssetsInternal(ScriptNullCheck(m_AssetBundle), m_Path, m_Type);
}

AssetBundle* AssetBundleCreateRequest::get_assetBundle()
{
    return s_CreateRequestAssetBundle(this);
}

void AssetBundleCreateRequest::DisableCompatibilityChecks()
{
    s_DisableCompatibilityChecks(this);
}

StringArray* AssetBundleManifest::GetAllAssetBundles()
{
    return s_GetAllAssetBundles(this);
}

StringArray* AssetBundleManifest::GetAllAssetBundlesWithVariant()
{
    return s_GetAllAssetBundlesWithVariant(this);
}

OrvixEngine::Hash128 AssetBundleManifest::GetAssetBundleHash(String* assetBundleName)
{
    // The name is handed on as given, without the null and empty tests of the asset loads;
    // GetAllDependencies does the same.
    return s_GetAssetBundleHash(this, assetBundleName);
}

StringArray* AssetBundleManifest::GetAllDependencies(String* assetBundleName)
{
    return s_GetAllDependencies(this, assetBundleName);
}

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::AssetBundle, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Parent<OrvixEngine::Object>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    // LoadAsset also exists as a template taking only a name, so the cast picks the member meant.
    // The template itself is not registered.
    builder.Method<static_cast<OrvixEngine::Object* (AssetBundle::*)(String*, System::Type*)>(
        &AssetBundle::LoadAsset)>("LoadAsset");
    ORVIX_METHODS(LoadAssetAsync);
    // Both overloads are registered under one script name and differ only in their parameter
    // lists. Each needs its own cast, because the bare member name would be ambiguous.
    builder.Method<static_cast<AssetBundleRequest* (AssetBundle::*)()>(&AssetBundle::LoadAllAssetsAsync)>(
        "LoadAllAssetsAsync");
    builder.Method<static_cast<AssetBundleRequest* (AssetBundle::*)(System::Type*)>(
        &AssetBundle::LoadAllAssetsAsync)>("LoadAllAssetsAsync");
    ORVIX_METHODS(Unload);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::AssetBundleRequest, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Parent<OrvixEngine::AsyncOperation>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    // Listed in the order the struct declares them, behind the m_Ptr inherited from
    // AsyncOperation.
    ORVIX_PRIVATE_FIELDS(m_AssetBundle, m_Path, m_Type);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(get_asset, get_allAssets);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::AssetBundleCreateRequest, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Parent<OrvixEngine::AsyncOperation>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(get_assetBundle, DisableCompatibilityChecks);
}

// Like AssetBundle, and unlike the two request classes, this registers no constructor.
ORVIX_SCRIPT_CLASS(OrvixEngine::AssetBundleManifest, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Parent<OrvixEngine::Object>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_METHODS(GetAllAssetBundles, GetAllAssetBundlesWithVariant, GetAssetBundleHash,
                  GetAllDependencies);
}

// Names no parent because the struct derives directly from System::Object.
ORVIX_SCRIPT_CLASS(OrvixEngine::CacheIndex, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
}
} // namespace
