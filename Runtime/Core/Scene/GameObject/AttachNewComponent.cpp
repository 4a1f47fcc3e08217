/*
 * Creates a component by class ID and takes it through attaching, script setup, reset and the
 * after-load step in a fixed order. Several of those steps can run code that destroys the
 * component or its GameObject, so instance IDs are recorded up front and checked before either
 * pointer is used again. The script-class variant only resolves the managed class to its script
 * object and then follows the same path.
 */
#include "Runtime/Core/Scene/GameObject/AttachNewComponent.h"

#include "Runtime/Base/Strings/StringFormat.h"
#include "Runtime/Core/Objects/Classes/ClassIDs.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/GameObject/Component.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/ScriptComponentBridge.h"
#include "Runtime/Core/Scene/Transform/RectTransform.h"
#include "Runtime/Core/Scene/Transform/Transform.h"

namespace
{

void AppendError(std::string* errorText, const std::string& message)
{
    if (errorText != nullptr)
        *errorText += message;
}
} // namespace

Orvix::Component* AttachNewComponent(Orvix::GameObject& gameObject, int classID,
                                     ScriptingClassPtr klass, Object* scriptObject,
                                     std::string* errorText)
{
    // Only a second plain Transform is refused here, before anything is created. A RectTransform
    // passes even when a Transform exists, and EnsureSingleTransform settles the pair after
    // attaching.
    if (classID == Transform::kClassID &&
        gameObject.QueryComponentExactClassID(Transform::kClassID) != nullptr)
    {
        AppendError(errorText,
                    FormatString("Can't add a %s component because one is already added.",
                                 ClassIDToString(Transform::kClassID)));
        return nullptr;
    }
    Object* object =
        Object::CreateByClassID(classID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault);
    if (object == nullptr || !object->IsDerivedFrom(Orvix::Component::kClassID))
    {
        // An object that was made but isn't a component has no owner yet, so it is destroyed here
        // instead of leaking.
        if (object != nullptr)
            DestroyObjectNow(object);
        AppendError(errorText,
                    FormatString("Can't add component because the component '%s' can't be "
                                 "produced.",
                                 ClassIDToString(classID)));
        return nullptr;
    }
    Orvix::Component* component = static_cast<Orvix::Component*>(object);
    // Read while both objects are surely alive; after a callback the pointers may dangle and can't
    // be asked for their IDs.
    const InstanceID componentID = component->GetInstanceID();
    const InstanceID gameObjectID = gameObject.GetInstanceID();
    component->Reset();
    // Attaching runs OnAfterLoad and messages, and setting the script runs
    // script code: either may destroy the component or its GameObject.
    AttachComponent(gameObject, *component);
    // Both must survive: the steps below use the component, and EnsureSingleTransform needs the
    // GameObject.
    if (!IsObjectStillRegistered(componentID, component) ||
        !IsObjectStillRegistered(gameObjectID, &gameObject))
        return nullptr;
    if (IsDerivedFromClassID(classID, kScriptComponentClassID))
    {
        // Without a bridge the component stays attached but gets no script from here.
        if (IScriptComponentBridge* bridge = GetScriptComponentBridge())
            bridge->SetScript(*component, scriptObject, klass);
        if (!IsObjectStillRegistered(componentID, component) ||
            !IsObjectStillRegistered(gameObjectID, &gameObject))
            return nullptr;
    }
    // Repeats the reset made before attaching, now with the GameObject and any script in place.
    component->Reset();
    component->ResetAndNotify();
    if (classID == Transform::kClassID || classID == RectTransform::kClassID)
        EnsureSingleTransform(gameObject, classID == Transform::kClassID, true);
    // Checks the component alone, because the GameObject isn't used from here on.
    if (!IsObjectStillRegistered(componentID, component))
        return nullptr;
    component->OnAfterLoad(kAfterLoadCreatedAtRuntime);
    if (!IsObjectStillRegistered(componentID, component))
        return nullptr;
    return component;
}

Orvix::Component* AttachNewComponentOfScriptClass(Orvix::GameObject& gameObject, int classID,
                                                  ScriptingClassPtr klass, std::string* errorText)
{
    Object* scriptObject = nullptr;
    if (klass != nullptr)
    {
        // With no bridge the script object stays null, and klass is still passed on.
        if (IScriptComponentBridge* bridge = GetScriptComponentBridge())
            scriptObject = bridge->FindScriptObjectByClass(klass);
    }
    return AttachNewComponent(gameObject, classID, klass, scriptObject, errorText);
}
