// Native bodies of OrvixEngine.Resources.
#include "Runtime/Core/Objects/Classes/ClassIDs.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Scene/GameObject/Component.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Mono/ICallString.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Services/Resources/ResourceManager.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

#include <string>

namespace
{

bool WrapperIsOfClass(ScriptingObjectPtr wrapper, ScriptingClassPtr klass)
{
    return wrapper != nullptr && ScriptingClassIsSubclassOf(ScriptingObjectGetClass(wrapper), klass);
}

// The first component of the game object (inactive ones included) of the
// class: by engine class when the class stands for one, else among the
// script components by their instance's class.
ScriptingObjectPtr FirstComponentOfClass(Orvix::GameObject& gameObject, ScriptingClassPtr klass)
{
    const ScriptingManager* scripting = GetScriptingManagerPtr();
    const int classID = scripting != nullptr ? scripting->GetClassIDForScriptingClass(klass) : -1;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Orvix::Component* component = gameObject.GetComponentPtrAtIndex(i);
        if (component == nullptr)
            continue;
        if (classID != -1)
        {
            if (component->IsDerivedFrom(classID))
                return GetOrCreateManagedWrapper(component);
        }
        else if (component->GetClassID() == kScriptComponentClassID)
        {
            ScriptingObjectPtr instance = GetOrCreateManagedWrapper(component);
            if (WrapperIsOfClass(instance, klass))
                return instance;
        }
    }
    return nullptr;
}

ScriptingObjectPtr ResourcesLoadBody(ICallString path, ScriptingObjectPtr systemType)
{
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
        manager->PreloadDependencies(entry.second.GetInstanceID());
        Object* object = entry.second.Get();
        if (object == nullptr)
            continue;
        ScriptingObjectPtr wrapper = GetOrCreateManagedWrapper(object);
        if (WrapperIsOfClass(wrapper, klass))
            return wrapper;
        if (auto* gameObject = dynamic_cast<Orvix::GameObject*>(object))
        {
            if (ScriptingObjectPtr component = FirstComponentOfClass(*gameObject, klass))
                return component;
        }
    }
    return nullptr;
}

void Register_OrvixEngine_Resources_Load()
{
    AddInternalCall("OrvixEngine.Resources::Load",
                    reinterpret_cast<const void*>(&ResourcesLoadBody));
}

const ScriptBindingRegistrationFunction kResourcesBindings[] = {
    &Register_OrvixEngine_Resources_Load,
};
const ScriptBindingRegistrationList s_ResourcesBindings(kResourcesBindings);
} // namespace
