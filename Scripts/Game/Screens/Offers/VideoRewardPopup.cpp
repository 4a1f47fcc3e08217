/*
 * Offers a free gift for watching a rewarded video and keeps the watch button in step with whether
 * a video is ready. A show stops the race input, schedules the menu's suspension and fills the
 * label before the base animation starts; a hide undoes the input and menu steps before the base
 * hides. A click passes the gift entry to the ad controller, and the closed-video event only makes
 * the popup ask again for readiness. The instance is set in Awake, so that must run before the
 * dispatcher can show the popup.
 */
#include "Scripts/Game/Screens/Offers/VideoRewardPopup.h"

#include "Platform/ScriptRuntime/Objects/ScriptText.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Scripts/Game/Boot/GlyphOffsetEncoder.h"
#include "Scripts/Game/Boot/RewardedAdController.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Foundation/Records/RewardRecords.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/LiveObject.h"
#include "Scripts/Game/Race/GameFlow.h"
#include "Scripts/Game/Race/InputController.h"
#include "Scripts/Game/Race/RaceCameraRig.h"
#include "Scripts/Game/Race/RewardGranter.h"
#include "Scripts/Game/Screens/Common/VideoButtonPulse.h"
#include "Scripts/Game/Screens/PopupDispatcher.h"
#include "Scripts/Game/Screens/ScreenTexts.h"
#include "Scripts/OrvixEngine.UI/Controls/Button.h"
#include "Scripts/OrvixEngine.UI/Controls/ScrollRect.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/Events/ListenerCalls.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "Scripts/OrvixEngine/Vector3.h"

namespace Kelvandor
{
using OrvixEngine::Vector3;
using OrvixEngine::Events::ScriptCallback;
using System::String;

namespace
{
void ShowVideoRewardThroughDispatcher(ScreenBase* popup, String*, System::Object*, std::int32_t,
                                      String*, bool)
{
    popup->Show(VideoRewardPopup::kShowSpeed);
}

void RegisterVideoRewardRowAtStartup(void*)
{
    VideoRewardPopup::RegisterPopupRow();
}

StartupShutdownRegistrar s_VideoRewardRowRegistrar(&RegisterVideoRewardRowAtStartup, nullptr);

// Builds a new delegate at each call, so adding and removing rely on delegates being equal by
// target and method, not by identity. Both must go through this function to match.
EventCallback<std::int32_t>* VideoRewardResultListener(VideoRewardPopup* popup)
{
    return ScriptDelegateNew<EventCallback<std::int32_t>, &VideoRewardPopup::OnAdResult>(popup);
}

// The race input of the game flow; a scene without it has nothing to switch.
InputController* FlowInput()
{
    GameFlow* flow = Live(GameFlow::instance);
    return flow != nullptr ? Live(flow->input) : nullptr;
}

// Raises when the offer or its button is missing; used where the popup cannot work without them.
OrvixEngine::UI::Button* WatchButtonOf(VideoRewardOffer* offer)
{
    return ScriptNullCheck(ScriptNullCheck(offer)->watchButton);
}
} // namespace

void VideoRewardPopup::RegisterPopupRow()
{
    PopupRow row;
    row.type = PopupType::VideoReward;
    row.instance = []() -> ScreenBase* { return instance; };
    row.show = &ShowVideoRewardThroughDispatcher;
    PopupDispatcher::RegisterRow(row);
}

void VideoRewardPopup::Awake()
{
    // The base goes first: it switches the root and content off before the instance becomes
    // visible to the dispatcher.
    ScreenBase::Awake();
    instance = this;
    // The delayed call finds its method by name, so the text, the method and its entry in the
    // class registration have to change together.
    Invoke(ScriptStringNew(ScreenTexts::VideoRewardHideStartupMethod), kStartupObjectSeconds);
}

void VideoRewardPopup::HideStartupObject()
{
    ScriptNullCheck(startupObject)->SetActive(false);
}

void VideoRewardPopup::AddListeners_Impl()
{
    ScreenBase::AddListeners_Impl();
    // WatchVideo is static, so the delegate has no target and can outlive one popup and serve the
    // next.
    if (watchAction.Get() == nullptr)
        watchAction = ScriptDelegateNew<ScriptCallback<>, &VideoRewardPopup::WatchVideo>(nullptr);
    WatchButtonOf(videoOffer)->get_onClick()->AddListener(watchAction);
    EventMessenger<std::int32_t>::AddListener(EventNames::RewardedVideoClosed(),
                                              VideoRewardResultListener(this));
}

void VideoRewardPopup::RemoveListeners_Impl()
{
    ScreenBase::RemoveListeners_Impl();
    // Unlike the adding side, this accepts a missing offer or a destroyed button, as can happen
    // while a scene is torn down. It clears every listener added to the button by code, not just
    // the watch action.
    if (videoOffer != nullptr && Alive(videoOffer->watchButton))
        videoOffer->watchButton->get_onClick()->RemoveAllListeners();
    EventMessenger<std::int32_t>::RemoveListener(EventNames::RewardedVideoClosed(),
                                                 VideoRewardResultListener(this));
}

void VideoRewardPopup::Show_Impl(float speed)
{
    if (InputController* input = FlowInput())
        input->DisableInput();
    // The wait does not follow the show speed. At 1.6 the backdrop's 0.3 s fade takes about 0.19
    // s, so the fade is over before the cameras are hidden at 0.3 s.
    StartCoroutine(SuspendMenuRoutine(true));
    if (RaceCameraRig* rig = Live(RaceCameraRig::instance))
        rig->HideOverlay(false);
    RefreshVideoButton();
    // Tested here and not in FillOfferLabel, which writes the label whenever it is called.
    if (!labelFilled)
        FillOfferLabel();
    ScreenBase::Show_Impl(speed);
    // A layout without a list to scroll has no scroll view.
    if (Alive(scrollView))
        scrollView->set_verticalNormalizedPosition(1.0f);
    ScriptNullCheck(contentTransform)->set_localPosition(Vector3{0.0f, kShownContentY, 0.0f});
}

void VideoRewardPopup::Hide_Impl(bool, float speed)
{
    if (InputController* input = FlowInput())
        input->EnableInput();
    // Must come even after a very short show: hidden after 0.2 s, the popup still has its 0.3 s
    // wait running, and this stops it before the cameras go off.
    RestoreMenu(true);
    ScriptNullCheck(contentTransform)->set_localPosition(Vector3{0.0f, 0.0f, 0.0f});
    // The callers of this popup learn of no purchase: always false.
    ScreenBase::Hide_Impl(false, speed);
}

void VideoRewardPopup::OnAdResult(std::int32_t)
{
    // The result is ignored, because the button depends only on whether another video can be
    // played now.
    RefreshVideoButton();
}

void VideoRewardPopup::RefreshVideoButton()
{
    SetVideoReady(RewardedAdController::IsReady());
}

void VideoRewardPopup::SetVideoReady(bool ready)
{
    OrvixEngine::UI::Button* button = WatchButtonOf(videoOffer);
    if (ready)
    {
        ScriptNullCheck(videoReadyObject)->SetActive(true);
        VideoButtonPulse::Start(button);
    }
    else
    {
        // The reverse of the ready order: the pulse ends while the ready object is still on.
        VideoButtonPulse::Stop(button);
        ScriptNullCheck(videoReadyObject)->SetActive(false);
    }
}

void VideoRewardPopup::FillOfferLabel()
{
    // A missing granter, entry, word or label raises before labelFilled is set, so the next show
    // tries again.
    RewardEntry* gift = ScriptNullCheck(ScriptNullCheck(RewardGranter::instance)->giftEntry);
    String* word = ScriptNullCheck(ScriptNullCheck(labelWords)->first)->ToUpperInvariant();
    // Only the formatted amount goes through the encoder; the word and the separator are joined to
    // it as they are.
    ScriptNullCheck(ScriptNullCheck(videoOffer)->offerLabel)
        ->set_text(String::Concat(word, ScriptStringNew(ScreenTexts::VideoRewardLabelSeparator),
                                  GlyphOffsetEncoder::EncodeRange10000(ScriptToString(
                                      gift->amount, ScreenTexts::VideoRewardAmountFormat))));
    labelFilled = true;
}

void VideoRewardPopup::WatchVideo()
{
    // Each click makes its own list, but the entry in it is the granter's own, the same one the
    // label took its amount from. The popup stays open; nothing here hides it.
    auto* rewards = ScriptNew<RewardList>();
    rewards->Add(ScriptNullCheck(RewardGranter::instance)->giftEntry);
    ScriptNullCheck(RewardedAdController::instance)->Show(rewards, false, nullptr);
}

namespace
{
ORVIX_SCRIPT_CLASS_NAMED(VideoRewardLabelWords, kGameImage, kGameNamespace,
                         "VideoRewardPopup/LabelWords")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_FIELDS(first, second);
    ORVIX_CONSTRUCTOR();
}

ORVIX_SCRIPT_CLASS_NAMED(VideoRewardOffer, kGameImage, kGameNamespace, "VideoRewardPopup/VideoOffer")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_FIELDS(offerLabel, watchButton);
    ORVIX_CONSTRUCTOR();
}

ORVIX_SCRIPT_CLASS(VideoRewardPopup, kGameImage, kGameNamespace)
{
    builder.Parent<ScreenBase>();
    ORVIX_STATIC_FIELDS(instance, watchAction);
    ORVIX_FIELDS(contentTransform, scrollView, startupObject, labelWords, videoOffer,
                 videoReadyObject, labelFilled);
    ORVIX_METHODS(Awake, HideStartupObject, OnAdResult, RefreshVideoButton, SetVideoReady,
                  FillOfferLabel, WatchVideo);
    ORVIX_OVERRIDES(AddListeners, RemoveListeners, Show, Hide);
}
} // namespace
} // namespace Kelvandor
