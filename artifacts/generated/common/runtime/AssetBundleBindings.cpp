// Native bodies of OrvixEngine.WWW.assetBundle, OrvixEngine.AssetBundle.Unload
// and its asset loads (at once and on the loading thread), the four
// OrvixEngine.AssetBundleManifest queries and OrvixEngine.AssetBundleCreateRequest.
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ICallString.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Services/AssetBundles/AssetBundle.h"
#include "Runtime/Services/AssetBundles/AssetBundleAssetLoading.h"
#include "Runtime/Services/AssetBundles/AssetBundleCreateOperation.h"
#include "Runtime/Services/AssetBundles/AssetBundleLoading.h"
#include "Runtime/Services/AssetBundles/AssetBundleManifest.h"
#include "Runtime/Services/WWW/WWW.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/ManagedNativeField.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
// Returns null to the script when the request has no bundle to give, so a script has to test the
// result.
ScriptingObjectPtr WWWGetAssetBundleBody(ScriptingObjectPtr self)
{
    WWW* request = NativeRequestOfManagedWWW(self);
    AssetBundle* bundle = GetAssetBundle(*request);
    return bundle != nullptr ? GetOrCreateManagedWrapper(bundle) : nullptr;
}


// Turns a script receiver into a live bundle in two steps: the checked lookup deals with a null or
// destroyed wrapper, the cast with an object of another type. Both end in an exception, so callers
// get a reference and need no test.
AssetBundle& NativeBundle(ScriptingObjectPtr self)
{
    // The lookup yields the base type, hence the dynamic_cast; a static one would let a wrapper of
    // some other object pass as a bundle. The dereference below relies on the raise not returning.
    AssetBundle* bundle = dynamic_cast<AssetBundle*>(NativeObjectFromScriptingWrapperChecked(self));
    if (bundle == nullptr)
        RaiseNullExceptionObject(self);
    return *bundle;
}

// An object is accepted when its wrapper's class is the requested type or
// derives from or implements it.
bool WrapperIsOfRequestedClass(Object& object, void* requested)
{
    // The test needs a managed class, so a wrapper is made even for an object that is then turned
    // down.
    ScriptingObjectPtr wrapper = GetOrCreateManagedWrapper(&object);
    // An object for which no wrapper can be had counts as not matching, and its class is not
    // looked at.
    return wrapper != nullptr &&
           ScriptingClassIsSubclassOf(ScriptingObjectGetClass(wrapper), static_cast<ScriptingClassPtr>(requested));
}

// Loads at once and returns the asset's wrapper, or null when no object under that name passes the
// type filter.
ScriptingObjectPtr AssetBundleLoadAssetBody(ScriptingObjectPtr self, ICallString name, ScriptingObjectPtr systemType)
{
    AssetBundle& bundle = NativeBundle(self);
    // Has to precede the next line, which reads the class out of the type object.
    ScriptingCheckNotNull(systemType);
    ScriptingClassPtr klass = ScriptingClassFromSystemType(systemType);
    // The class is passed next to the filter and comes back to it as its second argument for each
    // candidate.
    Object* object = bundle.LoadAsset(name.ToUTF8(), &WrapperIsOfRequestedClass, klass);
    return object != nullptr ? GetOrCreateManagedWrapper(object) : nullptr;
}

void AssetBundleUnloadBody(ScriptingObjectPtr self, std::int32_t unloadAllLoadedObjects)
{
    // Unload takes a reference, so a null or destroyed receiver raises before anything is
    // unloaded. Any non-zero flag counts as true.
    AssetBundle::Unload(NativeBundle(self), unloadAllLoadedObjects != 0);
}

// Same order of checks as the single load, but gives an array of all matches instead of one
// wrapper.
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
    // Sized from the finished list: three matches give length 3 with indices 0 to 2, and no match
    // gives an empty array, not null.
    ScriptingArrayPtr result = ScriptingArrayNew(elementClass, static_cast<std::int32_t>(objects.size()));
    // Keeps the order of the loaded list; the filter has already had a wrapper for each accepted
    // object, so this normally fetches existing ones.
    for (std::size_t i = 0; i < objects.size(); ++i)
        ScriptingArraySetElementObject(result, static_cast<std::int32_t>(i), GetOrCreateManagedWrapper(objects[i]));
    return result;
}

// Prefers the class cached by the manager and looks it up by name only when there is no manager or
// no cached entry. The result can still be null, which StartAssetBundleRequest handles.
ScriptingClassPtr AssetBundleRequestClass()
{
    if (const ScriptingManager* manager = GetScriptingManagerPtr())
    {
        if (ScriptingClassPtr klass = manager->GetCommonClasses().m_AssetBundleRequest)
            return klass;
    }
    return FindScriptingClass("OrvixEngine.dll", "OrvixEngine", "AssetBundleRequest");
}

// Stores an object reference straight into a managed field, found by name. It fits reference-type
// fields only, as it writes exactly one pointer.
void WriteRequestField(ScriptingObjectPtr request, ScriptingClassPtr klass, const char* name,
                       void* value)
{
    ScriptingFieldPtr field = ScriptingClassGetField(klass, name);
    // A field the managed class lacks is skipped without a message, so renaming one in the managed
    // class leaves it unset.
    if (field == nullptr)
        return;
    // The offset counts from the start of the object. The address of value is passed, so the
    // pointer itself is copied, 8 bytes on a 64-bit target, and not what it points to.
    std::memcpy(reinterpret_cast<char*>(request) + ScriptingFieldGetOffset(field), &value,
                sizeof(value));
}

// A new managed AssetBundleRequest, made without running a constructor, that
// takes over the operation's reference; it also keeps the bundle, the name as
// the script passed it and the type, which its asset getters load with.
ScriptingObjectPtr StartAssetBundleRequest(ScriptingObjectPtr self, ICallString name,
                                           ScriptingObjectPtr systemType, bool withSubAssets)
{
    // Resolved first so that a bad receiver raises before a load is started that nobody could take
    // over.
    AssetBundle& bundle = NativeBundle(self);
    // The operation comes with a reference that this function must pass on or release: the request
    // takes it on success, the error path releases it. The type plays no part in starting the
    // load; it is only stored for later.
    LoadAssetBundleOperation* operation = bundle.LoadAssetAsync(name.ToUTF8(), withSubAssets);
    ScriptingClassPtr klass = AssetBundleRequestClass();
    ScriptingObjectPtr request = klass != nullptr ? ScriptingObjectNew(klass) : nullptr;
    if (request == nullptr)
    {
        // Only when the engine assembly lacks the class: the load runs on
        // without a handle.
        ReportLogMessage("The asset load cannot be handed to scripts: no managed "
                         "AssetBundleRequest could be made; it runs without a handle.",
                         0, __FILE__, __LINE__, kLogModeError, 0);
        // Gives up the reference that the request would have taken; the pointer must not be used
        // after this.
        operation->Release();
        return nullptr;
    }
    // The reference changes hands here, so no path after this line may release the operation.
    WriteManagedNativeField<AsyncOperation>(request, operation);
    // Storing the bundle's wrapper in the request keeps it reachable for the garbage collector as
    // long as the script holds the request.
    WriteRequestField(request, klass, "m_AssetBundle", self);
    // The original managed string is stored, not the UTF-8 copy that went to the loader, which is
    // gone by now.
    WriteRequestField(request, klass, "m_Path", name.GetScriptingString());
    WriteRequestField(request, klass, "m_Type", systemType);
    return request;
}

// Differs from the variant below only in the flag, which decides whether sub-assets are loaded
// along with the named asset.
ScriptingObjectPtr AssetBundleLoadAssetAsyncBody(ScriptingObjectPtr self, ICallString name,
                                                 ScriptingObjectPtr systemType)
{
    return StartAssetBundleRequest(self, name, systemType, false);
}

ScriptingObjectPtr AssetBundleLoadAssetWithSubAssetsAsyncBody(ScriptingObjectPtr self, ICallString name,
                                                              ScriptingObjectPtr systemType)
{
    return StartAssetBundleRequest(self, name, systemType, true);
}

// The operation of a create request; script code can make a request with
// `new`, which holds none, so a missing one raises like the other operation
// bodies instead of being read through.
AssetBundleCreateOperation* NativeCreateOperation(ScriptingObjectPtr self)
{
    auto* operation = ReadManagedNativeField<AssetBundleCreateOperation>(self);
    // RaiseNullException is relied on not to return, so callers may use the pointer without a
    // test.
    if (operation == nullptr)
        RaiseNullException("GetRef");
    return operation;
}

// Gentler than DisableCompatibilityChecks: a request without an operation gives null here and does
// not raise, so a script can ask at any time.
ScriptingObjectPtr CreateRequestGetAssetBundleBody(ScriptingObjectPtr self)
{
    auto* operation = ReadManagedNativeField<AssetBundleCreateOperation>(self);
    if (operation == nullptr)
        return nullptr;
    // The operation names its bundle by instance ID and not by pointer, so the object is looked up
    // afresh on each call. kInstanceIDNone means there is no bundle to return.
    const InstanceID bundleID = operation->GetAssetBundleID();
    if (bundleID == kInstanceIDNone)
        return nullptr;
    // The map of existing objects is asked first; InstanceIDToObject is the fallback when it has
    // no entry. If both come back empty, the script gets null.
    Object* bundle = FindObjectInInstanceIDMap(bundleID);
    if (bundle == nullptr)
        bundle = InstanceIDToObject(bundleID);
    return bundle != nullptr ? GetOrCreateManagedWrapper(bundle) : nullptr;
}

// Goes through NativeCreateOperation, so a request made with `new` raises. It works in one
// direction: no body in this file turns the checks on again.
void CreateRequestDisableCompatibilityChecksBody(ScriptingObjectPtr self)
{
    NativeCreateOperation(self)->SetEnableCompatibilityChecks(false);
}

// The manifest's counterpart of NativeBundle, with the same two steps and the same exception for a
// wrapper of another type.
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
    // The names are copied into a new managed array on each call, so a script that changes its
    // array does not change the manifest.
    return StringVectorToScriptArray(NativeManifest(self).GetAllAssetBundles());
}

ScriptingArrayPtr ManifestGetAllAssetBundlesWithVariantBody(ScriptingObjectPtr self)
{
    return StringVectorToScriptArray(NativeManifest(self).GetAllAssetBundlesWithVariant());
}

// The hash is returned by value, so the native struct has to have the same size and layout as the
// managed one.
Hash128 ManifestGetAssetBundleHashBody(ScriptingObjectPtr self, ICallString name)
{
    // Receiver first, name second: a bad receiver raises before the name is converted.
    AssetBundleManifest& manifest = NativeManifest(self);
    return manifest.GetAssetBundleHash(name.ToUTF8());
}

ScriptingArrayPtr ManifestGetAllDependenciesBody(ScriptingObjectPtr self, ICallString name)
{
    AssetBundleManifest& manifest = NativeManifest(self);
    return StringVectorToScriptArray(manifest.GetAllDependencies(name.ToUTF8()));
}

// Binds by full managed name. The cast hides the body's signature from the compiler, so a changed
// parameter list on either side goes unnoticed until the call is made.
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

// The _Internal names are the managed methods that reach native code, so the text here must follow
// them and not a public method a script calls.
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

void Register_OrvixEngine_AssetBundle_LoadAssetAsync_Internal()
{
    AddInternalCall("OrvixEngine.AssetBundle::LoadAssetAsync_Internal",
                    reinterpret_cast<const void*>(&AssetBundleLoadAssetAsyncBody));
}

void Register_OrvixEngine_AssetBundle_LoadAssetWithSubAssetsAsync_Internal()
{
    AddInternalCall("OrvixEngine.AssetBundle::LoadAssetWithSubAssetsAsync_Internal",
                    reinterpret_cast<const void*>(&AssetBundleLoadAssetWithSubAssetsAsyncBody));
}

void Register_OrvixEngine_AssetBundleCreateRequest_get_assetBundle()
{
    AddInternalCall("OrvixEngine.AssetBundleCreateRequest::get_assetBundle",
                    reinterpret_cast<const void*>(&CreateRequestGetAssetBundleBody));
}

void Register_OrvixEngine_AssetBundleCreateRequest_DisableCompatibilityChecks()
{
    AddInternalCall("OrvixEngine.AssetBundleCreateRequest::DisableCompatibilityChecks",
                    reinterpret_cast<const void*>(&CreateRequestDisableCompatibilityChecksBody));
}

// The link between the registration functions and the list below; a function without an entry here
// is not part of it, and its managed call stays unbound by this list.
const ScriptBindingRegistrationFunction kAssetBundleBindings[] = {
    &Register_OrvixEngine_AssetBundle_LoadAsset_Internal,
    &Register_OrvixEngine_AssetBundle_LoadAssetWithSubAssets_Internal,
    &Register_OrvixEngine_WWW_get_assetBundle,
    &Register_OrvixEngine_AssetBundle_Unload,
    &Register_OrvixEngine_AssetBundleManifest_GetAllAssetBundles,
    &Register_OrvixEngine_AssetBundleManifest_GetAllAssetBundlesWithVariant,
    &Register_OrvixEngine_AssetBundleManifest_GetAssetBundleHash,
    &Register_OrvixEngine_AssetBundleManifest_GetAllDependencies,
    &Register_OrvixEngine_AssetBundle_LoadAssetAsync_Internal,
    &Register_OrvixEngine_AssetBundle_LoadAssetWithSubAssetsAsync_Internal,
    &Register_OrvixEngine_AssetBundleCreateRequest_get_assetBundle,
    &Register_OrvixEngine_AssetBundleCreateRequest_DisableCompatibilityChecks,
};
// Takes the table during static initialisation, so no function in this file has to be called for
// it.
const ScriptBindingRegistrationList s_AssetBundleBindings(kAssetBundleBindings);
} // namespace
