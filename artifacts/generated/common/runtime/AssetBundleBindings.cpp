// Native bodies of OrvixEngine.WWW.assetBundle, OrvixEngine.AssetBundle.Unload
// and its two asset loads, and the four OrvixEngine.AssetBundleManifest queries.
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ICallString.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Services/AssetBundles/AssetBundle.h"
#include "Runtime/Services/AssetBundles/AssetBundleLoading.h"
#include "Runtime/Services/AssetBundles/AssetBundleManifest.h"
#include "Runtime/Services/WWW/WWW.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/ManagedNativeField.h"

#include <cstdint>
#include <vector>

namespace
{
ScriptingObjectPtr WWWGetAssetBundleBody(ScriptingObjectPtr self)
{
    WWW* request = NativeRequestOfManagedWWW(self);
    AssetBundle* bundle = GetAssetBundle(*request);
    return bundle != nullptr ? GetOrCreateManagedWrapper(bundle) : nullptr;
}


AssetBundle& NativeBundle(ScriptingObjectPtr self)
{
    AssetBundle* bundle = dynamic_cast<AssetBundle*>(NativeObjectFromScriptingWrapperChecked(self));
    if (bundle == nullptr)
        RaiseNullExceptionObject(self);
    return *bundle;
}

// An object is accepted when its wrapper's class is the requested type or
// derives from or implements it.
bool WrapperIsOfRequestedClass(Object& object, void* requested)
{
    ScriptingObjectPtr wrapper = GetOrCreateManagedWrapper(&object);
    return wrapper != nullptr &&
           ScriptingClassIsSubclassOf(ScriptingObjectGetClass(wrapper), static_cast<ScriptingClassPtr>(requested));
}

ScriptingObjectPtr AssetBundleLoadAssetBody(ScriptingObjectPtr self, ICallString name, ScriptingObjectPtr systemType)
{
    AssetBundle& bundle = NativeBundle(self);
    ScriptingCheckNotNull(systemType);
    ScriptingClassPtr klass = ScriptingClassFromSystemType(systemType);
    Object* object = bundle.LoadAsset(name.ToUTF8(), &WrapperIsOfRequestedClass, klass);
    return object != nullptr ? GetOrCreateManagedWrapper(object) : nullptr;
}

void AssetBundleUnloadBody(ScriptingObjectPtr self, std::int32_t unloadAllLoadedObjects)
{
    AssetBundle::Unload(NativeBundle(self), unloadAllLoadedObjects != 0);
}

ScriptingArrayPtr AssetBundleLoadAssetWithSubAssetsBody(ScriptingObjectPtr self, ICallString name,
                                                         ScriptingObjectPtr systemType)
{
    AssetBundle& bundle = NativeBundle(self);
    ScriptingCheckNotNull(systemType);
    ScriptingClassPtr klass = ScriptingClassFromSystemType(systemType);
    const std::vector<Object*> objects = bundle.LoadAssetWithSubAssets(name.ToUTF8(), &WrapperIsOfRequestedClass, klass);
    // The element class is the script class of the engine's base object.
    const ScriptingManager* scripting = GetScriptingManagerPtr();
    ScriptingClassPtr elementClass = scripting != nullptr ? scripting->GetScriptingClassForClassID(0) : nullptr;
    ScriptingArrayPtr result = ScriptingArrayNew(elementClass, static_cast<std::int32_t>(objects.size()));
    for (std::size_t i = 0; i < objects.size(); ++i)
        ScriptingArraySetElementObject(result, static_cast<std::int32_t>(i), GetOrCreateManagedWrapper(objects[i]));
    return result;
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

void Register_OrvixEngine_AssetBundle_LoadAsset_Internal()
{
    AddInternalCall("OrvixEngine.AssetBundle::LoadAsset_Internal",
                    reinterpret_cast<const void*>(&AssetBundleLoadAssetBody));
}

void Register_OrvixEngine_AssetBundle_LoadAssetWithSubAssets_Internal()
{
    AddInternalCall("OrvixEngine.AssetBundle::LoadAssetWithSubAssets_Internal",
                    reinterpret_cast<const void*>(&AssetBundleLoadAssetWithSubAssetsBody));
}

const ScriptBindingRegistrationFunction kAssetBundleBindings[] = {
    &Register_OrvixEngine_AssetBundle_LoadAsset_Internal,
    &Register_OrvixEngine_AssetBundle_LoadAssetWithSubAssets_Internal,
    &Register_OrvixEngine_WWW_get_assetBundle,
    &Register_OrvixEngine_AssetBundle_Unload,
    &Register_OrvixEngine_AssetBundleManifest_GetAllAssetBundles,
    &Register_OrvixEngine_AssetBundleManifest_GetAllAssetBundlesWithVariant,
    &Register_OrvixEngine_AssetBundleManifest_GetAssetBundleHash,
    &Register_OrvixEngine_AssetBundleManifest_GetAllDependencies,
};
const ScriptBindingRegistrationList s_AssetBundleBindings(kAssetBundleBindings);
} // namespace
