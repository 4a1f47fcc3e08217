// Registration of Sample.ButtonLogger (image "Sample.dll").
#include "Scripts/Sample/ButtonLogger.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine.UI/Controls/Button.h"
#include "Scripts/OrvixEngine/Debug.h"

void Sample::ButtonLogger::Start()
{
    // Raises when the object has no Button, so this script must sit on the same object as the
    // button.
    auto* button = ScriptNullCheck(GetComponent<OrvixEngine::UI::Button>());
    // The delegate is bound to this instance. Nothing here removes the listener, so running Start
    // twice would log each click twice.
    ScriptNullCheck(button->get_onClick())
        ->AddListener(
            ScriptDelegateNew<OrvixEngine::Events::ScriptCallback<>, &ButtonLogger::OnClicked>(
                this));
}

void Sample::ButtonLogger::OnClicked()
{
    OrvixEngine::Debug::Log(ORVIX_STR("Sample button clicked"));
}

namespace
{
ORVIX_SCRIPT_CLASS(Sample::ButtonLogger, "Sample.dll", "Sample")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Start, OnClicked);
}
} // namespace
