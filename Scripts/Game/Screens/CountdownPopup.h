// Popup 14: the three-two-one count before a continued race goes on. Shown
// through the dispatcher (base show at speed 1.0, then StartCountdown), it
// drains its ring once per count under the digit, ticks at the start and at
// each step, and hides itself through the dispatcher when the count is over;
// any hide ends the count. One scene instance. Main thread only.
#pragma once

#include "Scripts/Game/Screens/PanelBase.h"

#include <cstdint>

namespace OrvixEngine
{
struct CanvasGroup;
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
struct CountdownPopup : ScreenBase
{
    static constexpr std::int32_t kStartCount = 3;
    static constexpr float kStepSeconds = 1.0f;
    static constexpr std::int32_t kTickSound = 10;

    static inline CountdownPopup* instance;

    OrvixEngine::UI::Image* fillImage;
    OrvixEngine::UI::Text* digitText;
    std::int32_t count;
    TweenKit::Tween* countdownTween;

    void Ctor() { count = kStartCount; }
    void Awake();
    // Base Hide with (false, 2.0) whatever is asked, then the count ends.
    void Hide_Impl(bool flag, float speed);

    // Count 3, full ring, the digit; one fill tween of three 1 s loops.
    TweenKit::Tween* StartCountdown();
    // The digit text in the numbers' style.
    void ShowCount();

    // The dispatcher's row of type 14, registered at start-up; tests that
    // replaced the row put it back with this.
    static void RegisterPopupRow();
};

// The count's callbacks with the digit's canvas group, looked up when the
// count starts.
struct CountdownSteps : System::Object
{
    CountdownPopup* popup;
    OrvixEngine::CanvasGroup* digitGroup;

    void OnStart();
    // The digit fades in while the ring drains.
    void OnUpdate();
    void OnStepComplete();
    void OnComplete();
};
} // namespace Kelvandor
