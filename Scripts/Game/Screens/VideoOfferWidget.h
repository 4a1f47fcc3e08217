// The free-gift offer in the menu: while the gift is not due it shows the
// time left, when due its ready state with the gift's amount and a take
// button. The reward granter drives its two operations here.
#pragma once

#include "Scripts/Game/Screens/PanelBase.h"

#include <cstdint>

namespace OrvixEngine
{
struct GameObject;
}
namespace OrvixEngine::UI
{
struct Button;
struct Graphic;
struct Text;
} // namespace OrvixEngine::UI

namespace Kelvandor
{
// Between the marker glyph and the gift's amount.
inline constexpr const char* GiftAmountSeparator = " ";

struct VideoOfferWidget : PanelBase
{
    OrvixEngine::UI::Text* amountText;
    OrvixEngine::UI::Graphic* highlight;
    OrvixEngine::GameObject* readyObject;
    OrvixEngine::GameObject* waitingObject;
    OrvixEngine::UI::Button* takeButton;
    OrvixEngine::UI::Text* countdownText;

    // Nothing to set up or to listen to until the offer's screens use it.
    void Init_Impl() {}
    void OnEnable_Impl() {}
    void OnDisable_Impl() {}

    // The amount text (the reward granter's gift), the highlight's alpha (1
    // or 0 over 0.5 s), the ready and waiting objects and the take button
    // follow `available`.
    void SetAvailable(bool available);
    void SetCountdownText(System::String* text);
};
} // namespace Kelvandor
