// Native bodies of OrvixEngine.WWW.assetBundle, OrvixEngine.AssetBundle.Unload
// and the four OrvixEngine.AssetBundleManifest queries.
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ICallString.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Services/AssetBundles/AssetBundle.h"
#include "Runtime/Services/AssetBundles/AssetBundleLoading.h"
#include "Runtime/Services/AssetBundles/AssetBundleManifest.h"
#include "Runtime/Services/WWW/WWW.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/ManagedNativeField.h"

#include <cstdint>

namespace
{
ScriptingObjectPtr WWWGetAssetBundleBody(ScriptingObjectPtr self)
{
    WWW* request = NativeRequestOfManagedWWW(self);
    AssetBundle* bundle = GetAssetBundle(*request);
    return bundle != nullptr ? GetOrCreateManagedWrapper(bundle) : nullptr;
}

void AssetBundleUnloadBody(ScriptingObjectPtr self, std::int32_t unloadAllLoadedObjects)
{
    Object* native = NativeObjectFromScriptingWrapperChecked(self);
    AssetBundle* bundle = dynamic_cast<AssetBundle*>(native);
    if (bundle == nullptr)
        RaiseNullExceptionObject(self);
    AssetBundle::Unload(*bundle, unloadAllLoadedObjects != 0);
}

AssetBundleManifest& NativeManifest(ScriptingObjectPtr self)
{
    AssetBundleManifest* manifest =
        dynamic_cast<AssetBundleManifest*>(NativeObjectFromScriptingWrapperChecked(self));
    if (manifest == nullptr)
        RaiseNullExceptionObject(self);
    return *manifest;
}

ScriptingArrayPtr ManifestGetAllAssetBundlesBody(ScriptingObjectPtr self)
{
    return StringVectorToScriptArray(NativeManifest(self).GetAllAssetBundles());
}

ScriptingArrayPtr ManifestGetAllAssetBundlesWithVariantBody(ScriptingObjectPtr self)
{
    return StringVectorToScriptArray(NativeManifest(self).GetAllAssetBundlesWithVariant());
}

Hash128 ManifestGetAssetBundleHashBody(ScriptingObjectPtr self, ICallString name)
{
    AssetBundleManifest& manifest = NativeManifest(self);
    return manifest.GetAssetBundleHash(name.ToUTF8());
}

ScriptingArrayPtr ManifestGetAllDependenciesBody(ScriptingObjectPtr self, ICallString name)
{
    AssetBundleManifest& manifest = NativeManifest(self);
    return StringVectorToScriptArray(manifest.GetAllDependencies(name.ToUTF8()));
}

void Register_OrvixEngine_AssetBundleManifest_GetAllAssetBundles()
{
    AddInternalCall("OrvixEngine.AssetBundleManifest::GetAllAssetBundles",
                    reinterpret_cast<const void*>(&ManifestGetAllAssetBundlesBody));
}

void Register_OrvixEngine_AssetBundleManifest_GetAllAssetBundlesWithVariant()
{
    AddInternalCall("OrvixEngine.AssetBundleManifest::GetAllAssetBundlesWithVariant",
                    reinterpret_cast<const void*>(&ManifestGetAllAssetBundlesWithVariantBody));
}

void Register_OrvixEngine_AssetBundleManifest_GetAssetBundleHash()
{
    AddInternalCall("OrvixEngine.AssetBundleManifest::GetAssetBundleHash",
                    reinterpret_cast<const void*>(&ManifestGetAssetBundleHashBody));
}

void Register_OrvixEngine_AssetBundleManifest_GetAllDependencies()
{
    AddInternalCall("OrvixEngine.AssetBundleManifest::GetAllDependencies",
                    reinterpret_cast<const void*>(&ManifestGetAllDependenciesBody));
}

void Register_OrvixEngine_WWW_get_assetBundle()
{
    AddInternalCall("OrvixEngine.WWW::get_assetBundle",
                    reinterpret_cast<const void*>(&WWWGetAssetBundleBody));
}

void Register_OrvixEngine_AssetBundle_Unload()
{
    AddInternalCall("OrvixEngine.AssetBundle::Unload",
                    reinterpret_cast<const void*>(&AssetBundleUnloadBody));
}

const ScriptBindingRegistrationFunction kAssetBundleBindings[] = {
    &Register_OrvixEngine_WWW_get_assetBundle,
    &Register_OrvixEngine_AssetBundle_Unload,
    &Register_OrvixEngine_AssetBundleManifest_GetAllAssetBundles,
    &Register_OrvixEngine_AssetBundleManifest_GetAllAssetBundlesWithVariant,
    &Register_OrvixEngine_AssetBundleManifest_GetAssetBundleHash,
    &Register_OrvixEngine_AssetBundleManifest_GetAllDependencies,
};
const ScriptBindingRegistrationList s_AssetBundleBindings(kAssetBundleBindings);
} // namespace
