/*
 * Keeps an on/off state, fades a check graphic to match it, and lets a group coordinate its active
 * toggles. Clicks and submits go through Flip to SetOn, which stores the state, consults the
 * group, updates the graphic and then raises the event. The group answers by calling SetOn on its
 * other members, so the two classes call each other and depend on the state being stored first.
 * JoinGroup maintains the member list as toggles are enabled, disabled or moved between groups.
 */
#include "Scripts/OrvixEngine.UI/Controls/Toggle.h"

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine.UI/Controls/ControlFields.h"
#include "Scripts/OrvixEngine.UI/EventSystem/PointerEventInfo.h"
#include "Scripts/OrvixEngine.UI/Graphics/Graphic.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/Canvas.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/Transform.h"

#include <string>

namespace OrvixEngine::UI
{
namespace
{
// The group's members that are on, tested one by one as it is stepped.
struct OnMemberIterator : ScriptIteratorOf<Toggle*>
{
    // Group and index are fields because the enumeration resumes in a new MoveNext call, where
    // locals would be lost.
    ToggleGroup* m_Group;
    std::int32_t m_Index;

    bool MoveNext_Impl()
    {
        // Count and state are read afresh at each step, so a member turned off before its turn is
        // passed over.
        ORVIX_ITERATOR_BEGIN
        for (m_Index = 0; m_Index < m_Group->members->get_Count(); ++m_Index)
        {
            if (m_Group->members->get_Item(m_Index)->get_isOn())
                ORVIX_YIELD(m_Group->members->get_Item(m_Index));
        }
        ORVIX_ITERATOR_END
    }
};
} // namespace

void Toggle::Ctor()
{
    switchEffect = SwitchEffect::Fade;
    valueChanged = ScriptNew<ToggleEvent>();
    Selectable::Ctor();
}

void Toggle::set_group(ToggleGroup* value)
{
    JoinGroup(value, true);
    // A change of group is shown at once, without a fade.
    ShowState(true);
}

void Toggle::SetOn(bool value, bool notify)
{
    if (m_IsOn == value)
        return;
    // Stored before the group is asked, because AnyOn reads it. When A turns on while B is on, the
    // group turns B off; B finds A already on and may stay off. B's event therefore comes before
    // A's.
    m_IsOn = value;
    if (Object::op_Implicit(m_Group) && IsActiveComponent())
    {
        if (m_IsOn)
            m_Group->OnMemberTurnedOn(this);
        else if (!m_Group->AnyOn() && !m_Group->get_allowAllOff())
        {
            // The last member on may not go off in a group that forbids it. If A alone is on,
            // SetOn(false) clears it, AnyOn finds none, and A is put back on; with notify set, the
            // event then carries true.
            m_IsOn = true;
            m_Group->OnMemberTurnedOn(this);
        }
    }
    ShowState(switchEffect == SwitchEffect::Snap);
    // Sends the state that was finally kept, which can differ from the value passed in.
    if (notify)
        ScriptNullCheck(valueChanged)->Invoke(m_IsOn);
}

// Leaves the current group, then joins again if active. With store false m_Group is kept, so a
// disabled toggle remembers which group to rejoin. Callers passing false give either m_Group
// itself or null.
void Toggle::JoinGroup(ToggleGroup* newGroup, bool store)
{
    ToggleGroup* old = m_Group;
    if (Object::op_Implicit(old))
        old->RemoveMember(this);
    if (store)
        m_Group = newGroup;
    // Joining comes before the call below, which raises an exception for a toggle that is not a
    // member.
    if (Object::op_Implicit(m_Group) && IsActiveComponent())
        m_Group->AddMember(this);
    // Runs for a different group only: a toggle that arrives on turns the new group's other
    // members off.
    if (Object::op_Implicit(newGroup) && !Object::op_Equality(newGroup, old) && m_IsOn &&
        IsActiveComponent())
        m_Group->OnMemberTurnedOn(this);
}

void Toggle::ShowState(bool instant)
{
    if (!Object::op_Implicit(checkGraphic))
        return;
    // Fades the alpha and leaves the graphic in place; the instant form uses a duration of 0, the
    // other 0.1.
    checkGraphic->FadeAlpha(m_IsOn ? 1.0f : 0.0f, instant ? 0.0f : 0.1f, true);
}

void Toggle::Flip()
{
    // This check covers user input; code calling SetOn can change a toggle that is not
    // interactable.
    if (IsActiveComponent() && IsInteractable())
        SetOn(!m_IsOn, true);
}

void Toggle::OnPointerClicked(PointerEventInfo* eventInfo)
{
    if (ScriptNullCheck(eventInfo)->get_button() == PointerButton::Left)
        Flip();
}

void Toggle::OnSubmitted(BaseEventInfo*)
{
    Flip();
}

void Toggle::OnEnable_Impl()
{
    Selectable::OnEnable_Impl();
    // Removes and adds the toggle in the same group, so it ends up listed once.
    JoinGroup(m_Group, false);
    ShowState(true);
}

void Toggle::Start_Impl()
{
    Selectable::Start_Impl();
    ShowState(true);
}

void Toggle::OnDisable_Impl()
{
    // Takes the toggle off the member list but keeps m_Group for the next enable.
    JoinGroup(nullptr, false);
    Selectable::OnDisable_Impl();
}

void Toggle::OnDidApplyAnimationProperties_Impl()
{
    if (Object::op_Implicit(checkGraphic))
    {
        // The graphic's alpha still tells which state was last shown, as animation can write
        // m_IsOn without going through SetOn.
        const bool shownOn = !Mathf::Approximately(
            ScriptNullCheck(checkGraphic->get_canvasRenderer())->GetColor().a, 0.0f);
        if (shownOn != m_IsOn)
        {
            // Puts the shown state back so that SetOn sees a real change. With alpha 0 and m_IsOn
            // animated to true, it becomes false and SetOn(true) then runs the group rules, fade
            // and event.
            m_IsOn = shownOn;
            SetOn(!shownOn, true);
        }
    }
    Selectable::OnDidApplyAnimationProperties_Impl();
}

void ToggleGroup::Ctor()
{
    members = ScriptNew<ToggleList>();
    UIComponentBase::Ctor();
}

void ToggleGroup::CheckMember(Toggle* toggle)
{
    // Null is tested first and is refused like any toggle that is not in the list.
    if (toggle == nullptr || !members->Contains(toggle))
    {
        const std::string message = ScriptStringToUTF8(
            System::String::Format("Toggle {0} is not part of ToggleGroup {1}", toggle, this));
        ScriptRaise<System::ArgumentException>(message.c_str());
    }
}

void ToggleGroup::OnMemberTurnedOn(Toggle* toggle)
{
    CheckMember(toggle);
    for (std::int32_t i = 0; i < members->get_Count(); ++i)
    {
        Toggle* member = members->get_Item(i);
        // The toggle that came on is skipped. The others go off with events, even if its own
        // change was made without one.
        if (member != toggle)
            member->SetOn(false, true);
    }
}

void ToggleGroup::AddMember(Toggle* toggle)
{
    // Keeps each toggle listed once, so a single removal is enough to take it out.
    if (!members->Contains(toggle))
        members->Add(toggle);
}

void ToggleGroup::RemoveMember(Toggle* toggle)
{
    // A toggle that never joined, such as an inactive one changing groups, is ignored.
    if (members->Contains(toggle))
        members->Remove(toggle);
}

// Returns false for an empty group.
bool ToggleGroup::AnyOn()
{
    for (std::int32_t i = 0; i < members->get_Count(); ++i)
    {
        if (members->get_Item(i)->get_isOn())
            return true;
    }
    return false;
}

System::Collections::Generic::IEnumerator<Toggle*>* ToggleGroup::OnMembers()
{
    // Each call gets its own iterator, and no member is tested until it is stepped.
    auto* iterator = ScriptNew<OnMemberIterator>();
    iterator->m_Group = this;
    return ScriptCast<System::Collections::Generic::IEnumerator<Toggle*>>(iterator);
}

void ToggleGroup::TurnAllOff()
{
    const bool allowed = m_AllowSwitchOff;
    // Without this, the last member on would be turned straight back on by SetOn. Listeners called
    // during the loop see the flag as true; the saved setting returns afterwards.
    m_AllowSwitchOff = true;
    for (std::int32_t i = 0; i < members->get_Count(); ++i)
        members->get_Item(i)->SetOn(false, true);
    m_AllowSwitchOff = allowed;
}
} // namespace OrvixEngine::UI

namespace
{
using namespace OrvixEngine::UI;

ORVIX_SCRIPT_CLASS(SwitchEffect, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    ORVIX_ENUM_VALUES(Snap, Fade);
}

ORVIX_SCRIPT_CLASS(ToggleEvent, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    builder.Parent<OrvixEngine::Events::ScriptEvent<bool>>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_CONSTRUCTOR();
}

ORVIX_SCRIPT_CLASS(OnMemberIterator, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    builder.Parent<ScriptIteratorOf<Toggle*>>();
    ORVIX_PRIVATE_FIELDS(m_Group, m_Index);
    ORVIX_OVERRIDES(MoveNext);
}

ORVIX_SCRIPT_CLASS(Toggle, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    builder.Parent<Selectable>();
    builder.Flags(kScriptTypeAttrPublic);
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(+[]() -> System::Object* {
        return ScriptNew<OrvixEngine::ComponentMenuAttribute>(ORVIX_STR("UI/Toggle"), 31);
    });
    builder.Interface<IPointerClickedReceiver>();
    builder.Interface<ISubmittedReceiver>();
    builder.Interface<IRebuildElement>();
    builder.Field("switchEffect", &ORVIX_SELF::switchEffect, kScriptFieldPublic);
    builder.Field("checkGraphic", &ORVIX_SELF::checkGraphic, kScriptFieldPublic);
    ORVIX_STORED_FIELD("m_Group", m_Group);
    builder.Field("valueChanged", &ORVIX_SELF::valueChanged, kScriptFieldPublic);
    // The former name lets data stored as m_IsActive still load into this field.
    ORVIX_STORED_FIELD("m_IsOn", m_IsOn)
        .ORVIX_FORMER_NAME("m_IsActive")
        .Attribute<OrvixEngine::InspectorTooltipAttribute>(
            +[]() -> System::Object*
            {
                return ScriptNew<OrvixEngine::InspectorTooltipAttribute>(
                    ORVIX_STR("Is the toggle currently on or off?"));
            });
    builder.Constructor<&ORVIX_SELF::Ctor>(kScriptMethodFamily);
    ORVIX_METHODS(get_group, set_group, get_isOn, set_isOn, get_switchEffect, set_switchEffect,
                  get_checkGraphic, set_checkGraphic, get_valueChanged, set_valueChanged);
    // The casts pick one overload each, since the bare name SetOn would be ambiguous.
    builder.Method<static_cast<void (Toggle::*)(bool)>(&Toggle::SetOn)>("SetOn");
    builder.Method<static_cast<void (Toggle::*)(bool, bool)>(&Toggle::SetOn)>("SetOn");
    ORVIX_METHODS(JoinGroup, ShowState, Flip, OnPointerClicked, OnSubmitted, Rebuild,
                  get_elementTransform, OnLayoutRebuilt, OnGraphicRebuilt, IsElementDestroyed);
    ORVIX_OVERRIDES(OnEnable, Start, OnDisable, OnDidApplyAnimationProperties);
}

ORVIX_SCRIPT_CLASS(ToggleGroup, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    builder.Parent<UIComponentBase>();
    builder.Flags(kScriptTypeAttrPublic);
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(+[]() -> System::Object* {
        return ScriptNew<OrvixEngine::ComponentMenuAttribute>(ORVIX_STR("UI/Toggle Group"), 32);
    });
    ORVIX_STORED_FIELD("m_AllowSwitchOff", m_AllowSwitchOff);
    ORVIX_PRIVATE_FIELDS(members);
    builder.Constructor<&ORVIX_SELF::Ctor>(kScriptMethodFamily);
    ORVIX_METHODS(get_allowAllOff, set_allowAllOff, CheckMember, OnMemberTurnedOn, AddMember,
                  RemoveMember, AnyOn, OnMembers, TurnAllOff);
}
} // namespace
