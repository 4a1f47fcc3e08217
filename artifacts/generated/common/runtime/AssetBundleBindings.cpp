// Native bodies of OrvixEngine.WWW.assetBundle and OrvixEngine.AssetBundle.Unload.
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Services/AssetBundles/AssetBundle.h"
#include "Runtime/Services/AssetBundles/AssetBundleLoading.h"
#include "Runtime/Services/WWW/WWW.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace
{
// The managed WWW keeps its native request in its first field, after the
// object header; null once disposed.
constexpr std::size_t kManagedWWWRequestOffset = 16;

WWW* NativeRequestOfManagedWWW(ScriptingObjectPtr self)
{
    WWW* request = nullptr;
    if (self != nullptr)
        std::memcpy(&request, reinterpret_cast<const char*>(self) + kManagedWWWRequestOffset,
                    sizeof(request));
    if (request == nullptr)
        RaiseNullException("WWW class has already been disposed.");
    return request;
}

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
};
const ScriptBindingRegistrationList s_AssetBundleBindings(kAssetBundleBindings);
} // namespace
