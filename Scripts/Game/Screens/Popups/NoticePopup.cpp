/*
 * Shows a fixed three-line message with a particle burst. ShowPopup frames ShowNotice with the
 * shared burst steps: BeginShow arms StartParticles on a timer and EndShow plays the closing
 * sound. The row supplies its own hide, which goes through the popup's Hide into Hide_Impl, so the
 * burst and the extra object are switched off on that path too.
 */
#include "Scripts/Game/Screens/Popups/NoticePopup.h"

#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Scripts/Game/Boot/GlyphOffsetEncoder.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/LiveObject.h"
#include "Scripts/Game/Screens/PopupDispatcher.h"
#include "Scripts/Game/Screens/Popups/BurstPopupSteps.h"
#include "Scripts/Game/Screens/ScreenTexts.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/ParticleSystem.h"

namespace Kelvandor
{
using System::String;

namespace
{
void ShowNoticeThroughDispatcher(ScreenBase* popup, String*, System::Object*, std::int32_t, String*,
                                 bool)
{
    static_cast<NoticePopup*>(popup)->ShowPopup();
}

void HideNoticeThroughDispatcher(ScreenBase* popup)
{
    // These values only complete the call: Hide_Impl ignores both and uses the shared ones.
    popup->Hide(false, BurstPopupSteps::kHideSpeed);
}

void RegisterNoticeRowAtStartup(void*)
{
    NoticePopup::RegisterPopupRow();
}

StartupShutdownRegistrar s_NoticeRowRegistrar(&RegisterNoticeRowAtStartup, nullptr);

String* EncodedNoticeWord(const char* word)
{
    return GlyphOffsetEncoder::EncodeRange40000(ScriptStringNew(word));
}
} // namespace

void NoticePopup::RegisterPopupRow()
{
    PopupRow row;
    row.type = PopupType::Notice;
    // Looked up at call time; until Awake runs it yields null, which the row's contract reads as
    // no popup.
    row.instance = []() -> ScreenBase* { return instance; };
    row.show = &ShowNoticeThroughDispatcher;
    row.hide = &HideNoticeThroughDispatcher;
    PopupDispatcher::RegisterRow(row);
}

void NoticePopup::Awake()
{
    ScreenBase::Awake();
    instance = this;
}

void NoticePopup::Hide_Impl(bool, float)
{
    BurstPopupSteps::Hide(this, burstParticles);
    // The extra object is optional: without a live one the popup still shows and hides.
    if (Alive(extraObject))
        extraObject->SetActive(false);
}

void NoticePopup::ShowPopup()
{
    BurstPopupSteps::BeginShow(
        this, ScriptDelegateNew<EventCallback<>, &NoticePopup::StartParticles>(this));
    if (Alive(extraObject))
        extraObject->SetActive(true);
    ShowNotice();
    BurstPopupSteps::EndShow();
}

void NoticePopup::ShowNotice()
{
    String* join = ScriptStringNew(ScreenTexts::NoticeLineJoin);
    ScriptNullCheck(noticeLabel)
        ->set_text(String::Concat(String::Concat(EncodedNoticeWord(ScreenTexts::NoticeLine1), join,
                                                 EncodedNoticeWord(ScreenTexts::NoticeLine2)),
                                  join, EncodedNoticeWord(ScreenTexts::NoticeLine3)));
}

void NoticePopup::StartParticles()
{
    // Runs from the timer, so the particles may be gone by then; PlayParticles checks them.
    BurstPopupSteps::PlayParticles(burstParticles);
}

namespace
{
ORVIX_SCRIPT_CLASS(NoticePopup, kGameImage, kGameNamespace)
{
    builder.Parent<ScreenBase>();
    ORVIX_STATIC_FIELDS(instance);
    ORVIX_FIELDS(burstParticles, noticeLabel, extraObject);
    ORVIX_METHODS(Awake, ShowPopup, ShowNotice, StartParticles);
    ORVIX_OVERRIDES(Hide);
}
} // namespace
} // namespace Kelvandor
