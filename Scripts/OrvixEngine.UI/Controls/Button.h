// OrvixEngine.UI.Button (menu "UI/Button", 30): a selectable with one click
// event, fired by a primary-button click or a submit. A submit shows the
// pressed look for one fade time of unscaled time, then the current state's
// look again. Main thread.
#pragma once

#include "Scripts/OrvixEngine.UI/Controls/Selectable.h"
#include "Scripts/OrvixEngine/Events/ScriptEvent.h"

namespace System::Collections
{
struct IEnumerator;
}

namespace OrvixEngine::UI
{
struct ButtonClickEvent : OrvixEngine::Events::ScriptEvent<>
{
    void Ctor() { OrvixEngine::Events::ScriptEvent<>::Ctor(); }
};

struct Button : Selectable
{
    ButtonClickEvent* m_OnClick;

    void Ctor();

    ButtonClickEvent* get_onClick() { return m_OnClick; }
    void set_onClick(ButtonClickEvent* value) { m_OnClick = value; }

    // Only while active and interactable; a listener's exception goes out.
    void FireClick();
    void OnPointerClicked(PointerEventInfo* eventInfo);
    void OnSubmitted(BaseEventInfo* eventInfo);
    System::Collections::IEnumerator* FadeBackAfterSubmit();
};
} // namespace OrvixEngine::UI
