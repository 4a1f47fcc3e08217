/*
 * Shows the saved record of the current song with a bouncing emblem and a particle burst. At
 * start-up a registrar callback gives the dispatcher a row, through which it finds the scene
 * instance and reaches ShowPopup. ShowPopup puts the record's content between the begin and end
 * steps of BurstPopupSteps, which also does the hiding. Awake must have run before the row can
 * yield an instance.
 */
#include "Scripts/Game/Screens/Popups/TrackRecordPopup.h"

#include "Platform/TweenKit/TweenParams.h"
#include "Platform/TweenKit/Tweens.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Scripts/Game/Boot/GlyphOffsetEncoder.h"
#include "Scripts/Game/Foundation/SaveStore.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/LiveObject.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Screens/PopupDispatcher.h"
#include "Scripts/Game/Screens/Popups/BurstPopupSteps.h"
#include "Scripts/Game/Screens/ScreenTexts.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/ParticleSystem.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "Scripts/OrvixEngine/Vector3.h"

namespace Kelvandor
{
using System::String;

namespace
{
// Adapts the row's general signature to ShowPopup, which takes no arguments. The cast relies on
// the instance getter of the same row, which returns a TrackRecordPopup.
void ShowTrackRecordThroughDispatcher(ScreenBase* popup, String*, System::Object*, std::int32_t,
                                      String*, bool)
{
    static_cast<TrackRecordPopup*>(popup)->ShowPopup();
}

void RegisterTrackRecordRowAtStartup(void*)
{
    TrackRecordPopup::RegisterPopupRow();
}

StartupShutdownRegistrar s_TrackRecordRowRegistrar(&RegisterTrackRecordRowAtStartup, nullptr);
} // namespace

void TrackRecordPopup::RegisterPopupRow()
{
    PopupRow row;
    row.type = PopupType::TrackRecord;
    // Reads the static at each call, so the row can be registered before the scene exists; it
    // yields null until Awake has run.
    row.instance = []() -> ScreenBase* { return instance; };
    row.show = &ShowTrackRecordThroughDispatcher;
    // The dispatcher's Hide(true, 2.0) reaches the override below.
    PopupDispatcher::RegisterRow(row);
}

void TrackRecordPopup::Awake()
{
    ScreenBase::Awake();
    instance = this;
}

void TrackRecordPopup::Hide_Impl(bool, float)
{
    BurstPopupSteps::Hide(this, burstParticles);
}

void TrackRecordPopup::ShowPopup()
{
    BurstPopupSteps::BeginShow(
        this, ScriptDelegateNew<EventCallback<>, &TrackRecordPopup::StartParticles>(this));
    ShowRecord();
    BurstPopupSteps::EndShow();
}

void TrackRecordPopup::ShowRecord()
{
    SaveStore* store = SaveStore::Instance;
    // Without a live store the record is null and takes the same path as a song without one: a
    // warning, then an empty title.
    TrackResult* record =
        Alive(store) ? store->GetRecordForCurrentMode(RaceContext::songId) : nullptr;
    // Never null, so ToUpper below works for a missing record and for a record without a title.
    String* title =
        record != nullptr && record->title != nullptr ? record->title : String::get_Empty();
    if (record == nullptr)
    {
        OrvixEngine::Debug::LogWarning(String::Concat(
            ScriptStringNew(ScreenTexts::NoTrackRecordLog), RaceContext::songId.Get()));
    }
    ScriptNullCheck(recordLabel)
        ->set_text(String::Concat(
            GlyphOffsetEncoder::EncodeRange40000(title->ToUpper()),
            ScriptStringNew(ScreenTexts::TrackRecordJoin),
            GlyphOffsetEncoder::EncodeRange40000(ScriptStringNew(ScreenTexts::TrackRecordLabel))));

    OrvixEngine::Transform* target = ScriptNullCheck(emblem);
    TweenKit::Tweens::KillTweensOf(target);
    // Two yoyo loops are one pass to the target scale and one back, so the emblem ends at the
    // scale it began with.
    TweenKit::Tweens::To(target, kBounceSeconds,
                         ScriptNew<TweenKit::TweenParams>()
                             ->Prop(ORVIX_STR("localScale"),
                                    OrvixEngine::Vector3{kEmblemScale, kEmblemScale, kEmblemScale})
                             ->Loops(2, TweenKit::LoopType::Yoyo)
                             ->Ease(TweenKit::EaseType::EaseInCubic));
}

void TrackRecordPopup::StartParticles()
{
    BurstPopupSteps::PlayParticles(burstParticles);
}

namespace
{
ORVIX_SCRIPT_CLASS(TrackRecordPopup, kGameImage, kGameNamespace)
{
    builder.Parent<ScreenBase>();
    ORVIX_STATIC_FIELDS(instance);
    ORVIX_FIELDS(recordLabel, emblem, burstParticles);
    ORVIX_METHODS(Awake, ShowPopup, ShowRecord, StartParticles);
    ORVIX_OVERRIDES(Hide);
}
} // namespace
} // namespace Kelvandor
