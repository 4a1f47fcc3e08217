/*
 * Ties the collection button to its panel's open state and turns clicks into a popup request.
 * Opening adds the click listener and shows the button unless a live race controller is in
 * testMode; closing runs the base close and hides the button. A click reaches OpenCollection,
 * which needs no panel object and only names a popup type, so the popup itself is reached through
 * PopupDispatcher.
 */
#include "Scripts/Game/Screens/Menu/CollectionButtonPanel.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/LiveObject.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Screens/PopupDispatcher.h"
#include "Scripts/Game/Screens/PressGate.h"
#include "Scripts/OrvixEngine.UI/Controls/Button.h"
#include "Scripts/OrvixEngine/Events/ListenerCalls.h"
#include "Scripts/OrvixEngine/GameObject.h"

namespace Kelvandor
{
using OrvixEngine::Events::ScriptCallback;

namespace
{
OrvixEngine::UI::Button* CollectionButton(CollectionButtonPanel* panel)
{
    return ScriptNullCheck(ScriptNullCheck(panel->buttonView)->button);
}

ScriptCallback<>* OpenCollectionAction()
{
    // OpenCollection is static, so the delegate takes a null target and one instance serves every
    // panel.
    if (CollectionButtonPanel::openAction == nullptr)
        CollectionButtonPanel::openAction =
            ScriptDelegateNew<ScriptCallback<>, &CollectionButtonPanel::OpenCollection>(nullptr);
    return CollectionButtonPanel::openAction;
}
} // namespace

void CollectionButtonPanel::AddListeners_Impl()
{
    CollectionButton(this)->get_onClick()->AddListener(OpenCollectionAction());
}

void CollectionButtonPanel::RemoveListeners_Impl()
{
    // Clears every listener of the click event, not just openAction, so one added elsewhere goes
    // too.
    CollectionButton(this)->get_onClick()->RemoveAllListeners();
}

void CollectionButtonPanel::Open_Impl()
{
    isOpen = true;
    AddListeners();
    // A scene without a race controller is not in testMode.
    RaceController* controller = RaceContext::raceController;
    // Alive comes first so that testMode is read only from a live controller.
    if (!(Alive(controller) && controller->testMode))
        ShowButton();
}

void CollectionButtonPanel::Close_Impl()
{
    PanelBase::Close_Impl();
    HideButton();
}

void CollectionButtonPanel::ShowButton()
{
    // Must stay first: it null-checks buttonView, which the next line dereferences without a check
    // of its own. HideButton relies on the same order.
    CollectionButton(this)->set_enabled(true);
    ScriptNullCheck(buttonView->buttonObject)->get_gameObject()->SetActive(true);
}

void CollectionButtonPanel::HideButton()
{
    CollectionButton(this)->set_enabled(false);
    ScriptNullCheck(buttonView->buttonObject)->get_gameObject()->SetActive(false);
}

void CollectionButtonPanel::OpenCollection()
{
    if (PressGate::blocked)
        return;
    PopupDispatcher::Show(PopupType::Collection);
}

namespace
{
ORVIX_SCRIPT_CLASS(CollectionButtonView, kGameImage, kGameNamespace)
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_FIELDS(button, buttonObject);
}
ORVIX_SCRIPT_CLASS(CollectionButtonPanel, kGameImage, kGameNamespace)
{
    builder.Parent<PanelBase>();
    ORVIX_STATIC_FIELDS(openAction);
    ORVIX_FIELDS(buttonView);
    ORVIX_OVERRIDES(Init, OnEnable, OnDisable, AddListeners, RemoveListeners, Open, Close);
    ORVIX_METHODS(ShowButton, HideButton, OpenCollection);
}
} // namespace
} // namespace Kelvandor
