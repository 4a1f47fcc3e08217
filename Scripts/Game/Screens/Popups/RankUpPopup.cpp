/*
 * Announces the tier the player holds at the moment of the show. ShowPopup puts ShowRank between
 * the shared burst steps, and StartParticles follows from the timer they arm. The row leaves its
 * hide null, so the dispatcher's default hide arrives at Hide_Impl. The tier has to be stored in
 * the player record before the popup is shown, since nothing here passes it in.
 */
#include "Scripts/Game/Screens/Popups/RankUpPopup.h"

#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Scripts/Game/Boot/GlyphOffsetEncoder.h"
#include "Scripts/Game/Foundation/PlayerStore.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/LiveObject.h"
#include "Scripts/Game/Screens/Common/RankBadges.h"
#include "Scripts/Game/Screens/PopupDispatcher.h"
#include "Scripts/Game/Screens/Popups/BurstPopupSteps.h"
#include "Scripts/Game/Screens/ScreenTexts.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/ParticleSystem.h"
#include "Scripts/OrvixEngine/Transform.h"

namespace Kelvandor
{
using System::String;

namespace
{
void ShowRankUpThroughDispatcher(ScreenBase* popup, String*, System::Object*, std::int32_t, String*,
                                 bool)
{
    // The values the dispatcher passes are dropped; the rank comes from the player store instead.
    static_cast<RankUpPopup*>(popup)->ShowPopup();
}

void RegisterRankUpRowAtStartup(void*)
{
    RankUpPopup::RegisterPopupRow();
}

StartupShutdownRegistrar s_RankUpRowRegistrar(&RegisterRankUpRowAtStartup, nullptr);
} // namespace

void RankUpPopup::RegisterPopupRow()
{
    PopupRow row;
    row.type = PopupType::RankUp;
    row.instance = []() -> ScreenBase* { return instance; };
    row.show = &ShowRankUpThroughDispatcher;
    // The dispatcher's Hide(true, 2.0) reaches the override below.
    PopupDispatcher::RegisterRow(row);
}

void RankUpPopup::Awake()
{
    ScreenBase::Awake();
    instance = this;
}

void RankUpPopup::Hide_Impl(bool, float)
{
    // Both arguments are dropped: the default hide asks for (true, 2.0), but the shared step hides
    // with (false, 2.0).
    BurstPopupSteps::Hide(this, burstParticles);
}

void RankUpPopup::ShowPopup()
{
    BurstPopupSteps::BeginShow(
        this, ScriptDelegateNew<EventCallback<>, &RankUpPopup::StartParticles>(this));
    ShowRank();
    BurstPopupSteps::EndShow();
}

void RankUpPopup::ShowRank()
{
    const PlayerTier tier = ScriptNullCheck(ScriptNullCheck(PlayerStore::Instance)->data)->tier;
    // The tier's number selects the badge: value 2 stands for entry 2 of rankBadges, so the array
    // has to stay in step with the enum's values.
    RankBadges::ShowSpinning(rankBadges, static_cast<std::int32_t>(tier));
    // The tier's name is drawn as it is: only the fixed words are encoded.
    ScriptNullCheck(rankLabel)->set_text(String::Concat(
        GlyphOffsetEncoder::EncodeRange40000(ScriptStringNew(ScreenTexts::RankLineLead)),
        ScriptStringNew(ScreenTexts::RankLineJoin), ScriptToString(tier)->ToUpper(),
        ScriptStringNew(ScreenTexts::RankLineJoin),
        GlyphOffsetEncoder::EncodeRange40000(ScriptStringNew(ScreenTexts::RankLineTail))));
}

void RankUpPopup::StartParticles()
{
    BurstPopupSteps::PlayParticles(burstParticles);
}

namespace
{
ORVIX_SCRIPT_CLASS(RankUpPopup, kGameImage, kGameNamespace)
{
    builder.Parent<ScreenBase>();
    ORVIX_STATIC_FIELDS(instance);
    ORVIX_FIELDS(rankLabel, rankBadges, burstParticles);
    ORVIX_METHODS(Awake, ShowPopup, ShowRank, StartParticles);
    ORVIX_OVERRIDES(Hide);
}
} // namespace
} // namespace Kelvandor
