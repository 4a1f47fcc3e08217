/*
 * Shows the paid currency through a dispatcher row and hides it again. The row is registered at
 * start-up and reaches the scene's popup through the static instance that Awake sets. A show fills
 * the reward line and remembers its index in shownLine, which the hide uses to switch the same
 * line off.
 */
#include "Scripts/Game/Screens/Results/RewardReceivedPopup.h"

#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Race/GameAudio.h"
#include "Scripts/Game/Screens/PopupDispatcher.h"
#include "Scripts/Game/Screens/Results/RewardLine.h"

namespace Kelvandor
{
namespace
{
// The cast relies on the dispatcher passing the popup that this row's instance getter returns,
// which is a RewardReceivedPopup.
void ShowRewardReceivedThroughDispatcher(ScreenBase* popup, System::String* key, std::int32_t first,
                                         std::int32_t second)
{
    static_cast<RewardReceivedPopup*>(popup)->ShowRewards(key, first, second);
}

void HideRewardReceivedThroughDispatcher(ScreenBase* popup)
{
    popup->Hide(true, 2.0f);
}

void RegisterRewardReceivedRowAtStartup(void*)
{
    RewardReceivedPopup::RegisterPopupRow();
}

StartupShutdownRegistrar s_RewardReceivedRowRegistrar(&RegisterRewardReceivedRowAtStartup, nullptr);
} // namespace

void RewardReceivedPopup::RegisterPopupRow()
{
    PopupRow row;
    row.type = PopupType::RewardReceived;
    // Reads the static at each call instead of storing its value now, so a row registered before
    // the popup wakes still finds it later.
    row.instance = []() -> ScreenBase* { return instance; };
    row.showResult = &ShowRewardReceivedThroughDispatcher;
    row.hide = &HideRewardReceivedThroughDispatcher;
    PopupDispatcher::RegisterRow(row);
}

void RewardReceivedPopup::Awake()
{
    ScreenBase::Awake();
    instance = this;
}

void RewardReceivedPopup::ShowRewards(System::String* key, std::int32_t first, std::int32_t second)
{
    ScreenBase::Show_Impl(kShowSpeed);
    FillRewards(key, first, second);
    GameAudio::PlaySoundIfPresent(kShowSound);
}

void RewardReceivedPopup::FillRewards(System::String* key, std::int32_t first, std::int32_t second)
{
    const std::int32_t line = RewardLine::FillLines(rewardLines, key, first, second, currencyNames);
    // An unknown key returns -1 and leaves shownLine as it was. Hide_Impl indexes the array with
    // shownLine without a test, so -1 must not be stored.
    if (line >= 0)
        shownLine = line;
}

// Both arguments are ignored, so a hide from any caller runs at speed 2.0 and also clears the
// reward line.
void RewardReceivedPopup::Hide_Impl(bool, float)
{
    ScreenBase::Hide_Impl(true, 2.0f);
    RewardLine::HideLine(rewardLines, shownLine);
}

namespace
{
ORVIX_SCRIPT_CLASS(RewardReceivedPopup, kGameImage, kGameNamespace)
{
    builder.Parent<ScreenBase>();
    ORVIX_STATIC_FIELDS(instance);
    ORVIX_FIELDS(rewardLines, currencyNames, shownLine);
    ORVIX_METHODS(Awake, ShowRewards, FillRewards);
    // Registering Hide as an override is what lets the dispatcher's call through a ScreenBase
    // pointer end in this class's Hide_Impl.
    ORVIX_OVERRIDES(Hide);
}
} // namespace
} // namespace Kelvandor
