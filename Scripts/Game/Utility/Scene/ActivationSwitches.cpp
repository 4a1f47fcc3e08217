/*
 * Switches objects and components on and off: a menu that steps through entries and shows the
 * active one's name, and a switch that turns its content on or off by device group. The menu keeps
 * its place in currentEntry, and ShowNext changes both the activation and the caption. The content
 * switch makes its decision in ApplyForThisBuild and hands it to SetContentActive, which applies
 * one state to the listed objects, optionally the children, and the listed behaviours.
 */
#include "Scripts/Game/Utility/Scene/ActivationSwitches.h"

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/TextComponents.h"
#include "Scripts/OrvixEngine/Transform.h"

namespace Kelvandor
{
using OrvixEngine::GameObject;
using OrvixEngine::Object;

// Sets the index and the caption but does not touch which entries are active; that first happens
// in ShowNext. Needs at least one entry.
void CycleActivationMenu::ShowFirstCaption()
{
    currentEntry = 0;
    ScriptNullCheck(caption)->set_text(
        ScriptNullCheck(ScriptNullCheck(entries)->At(0))->get_name());
}

void CycleActivationMenu::ShowNext()
{
    const std::int32_t count = ScriptNullCheck(entries)->Length();
    // Wraps to the first entry: with three entries, 0, 1, 2 lead to 1, 2, 0. An index past the end
    // also returns to 0.
    const std::int32_t next = currentEntry + 1 < count ? currentEntry + 1 : 0;
    // Sets all entries rather than just the old and new one, so exactly one is active afterwards,
    // whatever their state was before, provided no object is listed twice.
    for (std::int32_t i = 0; i < count; ++i)
        ScriptNullCheck(entries->AtUnchecked(i))->SetActive(i == next);
    currentEntry = next;
    ScriptNullCheck(caption)->set_text(ScriptNullCheck(entries->At(next))->get_name());
}

void DeviceClassContentSwitch::Ctor()
{
    // Starts with empty arrays, so SetContentActive has nothing to do for a list that was not
    // filled.
    content = ScriptArrayNew<GameObject*>(0);
    behaviours = ScriptArrayNew<OrvixEngine::Behaviour*>(0);
}

void DeviceClassContentSwitch::ApplyForThisBuild()
{
    // This build counts as handheld: content of the Handheld group is turned on and content of the
    // Desktop group is turned off.
    SetContentActive(group == DeviceGroup::Handheld);
}

namespace
{
// Releases the enumerator when it supports release, also when a step raises.
struct EnumeratorRelease
{
    System::Object* enumerator;
    ~EnumeratorRelease()
    {
        if (auto* disposable = ScriptAs<System::IDisposable>(enumerator))
            disposable->Dispose();
    }
};
} // namespace

void DeviceClassContentSwitch::SetContentActive(bool on)
{
    for (std::int32_t i = 0; i < ScriptNullCheck(content)->Length(); ++i)
    {
        GameObject* item = content->AtUnchecked(i);
        // Empty slots in content are allowed and skipped; the behaviours below must have their
        // slots filled.
        if (Object::op_Inequality(item, nullptr))
            item->SetActive(on);
    }
    if (includeChildren)
    {
        // Walks the direct children. Deeper descendants keep their own active flag and are hidden
        // or shown through their parent.
        System::Collections::IEnumerator* children = get_transform()->GetEnumerator();
        EnumeratorRelease release{children};
        while (ScriptNullCheck(children)->MoveNext())
            ScriptNullCheck(ScriptCast<OrvixEngine::Transform>(children->get_Current()))
                ->get_gameObject()
                ->SetActive(on);
    }
    // Behaviours are enabled or disabled as components, so the objects carrying them stay as they
    // are.
    for (std::int32_t i = 0; i < ScriptNullCheck(behaviours)->Length(); ++i)
        ScriptNullCheck(behaviours->AtUnchecked(i))->set_enabled(on);
}

namespace
{
ORVIX_SCRIPT_CLASS(CycleActivationMenu, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(caption, entries, currentEntry);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Start, ShowFirstCaption, ShowNext);
}
ORVIX_SCRIPT_CLASS(DeviceGroup, kGameImage, kGameNamespace)
{
    ORVIX_ENUM_VALUES(Desktop, Handheld);
}
ORVIX_SCRIPT_CLASS(DeviceClassContentSwitch, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(group, content, behaviours, includeChildren);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(OnEnable, ApplyForThisBuild, SetContentActive);
}
} // namespace
} // namespace Kelvandor
