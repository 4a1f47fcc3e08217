/*
 * Keeps a list of the panels found on the direct children and opens or closes them, singly by
 * class or as the current state's set. Awake publishes the instance and fills the list, and the
 * class lookups search it afterwards. A state's set is usually built with FindAll, handed over
 * with SetStateObjects, then opened and later closed as a whole. Lookups that fail are logged and
 * skipped, so one absent panel does not stop the others.
 */
#include "Scripts/Game/Screens/SceneObjectRegistry.h"

#include "Platform/ScriptRuntime/BaseLibrary/Type.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Screens/PanelBase.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Transform.h"

namespace Kelvandor
{
using OrvixEngine::Debug;
using OrvixEngine::Transform;

namespace
{
void LogMissing(System::Type* type)
{
    Debug::LogError(System::String::Concat(SceneObjectRegistry::MissingPanelText(), type));
}
} // namespace

System::String* SceneObjectRegistry::MissingPanelText()
{
    return ORVIX_STR("No scene panel of the class ");
}

void SceneObjectRegistry::Ctor()
{
    // Both lists exist from construction, so entering or leaving a state before a set was given
    // loops over an empty list.
    panels = ScriptNew<PanelList>();
    statePanels = ScriptNew<PanelList>();
}

void SceneObjectRegistry::Awake()
{
    instance = this;
    Collect();
}

// Panels are appended in child order, which decides the match when two children carry the same
// class. The list is not cleared first, so each further run would add the same panels again.
void SceneObjectRegistry::Collect()
{
    Transform* own = get_transform();
    const std::int32_t count = own->get_childCount();
    for (std::int32_t i = 0; i < count; ++i)
    {
        Transform* child = own->GetChild(i);
        PanelBase* panel = child->get_gameObject()->GetComponent<PanelBase>();
        if (OrvixEngine::Object::op_Implicit(panel))
        {
            ScriptNullCheck(panels)->Add(panel);
            continue;
        }
        auto* arguments = ScriptArrayNew<System::Object*>(1);
        arguments->At(0) = child;
        Debug::LogErrorFormat(ORVIX_STR("The scene object {0} carries no panel"), arguments);
    }
}

PanelBase* SceneObjectRegistry::Find(System::Type* type)
{
    ScriptClass* wanted = ScriptClassFromSystemType(type);
    for (PanelBase* panel : *ScriptNullCheck(panels))
    {
        // Compares class identity, so asking for a shared base such as PanelBase does not return a
        // panel derived from it. Null entries are passed over.
        if (panel != nullptr && panel->GetClass() == wanted)
            return panel;
    }
    return nullptr;
}

// The result can be shorter than types, so positions need not correspond: for three types with the
// second one absent, index 1 holds the third type's panel. A type given twice adds its panel
// twice.
SceneObjectRegistry::PanelList* SceneObjectRegistry::FindAll(ScriptArray<System::Type*>* types)
{
    auto* found = ScriptNew<PanelList>();
    ScriptNullCheck(types);
    for (std::int32_t i = 0; i < types->Length(); ++i)
    {
        System::Type* type = types->AtUnchecked(i);
        if (PanelBase* panel = Find(type))
            found->Add(panel);
        else
            LogMissing(type);
    }
    return found;
}

// The old list is emptied in place, so anyone still holding it sees it lose its panels. The new
// list must be a different object, or it would be emptied as well. No panel is opened or closed
// here.
void SceneObjectRegistry::SetStateObjects(PanelList* list)
{
    if (statePanels != nullptr)
        statePanels->Clear();
    statePanels = list;
}

void SceneObjectRegistry::EnterStateObjects()
{
    for (PanelBase* panel : *ScriptNullCheck(statePanels))
        ScriptNullCheck(panel)->Open();
}

// Works on the set held at the time of the call, so it has to run before SetStateObjects replaces
// that set; afterwards it would close the new state's panels and not the old ones.
void SceneObjectRegistry::ExitStateObjects()
{
    for (PanelBase* panel : *ScriptNullCheck(statePanels))
        ScriptNullCheck(panel)->Close();
}

// Leaves statePanels alone, so a panel opened this way is closed by ExitStateObjects only if the
// current set also lists it; otherwise it needs its own ClosePanel.
void SceneObjectRegistry::OpenPanel(System::Type* type)
{
    if (PanelBase* panel = Find(type))
        panel->Open();
    else
        LogMissing(type);
}

void SceneObjectRegistry::ClosePanel(System::Type* type)
{
    if (PanelBase* panel = Find(type))
        panel->Close();
    else
        LogMissing(type);
}

namespace
{
ORVIX_SCRIPT_CLASS(SceneObjectRegistry, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_STATIC_FIELDS(instance);
    builder.Field("panels", &SceneObjectRegistry::panels, kScriptFieldPrivate);
    ORVIX_FIELDS(statePanels);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Awake, OnDestroy, Collect, Find, FindAll, SetStateObjects, get_statePanels,
                  EnterStateObjects, ExitStateObjects, OpenPanel, ClosePanel);
}
} // namespace
} // namespace Kelvandor
