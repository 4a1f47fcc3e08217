/*
 * Registers the gift popup's row with the dispatcher at start-up and turns the dispatcher's show
 * into the standard animated show of the base screen. Awake stores the scene object in the static
 * instance, which the row reads when a show asks for it.
 */
#include "Scripts/Game/Screens/Offers/GiftPopup.h"

#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Screens/PopupDispatcher.h"

namespace Kelvandor
{
using System::String;

namespace
{
// The signature is common to all rows; this popup uses none of the five values after the screen.
void ShowGiftThroughDispatcher(ScreenBase* popup, String*, System::Object*, std::int32_t, String*,
                               bool)
{
    popup->Show(GiftPopup::kShowSpeed);
}

void RegisterGiftRowAtStartup(void*)
{
    GiftPopup::RegisterPopupRow();
}

StartupShutdownRegistrar s_GiftRowRegistrar(&RegisterGiftRowAtStartup, nullptr);
} // namespace

void GiftPopup::RegisterPopupRow()
{
    PopupRow row;
    row.type = PopupType::Gift;
    // A function and not a pointer, since the row is registered before Awake has set the instance.
    row.instance = []() -> ScreenBase* { return instance; };
    row.openingSound = kOpeningSound;
    row.show = &ShowGiftThroughDispatcher;
    PopupDispatcher::RegisterRow(row);
}

void GiftPopup::Awake()
{
    ScreenBase::Awake();
    instance = this;
}

void GiftPopup::Show_Impl(float speed)
{
    ScreenBase::Show_Impl(speed);
}

namespace
{
ORVIX_SCRIPT_CLASS(GiftPopup, kGameImage, kGameNamespace)
{
    builder.Parent<ScreenBase>();
    ORVIX_STATIC_FIELDS(instance);
    ORVIX_METHODS(Awake);
    ORVIX_OVERRIDES(Show);
}
} // namespace
} // namespace Kelvandor
