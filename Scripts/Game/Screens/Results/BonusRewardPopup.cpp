/*
 * Runs the popup that shows what a race paid and offers a rewarded video on top. A row registered
 * at start-up lets the dispatcher reach ShowRewards, which shows the panel, refreshes the video
 * offer, fills the reward line and plays the sound. The video button hands one reward and a hide
 * routine to the ad controller, and the video-closed event refreshes the offer. The static
 * instance set in Awake ties the row to the scene object, and shownLine carries the visible line
 * from filling to hiding.
 */
#include "Scripts/Game/Screens/Results/BonusRewardPopup.h"

#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Scripts/Game/Boot/RewardedAdController.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Foundation/Records/RewardRecords.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/LiveObject.h"
#include "Scripts/Game/Race/GameAudio.h"
#include "Scripts/Game/Race/RewardGranter.h"
#include "Scripts/Game/Screens/Common/VideoButtonPulse.h"
#include "Scripts/Game/Screens/PopupDispatcher.h"
#include "Scripts/Game/Screens/Results/RewardLine.h"
#include "Scripts/OrvixEngine.UI/Controls/Button.h"
#include "Scripts/OrvixEngine/Canvas.h"
#include "Scripts/OrvixEngine/GameObject.h"

namespace Kelvandor
{
namespace
{
// static_cast makes no check at run time, so this function belongs only in a row whose instance
// getter returns a BonusRewardPopup.
void ShowBonusRewardThroughDispatcher(ScreenBase* popup, System::String* key, std::int32_t first,
                                      std::int32_t second)
{
    static_cast<BonusRewardPopup*>(popup)->ShowRewards(key, first, second);
}

void RegisterBonusRewardRowAtStartup(void*)
{
    BonusRewardPopup::RegisterPopupRow();
}

StartupShutdownRegistrar s_BonusRewardRowRegistrar(&RegisterBonusRewardRowAtStartup, nullptr);

// Builds a new delegate on each call. Removal therefore passes a different object from the one
// added and depends on delegates matching by target and method, not by identity.
EventCallback<std::int32_t>* VideoClosedListener(BonusRewardPopup* popup)
{
    return ScriptDelegateNew<EventCallback<std::int32_t>, &BonusRewardPopup::OnVideoClosed>(popup);
}
} // namespace

// No yield stands between begin and end, so the first step hides the popup and finishes the
// routine.
bool BonusRewardHideRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    PopupDispatcher::Hide(PopupType::BonusReward);
    ORVIX_ITERATOR_END
}

void BonusRewardPopup::RegisterPopupRow()
{
    PopupRow row;
    row.type = PopupType::BonusReward;
    // Read when the row is used, not when it is registered: at start-up instance is still null,
    // and Awake sets it later.
    row.instance = []() -> ScreenBase* { return instance; };
    row.showResult = &ShowBonusRewardThroughDispatcher;
    // The dispatcher's Hide(false, 2.0) reaches the override below.
    PopupDispatcher::RegisterRow(row);
}

void BonusRewardPopup::Awake()
{
    ScreenBase::Awake();
    instance = this;
}

void BonusRewardPopup::AddListeners_Impl()
{
    ScreenBase::AddListeners_Impl();
    ScriptNullCheck(videoButton)
        ->get_onClick()
        ->AddListener(
            ScriptDelegateNew<OrvixEngine::Events::ScriptCallback<>, &BonusRewardPopup::WatchVideo>(
                this));
    EventMessenger<std::int32_t>::AddListener(EventNames::RewardedVideoClosed(),
                                              VideoClosedListener(this));
}

void BonusRewardPopup::RemoveListeners_Impl()
{
    ScreenBase::RemoveListeners_Impl();
    // The button may already be destroyed at this point. Its part is then skipped, but the event
    // listener below is still removed.
    if (Alive(videoButton))
    {
        videoButton->get_onClick()->RemoveAllListeners();
        if (OrvixEngine::CanvasGroup* group = VideoButtonPulse::GroupOf(videoButton))
        {
            VideoButtonPulse::Stop(videoButton);
            // Set after the stop, so an alpha left over from the middle of a pulse is overwritten.
            group->set_alpha(1.0f);
        }
    }
    EventMessenger<std::int32_t>::RemoveListener(EventNames::RewardedVideoClosed(),
                                                 VideoClosedListener(this));
}

void BonusRewardPopup::ShowRewards(System::String* key, std::int32_t first, std::int32_t second)
{
    ScreenBase::Show_Impl(kShowSpeed);
    RefreshVideoOffer();
    FillRewards(key, first, second);
    GameAudio::PlaySoundIfPresent(kShowSound);
}

void BonusRewardPopup::FillRewards(System::String* key, std::int32_t first, std::int32_t second)
{
    // The result is the index of the line switched on, or negative when the key fits none. With
    // both currencies earned it is 2, which Hide_Impl later switches off; a negative result keeps
    // the previous index.
    const std::int32_t line = RewardLine::FillLines(rewardLines, key, first, second, currencyNames);
    if (line >= 0)
        shownLine = line;
}

void BonusRewardPopup::Hide_Impl(bool, float)
{
    ScreenBase::Hide_Impl(true, 2.0f);
    RewardLine::HideLine(rewardLines, shownLine);
}

void BonusRewardPopup::RefreshVideoOffer()
{
    SetVideoOffer(RewardedAdController::IsReady());
}

// The branches mirror each other: the offer goes on before the pulse starts, and the pulse ends
// before the offer goes off.
void BonusRewardPopup::SetVideoOffer(bool ready)
{
    if (ready)
    {
        ScriptNullCheck(videoOffer)->SetActive(true);
        VideoButtonPulse::Start(videoButton);
    }
    else
    {
        VideoButtonPulse::Stop(videoButton);
        ScriptNullCheck(videoOffer)->SetActive(false);
    }
}

// The hide routine is handed over unstarted along with the reward, so pressing the button does not
// itself close the popup.
void BonusRewardPopup::WatchVideo()
{
    auto* rewards = ScriptNew<RewardList>();
    rewards->Add(ScriptNullCheck(RewardGranter::instance)->rewardEntry3);
    ScriptNullCheck(RewardedAdController::instance)->Show(rewards, false, HideAfterVideoRoutine());
}

System::Collections::IEnumerator* BonusRewardPopup::HideAfterVideoRoutine()
{
    return ScriptAs<System::Collections::IEnumerator>(ScriptNew<BonusRewardHideRoutine>());
}

// The result is ignored because readiness is asked afresh, whatever way the video ended.
void BonusRewardPopup::OnVideoClosed(std::int32_t)
{
    RefreshVideoOffer();
}

namespace
{
ORVIX_SCRIPT_CLASS_NAMED(BonusRewardHideRoutine, kGameImage, kGameNamespace,
                         "BonusRewardPopup/HideAfterVideoRoutine")
{
    builder.Parent<ScriptIterator>();
    builder.Override<&BonusRewardHideRoutine::MoveNext_Impl>("MoveNext");
}

ORVIX_SCRIPT_CLASS(BonusRewardPopup, kGameImage, kGameNamespace)
{
    builder.Parent<ScreenBase>();
    ORVIX_STATIC_FIELDS(instance);
    ORVIX_FIELDS(rewardLines, videoButton, videoOffer, currencyNames, shownLine);
    ORVIX_METHODS(Awake, ShowRewards, FillRewards, RefreshVideoOffer, SetVideoOffer, WatchVideo,
                  HideAfterVideoRoutine, OnVideoClosed);
    ORVIX_OVERRIDES(AddListeners, RemoveListeners, Hide);
}
} // namespace
} // namespace Kelvandor
