/*
 * Sells the next racer level from a popup that works on values captured at show time. The
 * dispatcher reaches ShowOffer through the registered row; that stores the item id and, by way of
 * FillTexts, the price, and BuyUnlock later spends by those two fields. A completed purchase
 * closes through the dispatcher, which comes back into Hide_Impl to undo the preview and the
 * burst. Awake has to run first, since the row finds the popup through the static instance.
 */
#include "Scripts/Game/Screens/Popups/LevelUnlockPopup.h"

#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Scripts/Game/Boot/GlyphOffsetEncoder.h"
#include "Scripts/Game/Foundation/ProgressManager.h"
#include "Scripts/Game/Foundation/RacerLevelStore.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/LiveObject.h"
#include "Scripts/Game/Race/ItemCarousel.h"
#include "Scripts/Game/Screens/ItemProgressPanel.h"
#include "Scripts/Game/Screens/PopupDispatcher.h"
#include "Scripts/Game/Screens/ScreenTexts.h"
#include "Scripts/Game/Screens/UiUtil.h"
#include "Scripts/OrvixEngine.UI/Controls/Button.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/Events/ListenerCalls.h"
#include "Scripts/OrvixEngine/ParticleSystem.h"

namespace Kelvandor
{
using System::String;

namespace
{
void ShowLevelUnlockThroughDispatcher(ScreenBase* popup, String*, System::Object*, std::int32_t,
                                      String*, bool)
{
    // The cast holds because this row's instance function hands out nothing but a
    // LevelUnlockPopup.
    static_cast<LevelUnlockPopup*>(popup)->ShowOffer();
}

void RegisterLevelUnlockRowAtStartup(void*)
{
    LevelUnlockPopup::RegisterPopupRow();
}

StartupShutdownRegistrar s_LevelUnlockRowRegistrar(&RegisterLevelUnlockRowAtStartup, nullptr);

// The carousel that owns the preview camera, or null with the line saying
// the preview is left out.
ItemCarousel* PreviewCarousel()
{
    ItemCarousel* carousel = Live(ItemCarousel::instance);
    if (carousel == nullptr)
        OrvixEngine::Debug::LogWarning(ScriptStringNew(ScreenTexts::UnlockNoCarouselLog));
    return carousel;
}
} // namespace

void LevelUnlockPopup::RegisterPopupRow()
{
    PopupRow row;
    row.type = PopupType::LevelUnlock;
    // Reads the static at each call, so the row can be registered at start-up before Awake has set
    // an instance.
    row.instance = []() -> ScreenBase* { return instance; };
    row.show = &ShowLevelUnlockThroughDispatcher;
    // The dispatcher's Hide(true, 2.0) reaches the override below.
    PopupDispatcher::RegisterRow(row);
}

void LevelUnlockPopup::Awake()
{
    ScreenBase::Awake();
    instance = this;
}

void LevelUnlockPopup::AddListeners_Impl()
{
    ScreenBase::AddListeners_Impl();
    ScriptNullCheck(unlockButton)
        ->get_onClick()
        ->AddListener(
            ScriptDelegateNew<OrvixEngine::Events::ScriptCallback<>, &LevelUnlockPopup::BuyUnlock>(
                this));
}

void LevelUnlockPopup::RemoveListeners_Impl()
{
    ScreenBase::RemoveListeners_Impl();
    // Clears the whole click list, so no delegate has to be kept for removal; a listener added by
    // other code goes with it.
    ScriptNullCheck(unlockButton)->get_onClick()->RemoveAllListeners();
}

void LevelUnlockPopup::Hide_Impl(bool flag, float speed)
{
    ScreenBase::Hide_Impl(flag, speed);
    // Without a carousel this logs the warning again and goes on, so the burst is still stopped.
    if (ItemCarousel* carousel = PreviewCarousel())
        carousel->HideItemLayer(kPreviewDepth);
    ScriptNullCheck(burstParticles)->Stop();
}

void LevelUnlockPopup::ShowOffer()
{
    ScreenBase::Show_Impl(kShowSpeed);
    ProgressData* data = ScriptNullCheck(ScriptNullCheck(ProgressManager::Instance)->data);
    // Overwritten at each show, so an id from an earlier offer can't linger; without specialC it
    // is null and BuyUnlock refuses.
    unlockItemId = data->specialC != nullptr ? data->specialC->id : nullptr;
    if (ItemCarousel* carousel = PreviewCarousel())
        carousel->ShowOnItemLayer(kPreviewDepth, true);
    RacerLevelStore* levels = ScriptNullCheck(RacerLevelStore::Instance);
    FillTexts(levels->GetCurrentStep(), levels->GetNextStep());
    ScriptNullCheck(burstParticles)->Play();
}

void LevelUnlockPopup::FillTexts(LevelStep* current, LevelStep* next)
{
    // Both steps are checked before the first text is written, so a missing one leaves the labels
    // and the price as they were.
    ScriptNullCheck(current);
    ScriptNullCheck(next);
    // The value texts read as the item panel writes them: the track marker
    // (50004), then the level's total experience in decimal.
    ScriptNullCheck(currentTrackName)
        ->set_text(ItemProgressPanel::LevelValueLine(ScriptToString(current->cumulativeXp), false));
    ScriptNullCheck(currentTrackNumber)->set_text(NumberLine(current->level));
    ScriptNullCheck(nextTrackName)
        ->set_text(ItemProgressPanel::LevelValueLine(ScriptToString(next->cumulativeXp), false));
    ScriptNullCheck(nextTrackNumber)->set_text(NumberLine(next->level));
    ScriptNullCheck(unlockLine)->set_text(UnlockText(next->level));
    // Kept for BuyUnlock, so the amount charged is the one on the label even if the level data
    // moves on while the popup is up.
    unlockPrice = next->levelPrice;
    ScriptNullCheck(priceLabel)->set_text(PriceText(unlockPrice));
}

void LevelUnlockPopup::BuyUnlock()
{
    // Without an item there is nothing to charge for: the error is logged and the popup stays up.
    if (unlockItemId == nullptr)
    {
        OrvixEngine::Debug::LogError(ScriptStringNew(ScreenTexts::UnlockNoItemLog));
        return;
    }
    if (ScriptNullCheck(ProgressManager::Instance)
            ->BuyGoodWithMainCurrency(unlockItemId, unlockPrice))
        PopupDispatcher::Hide(PopupType::LevelUnlock);
}

String* LevelUnlockPopup::NumberLine(std::int32_t number)
{
    // Only the digits pass through the encoder; the prefix is joined as stored.
    return String::Concat(ScriptStringNew(ScreenTexts::UnlockNumberPrefix),
                          GlyphOffsetEncoder::EncodeRange10000(UiUtil::NumberText(number)));
}

String* LevelUnlockPopup::UnlockText(std::int32_t number)
{
    // Word and digits go through different encoder ranges, 40000 for the word and 10000 for the
    // number, while the join and the closing text stay as stored.
    return String::Concat(
        GlyphOffsetEncoder::EncodeRange40000(ScriptStringNew(ScreenTexts::UnlockLineWord)),
        ScriptStringNew(ScreenTexts::UnlockLineJoin),
        GlyphOffsetEncoder::EncodeRange10000(UiUtil::NumberText(number)),
        ScriptStringNew(ScreenTexts::UnlockLineClose));
}

String* LevelUnlockPopup::PriceText(std::int32_t price)
{
    // The formatted price is joined without encoding, unlike the level numbers in the two lines
    // above.
    return String::Concat(ScriptToString(price, ScreenTexts::NumberFormat),
                          ScriptStringNew(ScreenTexts::UnlockPriceJoin),
                          GlyphOffsetEncoder::GlyphText50012(),
                          ScriptStringNew(ScreenTexts::UnlockPriceClose));
}

namespace
{
ORVIX_SCRIPT_CLASS(LevelUnlockPopup, kGameImage, kGameNamespace)
{
    builder.Parent<ScreenBase>();
    ORVIX_STATIC_FIELDS(instance);
    ORVIX_FIELDS(unlockButton, priceLabel, currentTrackName, currentTrackNumber, nextTrackName,
                 nextTrackNumber, unlockLine, burstParticles, unlockItemId, unlockPrice);
    ORVIX_METHODS(Awake, ShowOffer, FillTexts, BuyUnlock, NumberLine, UnlockText, PriceText);
    ORVIX_OVERRIDES(AddListeners, RemoveListeners, Hide);
}
} // namespace
} // namespace Kelvandor
