#include "Scripts/Game/Screens/VideoOfferWidget.h"

#include "Platform/TweenKit/Tweens.h"
#include "Scripts/Game/Boot/GlyphOffsetEncoder.h"
#include "Scripts/Game/Foundation/Records/RewardRecords.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Race/RewardGranter.h"
#include "Scripts/OrvixEngine.UI/Controls/Button.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/GameObject.h"

namespace Kelvandor
{
using OrvixEngine::Object;
using System::String;

void VideoOfferWidget::SetAvailable(bool available)
{
    RewardGranter* granter = RewardGranter::instance;
    const std::int32_t amount =
        granter != nullptr && granter->giftEntry != nullptr ? granter->giftEntry->amount : 0;
    if (Object::op_Implicit(amountText))
        amountText->set_text(
            String::Concat(GlyphOffsetEncoder::MarkerGlyph(), GiftAmountSeparator,
                           GlyphOffsetEncoder::EncodeRange10000(ScriptToString(amount))));
    if (Object::op_Implicit(highlight))
    {
        OrvixEngine::Color colour = highlight->get_color();
        colour.a = available ? 1.0f : 0.0f;
        TweenKit::Tweens::To(highlight, 0.5f,
                             ScriptNew<TweenKit::TweenParams>()
                                 ->Prop(ORVIX_STR("color"), colour)
                                 ->Ease(TweenKit::EaseType::EaseOutCubic));
    }
    if (Object::op_Implicit(readyObject))
        readyObject->SetActive(available);
    if (Object::op_Implicit(waitingObject))
        waitingObject->SetActive(!available);
    if (Object::op_Implicit(takeButton))
        takeButton->set_interactable(available);
}

void VideoOfferWidget::SetCountdownText(String* text)
{
    if (Object::op_Implicit(countdownText))
        countdownText->set_text(text);
}

namespace
{
ORVIX_SCRIPT_CLASS(VideoOfferWidget, kGameImage, kGameNamespace)
{
    builder.Parent<PanelBase>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_FIELDS(amountText, highlight, readyObject, waitingObject, takeButton, countdownText);
    ORVIX_OVERRIDES(Init, OnEnable, OnDisable);
    ORVIX_METHODS(SetAvailable, SetCountdownText);
}
} // namespace
} // namespace Kelvandor
