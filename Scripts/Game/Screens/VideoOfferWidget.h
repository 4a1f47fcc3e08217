// The menu's offer of the free gift for a rewarded video: a panel that
// slides in from the side while a video is ready and out when none is (or
// the widget closes). The reward granter drives its availability: while the
// gift counts down it writes the time left and keeps the watch button off;
// once due, the gift's amount shows and the button watches a video that
// grants the gift once. Opened and closed with the main menu. Main thread.
#pragma once

#include "Scripts/Game/Screens/PanelBase.h"

#include <cstdint>

namespace OrvixEngine
{
struct Component;
struct GameObject;
namespace Events
{
template <class... A> struct ScriptCallback;
}
} // namespace OrvixEngine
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
    // The panel's anchored x in and out, at its fixed height.
    static constexpr float kInX = 0.0f;
    static constexpr float kOutX = 200.0f;
    static constexpr float kPanelY = -175.0f;
    static constexpr float kSlideInSeconds = 0.7f;
    static constexpr float kSlideOutSeconds = 0.5f;
    static constexpr std::int32_t kSlideInEase = 8;
    static constexpr std::int32_t kSlideOutEase = 7;
    static constexpr float kFadeSeconds = 0.5f;
    static constexpr std::int32_t kFadeEase = 8;

    // The watch button's action, shared by every widget: made on first use.
    static inline ScriptStatic<OrvixEngine::Events::ScriptCallback<>*, VideoOfferWidget>
        watchAction;

    OrvixEngine::GameObject* panel;
    OrvixEngine::UI::Graphic* availabilityGraphic;
    OrvixEngine::UI::Button* watchButton;
    OrvixEngine::GameObject* availableObject;
    OrvixEngine::Component* countdownObject;
    OrvixEngine::UI::Text* countdownText;
    OrvixEngine::UI::Text* amountText;

    void Init_Impl() {}
    void OnEnable_Impl() {}
    void OnDisable_Impl() {}
    void AddListeners_Impl();
    void RemoveListeners_Impl();
    // Base open, then Refresh.
    void Open_Impl();
    // Base close, then SlideOut.
    void Close_Impl();
    // In while the ad controller has a video ready, out otherwise. Without a
    // controller in the scene: an error line and nothing else.
    System::Object* Refresh_Impl();
    // A result of 0 (failed) slides out, any other slides in.
    void OnAdResult(std::int32_t result);
    void SlideIn();
    void SlideOut();
    void OnSlideOutComplete();

    // The amount text (the reward granter's gift), the availability
    // graphic's alpha (1 or 0 over 0.5 s), the available and countdown
    // objects and the watch button follow `available`.
    void SetAvailable(bool available);
    void SetCountdownText(System::String* text);
    // The granter's gift entry in a new list, to the ad controller's show
    // not doubled and without a follow-up: a finished video grants it once.
    static void WatchVideo();
};
} // namespace Kelvandor
