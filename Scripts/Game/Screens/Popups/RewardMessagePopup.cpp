/*
 * Fills and runs a reward message whose layout depends on how many rewards the record carries:
 * none, exactly two, or the first entry for any other count. The dispatcher calls Fill, which
 * stores the record because RefreshVideoElement and WatchVideo read it later. WatchVideo hands the
 * rewards and a small routine to the ad controller, and that routine hides the popup when it is
 * run. Dismissal closes through the dispatcher as well. While the listeners are attached, the
 * video-closed event refreshes the video part again.
 */
#include "Scripts/Game/Screens/Popups/RewardMessagePopup.h"

#include "Platform/TweenKit/Tweens.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Scripts/Game/Boot/GlyphOffsetEncoder.h"
#include "Scripts/Game/Boot/RewardedAdController.h"
#include "Scripts/Game/Foundation/EconomyConstants.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Foundation/Records/RewardRecords.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/LiveObject.h"
#include "Scripts/Game/Screens/Common/CurrencyText.h"
#include "Scripts/Game/Screens/Common/VideoButtonPulse.h"
#include "Scripts/Game/Screens/PopupDispatcher.h"
#include "Scripts/Game/Screens/Popups/CurrencyDisplay.h"
#include "Scripts/Game/Screens/ScreenTexts.h"
#include "Scripts/OrvixEngine.UI/Controls/Button.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/Canvas.h"
#include "Scripts/OrvixEngine/Events/ListenerCalls.h"
#include "Scripts/OrvixEngine/GameObject.h"

namespace Kelvandor
{
using OrvixEngine::Events::ScriptCallback;
using System::String;

namespace
{
void FillMessageThroughDispatcher(ScreenBase* popup, RewardItem* record)
{
    static_cast<RewardMessagePopup*>(popup)->Fill(record);
}

void RegisterRewardMessageRowAtStartup(void*)
{
    RewardMessagePopup::RegisterPopupRow();
}

StartupShutdownRegistrar s_RewardMessageRowRegistrar(&RegisterRewardMessageRowAtStartup, nullptr);

std::int32_t RewardCountOf(RewardItem* record)
{
    // A record without a list counts as having no rewards; the record itself must not be null.
    return record->rewards != nullptr ? record->rewards->get_Count() : 0;
}

// Which currency an entry pays; false for any other id.
bool CurrencyOfEntry(RewardEntry* entry, Currency& currency)
{
    if (entry == nullptr)
        return false;
    // The output is written only on a match, so callers set a default first and must look at the
    // result before they trust the currency.
    if (String::Equals(entry->id, EconomyConstants::CurrencyAId()))
        currency = Currency::A;
    else if (String::Equals(entry->id, EconomyConstants::CurrencyBId()))
        currency = Currency::B;
    else
        return false;
    return true;
}

void ShowLine(OrvixEngine::UI::Text* line, bool shown)
{
    ScriptNullCheck(line)->get_gameObject()->SetActive(shown);
}

String* MessageTitleText(String* title)
{
    if (title == nullptr)
        return String::get_Empty();
    // A title without the separator gives one part and is encoded whole as words. Parts after the
    // second are dropped: "12|NEW|X" draws the same as "12|NEW".
    ScriptArray<String*>* parts = title->Split(RewardMessagePopup::kTitleSplit);
    if (parts->get_Length() < 2)
        return GlyphOffsetEncoder::EncodeRange40000(title);
    // "12|NEW": the number in the numbers' range, then the word.
    return String::Concat(GlyphOffsetEncoder::EncodeRange10000(parts->At(0)),
                          GlyphOffsetEncoder::EncodeRange40000(parts->At(1)));
}

String* BonusHeaderLine()
{
    return String::Concat(
        ScriptStringNew(ScreenTexts::BonusHeaderOpen),
        GlyphOffsetEncoder::EncodeRange40000(ScriptStringNew(ScreenTexts::BonusHeaderWord)),
        ScriptStringNew(ScreenTexts::BonusHeaderSeparator),
        GlyphOffsetEncoder::EncodeRange10000(ScriptStringNew(ScreenTexts::BonusHeaderFactor)),
        ScriptStringNew(ScreenTexts::BonusHeaderClose));
}
} // namespace

bool RewardMessageAfterReward::MoveNext_Impl()
{
    PopupDispatcher::Hide(PopupType::RewardMessage);
    // False on the first step ends the routine at once: it hides without any wait of its own.
    return false;
}

void RewardMessagePopup::RegisterPopupRow()
{
    PopupRow row;
    row.type = PopupType::RewardMessage;
    row.instance = []() -> ScreenBase* { return instance; };
    // This type gets the message entry and no show entry, so the dispatcher's plain Show returns
    // null for it. The hide stays null too, which leaves the default Hide(true, 2.0).
    row.showMessage = &FillMessageThroughDispatcher;
    PopupDispatcher::RegisterRow(row);
}

void RewardMessagePopup::Awake()
{
    ScreenBase::Awake();
    instance = this;
}

void RewardMessagePopup::AddListeners_Impl()
{
    ScreenBase::AddListeners_Impl();
    // The delegate has no target because DismissClicked touches no member of the popup.
    ScriptNullCheck(dismissButton)
        ->get_onClick()
        ->AddListener(
            ScriptDelegateNew<ScriptCallback<>, &RewardMessagePopup::DismissClicked>(nullptr));
    ScriptNullCheck(watchVideoButton)
        ->get_onClick()
        ->AddListener(ScriptDelegateNew<ScriptCallback<>, &RewardMessagePopup::WatchVideo>(this));
    EventMessenger<std::int32_t>::AddListener(
        EventNames::RewardedVideoClosed(),
        ScriptDelegateNew<EventCallback<std::int32_t>, &RewardMessagePopup::OnVideoClosed>(this));
}

void RewardMessagePopup::RemoveListeners_Impl()
{
    ScreenBase::RemoveListeners_Impl();
    ScriptNullCheck(dismissButton)->get_onClick()->RemoveAllListeners();
    ScriptNullCheck(watchVideoButton)->get_onClick()->RemoveAllListeners();
    // This delegate is a new object, so the removal relies on delegates being matched by target
    // and method, not by identity. Both must stay the same as in AddListeners_Impl.
    EventMessenger<std::int32_t>::RemoveListener(
        EventNames::RewardedVideoClosed(),
        ScriptDelegateNew<EventCallback<std::int32_t>, &RewardMessagePopup::OnVideoClosed>(this));
}

bool RewardMessagePopup::AllowsClosing(RewardItem* record)
{
    // A message may be closed when it has at least one option; a null or empty list hides the
    // close button in Fill.
    return record->options != nullptr && record->options->get_Count() > 0;
}

void RewardMessagePopup::Fill(RewardItem* record)
{
    // Checked before anything opens or changes, so a null record leaves the popup as it was.
    ScriptNullCheck(record);
    // No game state lists the message popup among its screens: unopened,
    // its dismiss and watch buttons would never answer and a message that
    // may not be closed would stay up. The first fill opens it.
    if (!isOpen)
        Open();
    ScreenBase::Show_Impl(kShowSpeed);
    // Must come before RefreshVideoElement, which counts this record's rewards; otherwise it would
    // lay out the video part for the previous message.
    message = record;
    ScriptNullCheck(titleText)->set_text(MessageTitleText(record->title));
    RefreshVideoElement();
    if (Alive(closeButton))
        closeButton->get_gameObject()->SetActive(AllowsClosing(record));
    ScriptNullCheck(bodyText)->set_text(GlyphOffsetEncoder::EncodeRange40000(
        record->body != nullptr ? record->body : String::get_Empty()));

    // A count of 0 hides both lines and 2 builds one joint line. Any other count, such as 1 or 3,
    // shows entry 0 alone with its doubled amount.
    const std::int32_t count = RewardCountOf(record);
    if (count == 0)
    {
        ShowLine(rewardText, false);
        ShowLine(bonusText, false);
    }
    else if (count == 2)
    {
        // Per entry: its piece before the separator when it pays the first
        // currency, after it when it pays the second.
        String* line = ScriptStringNew(ScreenTexts::RewardPairLead);
        String* separator = ScriptStringNew(ScreenTexts::RewardPairSeparator);
        for (std::int32_t i = 0; i < 2; ++i)
        {
            RewardEntry* entry = record->rewards->get_Item(i);
            Currency currency = Currency::A;
            const bool paid = CurrencyOfEntry(entry, currency);
            // The test also guards the amount: CurrencyOfEntry refuses a null entry, so it is not
            // read from one.
            String* piece = paid ? RewardPiece(entry, entry->amount) : String::get_Empty();
            // Each pass adds one separator. First currency then second gives lead, first piece,
            // separator, separator, second piece; an entry of another id adds a separator alone.
            line = String::Concat(line, currency == Currency::A ? piece : String::get_Empty(),
                                  separator, currency == Currency::B ? piece : String::get_Empty());
        }
        // Turned on again after a message without rewards turned it off.
        ShowLine(rewardText, true);
        // No null check is needed here, because ShowLine has just made it.
        rewardText->set_text(line);
        ScriptArray<OrvixEngine::CanvasGroup*>* groups =
            ScriptNullCheck(watchVideoButton)
                ->GetComponentsInChildren<OrvixEngine::CanvasGroup>(true);
        // Only the second group is reset, and a button with fewer than two is left alone. The
        // tween is killed before alpha is set, or its next step would overwrite the 1.
        if (groups->get_Length() > 1)
        {
            TweenKit::Tweens::KillTweensOf(groups->At(1));
            groups->At(1)->set_alpha(1.0f);
        }
        // Settles the pair layout whatever RefreshVideoElement did above: it returns early without
        // a live ad controller, and then neither object has been touched.
        ScriptNullCheck(videoElement)->SetActive(true);
        ScriptNullCheck(singleRewardObject)->SetActive(false);
    }
    else
    {
        // One reward, or the first of more than two.
        RewardEntry* entry = record->rewards->get_Item(0);
        // A null entry passes amount 0, and RewardPiece turns it into empty text.
        String* piece = RewardPiece(entry, entry != nullptr ? entry->amount : 0);
        // An amount of 50 gives a reward line of 50 and a bonus line of 100.
        String* doubled = RewardPiece(entry, entry != nullptr ? entry->amount * 2 : 0);
        ShowLine(rewardText, true);
        ShowLine(bonusText, true);
        rewardText->set_text(String::Concat(ScriptStringNew(ScreenTexts::RewardSingleLead), piece));
        bonusText->set_text(String::Concat(BonusHeaderLine(), doubled));
        Currency currency = Currency::A;
        // The display sits beside the button's canvas groups, under it.
        ScriptArray<CurrencyDisplay*>* displays =
            ScriptNullCheck(watchVideoButton)->GetComponentsInChildren<CurrencyDisplay>(true);
        // The currency's number becomes the icon index. For an unknown id the icons keep their
        // last state.
        if (CurrencyOfEntry(entry, currency) && displays->get_Length() > 0)
            displays->At(0)->SetCurrency(static_cast<std::int32_t>(currency));
    }
    messageKind = record->id;
}

String* RewardMessagePopup::RewardPiece(RewardEntry* entry, std::int32_t amount)
{
    Currency currency = Currency::A;
    // An unknown id or a null entry yields empty text, so callers can join the result without
    // testing it.
    if (!CurrencyOfEntry(entry, currency))
        return String::get_Empty();
    CurrencyNames* names = ScriptNullCheck(currencyNames);
    String* name = currency == Currency::A ? names->currencyA : names->currencyB;
    // The colour opened by the first part is closed by the last, so text joined after this piece
    // keeps its own colour.
    return String::Concat(CurrencyText::ColourPart(currency),
                          CurrencyText::AmountPart(currency, amount, name, NameCase::Lower),
                          ScriptStringNew(ScreenTexts::CurrencyColourEnd));
}

void RewardMessagePopup::RefreshVideoElement()
{
    // Without a live controller the video part and its pulse stay as they are.
    if (!Alive(RewardedAdController::instance))
        return;
    const bool twoRewards = message != nullptr && RewardCountOf(message) == 2;
    ScriptNullCheck(videoElement)->SetActive(true);
    if (RewardedAdController::IsReady())
    {
        // With a video ready, one reward turns this object on and two turn it off; three count as
        // not two, so it is on.
        ScriptNullCheck(singleRewardObject)->SetActive(!twoRewards);
        VideoButtonPulse::Start(watchVideoButton);
    }
    else
    {
        ScriptNullCheck(singleRewardObject)->SetActive(false);
        VideoButtonPulse::Stop(watchVideoButton);
    }
}

void RewardMessagePopup::OnVideoClosed(std::int32_t)
{
    // The event's value is ignored: readiness is asked of the controller again, as it may have
    // changed with the video just closed.
    RefreshVideoElement();
}

void RewardMessagePopup::WatchVideo()
{
    // The pulse may be stopped halfway through a fade, so alpha is put back to 1 to keep the
    // button from staying dimmed.
    OrvixEngine::CanvasGroup* pulse = VideoButtonPulse::GroupOf(watchVideoButton);
    if (Alive(pulse))
    {
        TweenKit::Tweens::KillTweensOf(pulse);
        pulse->set_alpha(1.0f);
    }
    // Set by Fill, so a watch click is valid only after a message has been filled in.
    RewardItem* record = ScriptNullCheck(message);
    // The popup is not hidden here; it stays up until the controller runs the routine.
    ScriptNullCheck(RewardedAdController::instance)
        ->Show(record->rewards, true, AfterRewardRoutine());
}

System::Collections::IEnumerator* RewardMessagePopup::AfterRewardRoutine()
{
    // A fresh iterator for each call, since one that has run to its end cannot be used again.
    return ScriptAs<System::Collections::IEnumerator>(ScriptNew<RewardMessageAfterReward>());
}

void RewardMessagePopup::DismissClicked()
{
    PopupDispatcher::Hide(PopupType::RewardMessage);
}

namespace
{
ORVIX_SCRIPT_CLASS(CurrencyNames, kGameImage, kGameNamespace)
{
    // Serializable, so the two names can be stored with the popup that holds them in
    // currencyNames.
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_FIELDS(currencyA, currencyB);
    ORVIX_CONSTRUCTOR();
}

ORVIX_SCRIPT_CLASS_NAMED(RewardMessageAfterReward, kGameImage, kGameNamespace,
                         "RewardMessagePopup/AfterRewardRoutine")
{
    builder.Parent<ScriptIterator>();
    builder.Override<&RewardMessageAfterReward::MoveNext_Impl>("MoveNext");
}

ORVIX_SCRIPT_CLASS(RewardMessagePopup, kGameImage, kGameNamespace)
{
    builder.Parent<ScreenBase>();
    ORVIX_STATIC_FIELDS(instance);
    ORVIX_FIELDS(titleText, bodyText, videoElement, singleRewardObject, rewardText, dismissButton,
                 bonusText, watchVideoButton, currencyNames, messageKind);
    // Registered apart from the other fields because it must not be serialized: it holds the
    // record of the latest Fill, not scene data.
    builder.Field("message", &RewardMessagePopup::message,
                  kScriptFieldPublic | kScriptFieldNotSerialized);
    ORVIX_METHODS(Awake, Fill, RefreshVideoElement, OnVideoClosed, WatchVideo, AfterRewardRoutine,
                  DismissClicked);
    // Hide is not overridden, so closing runs the base hide alone.
    ORVIX_OVERRIDES(AddListeners, RemoveListeners);
}
} // namespace
} // namespace Kelvandor
