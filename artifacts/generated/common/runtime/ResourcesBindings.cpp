// Native bodies of OrvixEngine.Resources: loads by path, built-in resources,
// the all-objects search and unloading. Main thread.
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Mono/Behaviour/ScriptUtilities.h"
#include "Runtime/Mono/ICallString.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Services/Resources/BuiltinResources.h"
#include "Runtime/Services/Resources/ResourceManager.h"
#include "Runtime/Services/Unload/UnloadUnusedAssets.h"
#include "Runtime/Textures/Procedural/SubstanceSystem.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/ObjectModelBindings.h"
#include "artifacts/generated/common/runtime/ScriptAsyncOperation.h"

#include <string>

namespace
{
// Serves script requests to find, load and unload assets. A load walks the resource manager's
// entries for a path and returns the first object, or component of a GameObject, that fits the
// requested class, then waits for procedural work to finish. Built-in resources are found by class
// ID and name and pass the same class test. The other bodies forward to the object search and the
// unloading services, and the table at the end registers them all.
bool WrapperIsOfClass(ScriptingObjectPtr wrapper, ScriptingClassPtr klass)
{
    return wrapper != nullptr && ScriptingClassIsSubclassOf(ScriptingObjectGetClass(wrapper), klass);
}

// Several entries can share a path, so the class decides between them and the first match wins.
// With a component type, a GameObject at the path yields its component, not itself.
ScriptingObjectPtr FindResourceByPath(ICallString path, ScriptingObjectPtr systemType)
{
    // Must precede the class lookup, which needs a type object.
    ScriptingCheckNotNull(systemType);
    ScriptingClassPtr klass = ScriptingClassFromSystemType(systemType);
    ResourceManager* manager = GetResourceManager();
    if (manager == nullptr)
        return nullptr;
    // The manager folds A-Z itself.
    for (const ResourceContainerEntry& entry : manager->GetPathRange(path.ToUTF8()))
    {
        if (entry.second.Get() == nullptr)
            continue;
        // Dependencies are loaded before the wrapper is handed to a script. The object is then
        // fetched again, because the pointer tested above is not relied on after the preload.
        manager->PreloadDependencies(entry.second.GetInstanceID());
        Object* object = entry.second.Get();
        if (object == nullptr)
            continue;
        ScriptingObjectPtr wrapper = GetOrCreateManagedWrapper(object);
        if (WrapperIsOfClass(wrapper, klass))
            return wrapper;
        // Reached only when the object itself is not of the requested class.
        if (auto* gameObject = dynamic_cast<Orvix::GameObject*>(object))
        {
            // First only, not recursive, inactive ones included.
            if (ScriptingObjectPtr component = SearchComponents(*gameObject, systemType, nullptr, true,
                                                                false, true, false, true))
                return component;
        }
    }
    return nullptr;
}

// A procedural material found here may have queued its generation: the load
// answers once that work is done.
ScriptingObjectPtr ResourcesLoadBody(ICallString path, ScriptingObjectPtr systemType)
{
    ScriptingObjectPtr found = FindResourceByPath(path, systemType);
    // Runs even when nothing was found, since the search may still have queued work.
    if (SubstanceSystem* procedural = GetSubstanceSystem())
        procedural->WaitUntilIdle(nullptr);
    return found;
}

ScriptingArrayPtr ResourcesFindObjectsOfTypeAllBody(ScriptingObjectPtr systemType)
{
    return FindObjectsOfTypeImpl(systemType, kFindObjectsAll);
}

ScriptingObjectPtr ResourcesGetBuiltinResourceBody(ScriptingObjectPtr systemType, ICallString path)
{
    ScriptingCheckNotNull(systemType);
    const std::string name = path.ToUTF8();
    if (name.empty())
        RaiseArgumentException("Invalid path");
    ScriptingClassPtr klass = ScriptingClassFromSystemType(systemType);
    const ScriptingManager* scripting = GetScriptingManagerPtr();
    // Falls back to -1 when there is no scripting manager; the lookup below is still made with it.
    const int classID = scripting != nullptr ? scripting->ClassIDForScriptingClassByName(klass) : -1;
    Object* object = GetBuiltinResources().GetResource(classID, name.c_str());
    ScriptingObjectPtr wrapper = object != nullptr ? GetOrCreateManagedWrapper(object) : nullptr;
    // Checks the actual class of what was found, so a resource of another class gives null, as
    // does a missing one.
    return WrapperIsOfClass(wrapper, klass) ? wrapper : nullptr;
}

// By the cached pointer, unchecked: a null or destroyed asset does nothing.
void ResourcesUnloadAssetBody(ScriptingObjectPtr asset)
{
    if (auto* object = static_cast<Object*>(GetCachedPtrFromScriptingWrapper(asset)))
        UnloadAssetObject(object);
}

ScriptingObjectPtr ResourcesUnloadUnusedAssetsBody()
{
    // The script receives an operation object to wait on, so it should not assume the unloading is
    // finished when the call returns.
    return NewScriptAsyncOperation(UnloadUnusedAssetsAsync(1));
}

void Register_OrvixEngine_Resources_Load()
{
    AddInternalCall("OrvixEngine.Resources::Load",
                    reinterpret_cast<const void*>(&ResourcesLoadBody));
}

void Register_OrvixEngine_Resources_FindObjectsOfTypeAll()
{
    AddInternalCall("OrvixEngine.Resources::FindObjectsOfTypeAll",
                    reinterpret_cast<const void*>(&ResourcesFindObjectsOfTypeAllBody));
}

void Register_OrvixEngine_Resources_GetBuiltinResource()
{
    AddInternalCall("OrvixEngine.Resources::GetBuiltinResource",
                    reinterpret_cast<const void*>(&ResourcesGetBuiltinResourceBody));
}

void Register_OrvixEngine_Resources_UnloadAsset()
{
    AddInternalCall("OrvixEngine.Resources::UnloadAsset",
                    reinterpret_cast<const void*>(&ResourcesUnloadAssetBody));
}

void Register_OrvixEngine_Resources_UnloadUnusedAssets()
{
    AddInternalCall("OrvixEngine.Resources::UnloadUnusedAssets",
                    reinterpret_cast<const void*>(&ResourcesUnloadUnusedAssetsBody));
}

const ScriptBindingRegistrationFunction kResourcesBindings[] = {
    &Register_OrvixEngine_Resources_Load,
    &Register_OrvixEngine_Resources_FindObjectsOfTypeAll,
    &Register_OrvixEngine_Resources_GetBuiltinResource,
    &Register_OrvixEngine_Resources_UnloadAsset,
    &Register_OrvixEngine_Resources_UnloadUnusedAssets,
};
// Static initialisation hands over the table; a body without an entry there is not registered.
const ScriptBindingRegistrationList s_ResourcesBindings(kResourcesBindings);
} // namespace
