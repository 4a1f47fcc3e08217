/*
 * Runs a button's click event from pointer clicks and submits, both of which pass through
 * FireClick and its check that the button is active and interactable. A submit has no pointer
 * release to end the pressed look, so it also starts a coroutine that waits and then restores the
 * look of the current state.
 */
#include "Scripts/OrvixEngine.UI/Controls/Button.h"

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine.UI/Controls/ControlFields.h"
#include "Scripts/OrvixEngine.UI/EventSystem/PointerEventInfo.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/Time.h"

namespace OrvixEngine::UI
{
namespace
{
// Waits the fade time (read once) in unscaled time, then shows the button's
// state of that moment.
struct FadeBackRoutine : ScriptIterator
{
    // The wait's data lives in fields because each yield leaves MoveNext_Impl, and locals would
    // not survive until the next step.
    Button* m_Button;
    float m_FadeTime;
    float m_Elapsed;

    bool MoveNext_Impl()
    {
        ORVIX_ITERATOR_BEGIN
        m_FadeTime = m_Button->get_colors().m_FadeDuration;
        m_Elapsed = 0.0f;
        while (m_Elapsed < m_FadeTime)
        {
            // Time is added before the yield, so a fade of 0.1 with frames of 0.04 yields three
            // times, at 0.04, 0.08 and 0.12. A fade of zero skips the loop and restores the look
            // in the first step.
            m_Elapsed += Time::get_unscaledDeltaTime();
            ORVIX_YIELD(nullptr);
        }
        m_Button->ApplyStateVisuals(m_Button->get_currentState(), false);
        ORVIX_ITERATOR_END
    }
};
} // namespace

void Button::Ctor()
{
    m_OnClick = ScriptNew<ButtonClickEvent>();
    Selectable::Ctor();
}

void Button::FireClick()
{
    // The event is null-checked only once the button may fire, so an inactive button with a null
    // event passes quietly.
    if (IsActiveComponent() && IsInteractable())
        ScriptNullCheck(m_OnClick)->Invoke();
}

void Button::OnPointerClicked(PointerEventInfo* eventInfo)
{
    if (ScriptNullCheck(eventInfo)->get_button() == PointerButton::Left)
        FireClick();
}

void Button::OnSubmitted(BaseEventInfo*)
{
    FireClick();
    // Checked again after the click, since a listener may have just disabled the button; it also
    // stops here when FireClick did nothing.
    if (!IsActiveComponent() || !IsInteractable())
        return;
    ApplyStateVisuals(SelectableState::Pressed, false);
    StartCoroutine(FadeBackAfterSubmit());
}

System::Collections::IEnumerator* Button::FadeBackAfterSubmit()
{
    // Only creates the iterator; its body starts with the first step of the coroutine.
    auto* routine = ScriptNew<FadeBackRoutine>();
    routine->m_Button = this;
    return ScriptCast<System::Collections::IEnumerator>(routine);
}
} // namespace OrvixEngine::UI

namespace
{
using namespace OrvixEngine::UI;

ORVIX_SCRIPT_CLASS(ButtonClickEvent, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    builder.Parent<OrvixEngine::Events::ScriptEvent<>>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_CONSTRUCTOR();
}

ORVIX_SCRIPT_CLASS(FadeBackRoutine, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    builder.Parent<ScriptIterator>();
    ORVIX_PRIVATE_FIELDS(m_Button, m_FadeTime, m_Elapsed);
    ORVIX_OVERRIDES(MoveNext);
}

ORVIX_SCRIPT_CLASS(Button, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    builder.Parent<Selectable>();
    builder.Flags(kScriptTypeAttrPublic);
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(+[]() -> System::Object* {
        return ScriptNew<OrvixEngine::ComponentMenuAttribute>(ORVIX_STR("UI/Button"), 30);
    });
    builder.Interface<IPointerClickedReceiver>();
    builder.Interface<ISubmittedReceiver>();
    // Data stored under the earlier name onClick still loads into this field.
    ORVIX_STORED_FIELD("m_OnClick", m_OnClick).ORVIX_FORMER_NAME("onClick");
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(get_onClick, set_onClick, FireClick, OnPointerClicked, OnSubmitted,
                  FadeBackAfterSubmit);
}
} // namespace
