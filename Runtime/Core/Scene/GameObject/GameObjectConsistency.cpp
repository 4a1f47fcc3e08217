// The repair of a GameObject's component list after loading: duplicates,
// components that cannot be loaded, stale class IDs, broken back references
// and the single Transform. Every message is an error carrying the
// GameObject's instance ID. Main thread.
#include "Runtime/Core/Scene/GameObject/GameObject.h"

#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Objects/PersistentManagerBridge.h"
#include "Runtime/Core/Scene/GameObject/Component.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Strings/StringFormat.h"

namespace
{
// Components of a class this player does not register.
constexpr int kUnregisteredComponentClassID = 17;
// Hide flags given to a component that another GameObject claims.
constexpr int kOrphanedComponentHideFlags = 61;

bool SameComponent(const Orvix::GameObject::ComponentPair& a,
                   const Orvix::GameObject::ComponentPair& b)
{
    // IDs decide as soon as either entry has one, since unloaded components all have null
    // pointers: IDs 10 and 12, both null, stay distinct. Pointers count only when neither has an
    // ID, so two wholly empty entries are the same.
    if (a.componentID != kInstanceIDNone || b.componentID != kInstanceIDNone)
        return a.componentID == b.componentID;
    return a.component == b.component;
}
} // namespace

namespace Orvix
{
// The steps build on one another: step 2 fills in missing pointers, step 3 reads class IDs through
// them, step 4 drops entries that still have none, and the Transform step comes last, on a list
// whose class IDs and back references are settled.
void GameObject::CheckConsistency()
{
    EditorExtension::CheckConsistency();
    const InstanceID selfID = GetInstanceID();
    // The line is a parameter because __LINE__ inside the lambda would give the same number for
    // all reports.
    const auto report = [selfID](const std::string& message, int line)
    { ReportLogMessage(message.c_str(), 0, "", line, kLogModeError, selfID); };

    // 1. Later entries of the same component.
    for (std::size_t i = 0; i < m_Components.size(); ++i)
    {
        // The index moves on only when nothing was erased, since the next entry slides into place
        // j. The earliest entry keeps its position: IDs 10, 12, 10 become 10, 12.
        for (std::size_t j = i + 1; j < m_Components.size();)
        {
            if (!SameComponent(m_Components[i], m_Components[j]))
            {
                ++j;
                continue;
            }
            // Reported before the erase, while entry j still holds the class ID the message names.
            report(FormatString("Object %s (named '%s') has multiple entries of the same %s "
                                "component. Removing it!",
                                ClassNameOfObject(this), GetName(),
                                ClassIDToString(m_Components[j].classID)),
                   __LINE__);
            m_Components.erase(m_Components.begin() + j);
        }
    }

    // 2. Components neither loaded nor loadable.
    for (std::size_t i = 0; i < m_Components.size();)
    {
        ComponentPair& pair = m_Components[i];
        // An entry without an ID has nothing to look up and passes; if it has no pointer either,
        // step 4 removes it.
        if (pair.componentID == kInstanceIDNone || IsObjectAvailable(pair.componentID))
        {
            if (pair.component == nullptr && pair.componentID != kInstanceIDNone)
            {
                Object* object = DereferencePPtr(pair.componentID);
                // The class is checked before the cast. An object that is no Component leaves the
                // pointer null, and step 4 then removes the entry.
                if (object != nullptr && object->IsDerivedFrom(Component::kClassID))
                    pair.component = static_cast<Component*>(object);
            }
            ++i;
            continue;
        }
        // This class ID is dropped without an error; other unavailable components are reported.
        if (pair.classID == kUnregisteredComponentClassID)
        {
            if (IPersistentManagerBridge* persistentManager = GetPersistentManagerBridge())
                persistentManager->MakeObjectUnpersistent(pair.componentID, true);
            if (Object* stale = FindObjectInInstanceIDMap(pair.componentID))
                DestroyObjectNow(stale);
        }
        else
        {
            report(FormatString("Component %s could not be loaded when loading game object. "
                                "Cleaning up!",
                                ClassIDToString(pair.classID)),
                   __LINE__);
        }
        m_Components.erase(m_Components.begin() + i);
    }

    // 3. Class IDs from the components themselves.
    for (ComponentPair& pair : m_Components)
    {
        // Queries, message dispatch and GetTransform go by this stored ID, so a stale one would
        // hide the component or pick the wrong handler.
        if (pair.component != nullptr)
            pair.classID = pair.component->GetClassID();
    }

    // 4. Back references.
    for (std::size_t i = 0; i < m_Components.size();)
    {
        // A copy, as the component is still used while the list entry may be erased.
        const ComponentPair pair = m_Components[i];
        if (pair.component == nullptr)
        {
            report(FormatString("Failed to load component (%s)! Removing it!",
                                ClassIDToString(pair.classID)),
                   __LINE__);
            m_Components.erase(m_Components.begin() + i);
            continue;
        }
        GameObject* owner = pair.component->GetGameObjectPtr();
        if (owner == this)
        {
            ++i;
            continue;
        }
        if (owner == nullptr)
        {
            report(FormatString("Component (%s) has a broken GameObject reference. Fixing!",
                                ClassIDToString(pair.classID)),
                   __LINE__);
            // An unowned component is adopted and its entry kept; only the link was absent.
            pair.component->SetGameObjectInternal(this);
            ++i;
            continue;
        }
        report(FormatString("Failed to load component (%s)! Removing it!",
                            ClassIDToString(pair.classID)),
               __LINE__);
        // Another GameObject holds the link, so only the entry here goes. The component is not
        // destroyed and its link stays with the other GameObject.
        pair.component->SetHideFlags(kOrphanedComponentHideFlags);
        m_Components.erase(m_Components.begin() + i);
    }

    // 5. Exactly one Transform, first in the list.
    if (EnsureSingleTransform(*this, false, false))
    {
        // The result only selects the message: for a persistent GameObject the error says the
        // Transforms were left alone, otherwise that they were merged.
        if (IsPersistent())
            report("Prefab has multiple Transform components! Removing them automatically would "
                   "not be safe.",
                   __LINE__);
        else
            report("GameObject has multiple Transform components! Merged into single one.",
                   __LINE__);
    }
}
} // namespace Orvix
