// The offer after the energy ran out: a five-second count during which the
// player continues the race by a rewarded video (state 18 once it finished)
// or by paying coins for the economy's continue item (whose purchase
// switches to state 7); when the count runs out the game moves on to state
// 5. Opened and closed by the suspend state's screen list; closing kills the
// count. Main thread only.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Scripts/Game/Screens/PanelBase.h"

#include <cstdint>

namespace OrvixEngine
{
struct Component;
namespace UI
{
struct Image;
struct Text;
} // namespace UI
} // namespace OrvixEngine

namespace TweenKit
{
struct Tween;
}

namespace Kelvandor
{
struct ContinueOfferScreen : ScreenBase
{
    static constexpr std::int32_t kStartSeconds = 5;
    static constexpr float kShowSpeed = 1.0f;
    static constexpr std::int32_t kTickSound = 10;
    // The count flashes while the second's fill is above this.
    static constexpr float kFlashFill = 0.8f;
    static constexpr float kMinPrice = 2.0f;
    static constexpr float kMaxPrice = 64.0f;
    // The game states it asks for.
    static constexpr std::int32_t kCountOverState = 5;
    static constexpr std::int32_t kVideoContinueState = 18;

    OrvixEngine::UI::Button* videoButton;
    OrvixEngine::UI::Image* countdownFill;
    OrvixEngine::UI::Text* countText;
    OrvixEngine::UI::Text* continuePriceText;
    OrvixEngine::UI::Button* coinButton;
    OrvixEngine::UI::Image* videoFill;
    OrvixEngine::UI::Text* videoCountText;
    OrvixEngine::Component* videoOfferElement;

    // Run time.
    std::int32_t secondsLeft;
    TweenKit::Tween* countdownTween;
    bool priceReady;
    float continuePrice;
    // The coin purchase popup whose hide this screen waits for; null when
    // none is pending.
    ScreenBase* coinPopup;

    void Ctor() { secondsLeft = kStartSeconds; }
    void AddListeners_Impl();
    void RemoveListeners_Impl();
    void Open_Impl();
    void Close_Impl();

    // clamp(base ^ (continues used + 1), 2, 64) in single precision, with
    // the economy's continue price base and the race controller's count.
    static float PriceFor(float base, std::int32_t continuesUsed);
    // The price as a number, then the marker glyph (50013).
    static System::String* PriceLine(float price);
    void SetPrice();
    // Starts the count anew; without a rewarded-ad controller it reports
    // and stops after showing 5, with no count running.
    void StartCountdown();
    // The count's number in the label style.
    static System::String* CountLine(std::int32_t seconds);

    void WatchVideo();
    System::Collections::IEnumerator* ContinueRoutine();
    void BuyWithCoins();
    // The coin purchase popup hid: a purchase (true) restarts the count, a
    // close (false) resumes an unfinished one. Either way the handler is
    // taken off the popup: it answers one hide only.
    void OnCoinPopupHidden(bool flag);
};

// The count's state record: the video answer at its start and the screen.
struct ContinueCountdownSteps : System::Object
{
    ContinueOfferScreen* screen;
    bool videoReady;

    // The flash in the first fifth of every second but the first; the
    // video element's fill follows the count's.
    void OnUpdate();
    // One second gone: the number, sound 10.
    void OnStepComplete();
    void OnComplete();
};

// Switches to the video continue's state, then ends.
struct ContinueAfterVideoRoutine : ScriptIterator
{
    bool MoveNext_Impl();
};
} // namespace Kelvandor
