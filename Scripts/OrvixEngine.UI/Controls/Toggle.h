// OrvixEngine.UI.Toggle (menu "UI/Toggle", 31): a selectable with an on/off
// state that a click or a submit flips, shown by fading a check graphic's
// alpha, with an event of the new state. OrvixEngine.UI.ToggleGroup (menu
// "UI/Toggle Group", 32) keeps at most one enabled member on and, unless it
// allows all off, at least one. Main thread.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Scripts/OrvixEngine.UI/Controls/Selectable.h"
#include "Scripts/OrvixEngine.UI/Rebuild/IRebuildElement.h"
#include "Scripts/OrvixEngine/Events/ScriptEvent.h"

#include <cstdint>

namespace OrvixEngine::UI
{
struct ToggleGroup;

enum class SwitchEffect : std::int32_t
{
    Snap = 0,
    Fade = 1,
};

struct ToggleEvent : OrvixEngine::Events::ScriptEvent<bool>
{
    void Ctor() { OrvixEngine::Events::ScriptEvent<bool>::Ctor(); }
};

struct Toggle : Selectable
{
    SwitchEffect switchEffect;
    Graphic* checkGraphic;
    ToggleGroup* m_Group;
    ToggleEvent* valueChanged;
    bool m_IsOn;

    void Ctor();

    ToggleGroup* get_group() { return m_Group; }
    void set_group(ToggleGroup* value);
    bool get_isOn() { return m_IsOn; }
    void set_isOn(bool value) { SetOn(value, true); }
    SwitchEffect get_switchEffect() { return switchEffect; }
    void set_switchEffect(SwitchEffect value) { switchEffect = value; }
    Graphic* get_checkGraphic() { return checkGraphic; }
    void set_checkGraphic(Graphic* value) { checkGraphic = value; }
    ToggleEvent* get_valueChanged() { return valueChanged; }
    void set_valueChanged(ToggleEvent* value) { valueChanged = value; }

    void SetOn(bool value) { SetOn(value, true); }
    void SetOn(bool value, bool notify);
    void JoinGroup(ToggleGroup* newGroup, bool store);
    void ShowState(bool instant);
    void Flip();
    void OnPointerClicked(PointerEventInfo* eventInfo);
    void OnSubmitted(BaseEventInfo* eventInfo);

    // A rebuild element with nothing to rebuild.
    void Rebuild(RebuildStage) {}
    OrvixEngine::Transform* get_elementTransform() { return get_transform(); }
    void OnLayoutRebuilt() {}
    void OnGraphicRebuilt() {}
    bool IsElementDestroyed() { return WasDestroyed(); }

    void OnEnable_Impl();
    void Start_Impl();
    void OnDisable_Impl();
    void OnDidApplyAnimationProperties_Impl();
};

struct ToggleGroup : UIComponentBase
{
    using ToggleList = System::Collections::Generic::List<Toggle*>;

    bool m_AllowSwitchOff;
    // The enabled members, in the order they joined.
    ToggleList* members;

    void Ctor();

    bool get_allowAllOff() { return m_AllowSwitchOff; }
    void set_allowAllOff(bool value) { m_AllowSwitchOff = value; }

    // Raises ArgumentException naming both when the toggle is no member.
    void CheckMember(Toggle* toggle);
    void OnMemberTurnedOn(Toggle* toggle);
    void AddMember(Toggle* toggle);
    void RemoveMember(Toggle* toggle);
    bool AnyOn();
    // The members that are on, each tested as the enumeration reaches it.
    System::Collections::Generic::IEnumerator<Toggle*>* OnMembers();
    void TurnAllOff();
};
} // namespace OrvixEngine::UI
