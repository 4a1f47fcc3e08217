// Registration of Sample.FactoryButton (image "Sample.dll").
#include "Scripts/Sample/FactoryButton.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine.UI/Controls/Button.h"
#include "Scripts/OrvixEngine.UI/Controls/DefaultControlFactory.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/Font.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/RectTransform.h"

void Sample::FactoryButton::Start()
{
    using OrvixEngine::UI::DefaultControlFactory;
    // The default-constructed sprites argument supplies no sprites of its own.
    OrvixEngine::GameObject* made =
        DefaultControlFactory::CreateButton(OrvixEngine::UI::DefaultControlSprites{});
    // Attached before the layout is set, so the position and size below are applied under the
    // final parent.
    DefaultControlFactory::AttachToParent(made, get_gameObject());
    auto* rect = ScriptCast<OrvixEngine::RectTransform>(made->get_transform());
    // Clear of the stored controls: the corner right of the red clip, above
    // the scroll view.
    rect->set_anchoredPosition(OrvixEngine::Vector2{61.0f, 70.0f});
    // With the anchors together and a centred pivot, 38 by 20 around (61, 70) covers x from 42 to
    // 80 and y from 60 to 80, measured from the anchor.
    rect->set_sizeDelta(OrvixEngine::Vector2{38.0f, 20.0f});
    auto* label = ScriptNullCheck(made->GetComponentInChildren<OrvixEngine::UI::Text>());
    // Font and size change together; without a stored font the label keeps what the factory gave
    // it.
    if (OrvixEngine::Object::op_Implicit(m_LabelFont))
    {
        label->set_font(m_LabelFont);
        label->set_fontSize(6);
    }
    // The listener goes on the new button, not on this script's own object, while the delegate is
    // bound to this script.
    auto* button = ScriptNullCheck(made->GetComponent<OrvixEngine::UI::Button>());
    ScriptNullCheck(button->get_onClick())
        ->AddListener(
            ScriptDelegateNew<OrvixEngine::Events::ScriptCallback<>, &FactoryButton::OnClicked>(
                this));
}

void Sample::FactoryButton::OnClicked()
{
    OrvixEngine::Debug::Log(ORVIX_STR("Factory button clicked"));
}

namespace
{
ORVIX_SCRIPT_CLASS(Sample::FactoryButton, "Sample.dll", "Sample")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    // Registered singly rather than through the private-fields macro because it carries the
    // SerializeField attribute, which marks a private field for storing with the object.
    builder.Field("m_LabelFont", &ORVIX_SELF::m_LabelFont, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>();
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Start, OnClicked);
}
} // namespace
