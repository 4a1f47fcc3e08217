// Popup 0: the free gift offered for a rewarded video, over the menu. While
// it is up the race input is off and the menu behind it is suspended (0.3 s
// after the show); its watch button pulses while a video is ready and hands
// the reward granter's gift entry to the ad controller, which grants it once
// for a finished video. The offer label is written on the first show only.
// One scene instance. Main thread only.
#pragma once

#include "Scripts/Game/Screens/PanelBase.h"

#include <cstdint>

namespace OrvixEngine
{
struct Transform;
namespace Events
{
template <class... A> struct ScriptCallback;
}
namespace UI
{
struct ScrollRect;
struct Text;
} // namespace UI
} // namespace OrvixEngine

namespace Kelvandor
{
// The popup's two fixed words, texts of the game's data; the first leads
// the offer label.
struct VideoRewardLabelWords : System::Object
{
    System::String* first;
    System::String* second;

    void Ctor() {}
};

// The offer: its label and the button that starts the video (the canvas
// groups under it pulse).
struct VideoRewardOffer : System::Object
{
    OrvixEngine::UI::Text* offerLabel;
    OrvixEngine::UI::Button* watchButton;

    void Ctor() {}
};

struct VideoRewardPopup : ScreenBase
{
    static constexpr float kShowSpeed = 1.6f;
    static constexpr float kStartupObjectSeconds = 1.0f;
    // The content starts low after each show and is back at 0 on hide.
    static constexpr float kShownContentY = -700.0f;

    static inline VideoRewardPopup* instance;
    // The watch button's action, shared: made on first use and kept.
    static inline ScriptStatic<OrvixEngine::Events::ScriptCallback<>*, VideoRewardPopup>
        watchAction;

    OrvixEngine::Transform* contentTransform;
    OrvixEngine::UI::ScrollRect* scrollView;
    OrvixEngine::GameObject* startupObject;
    VideoRewardLabelWords* labelWords;
    VideoRewardOffer* videoOffer;
    OrvixEngine::GameObject* videoReadyObject;
    bool labelFilled;

    void Awake();
    void HideStartupObject();
    void AddListeners_Impl();
    void RemoveListeners_Impl();
    // Input off, the menu suspended 0.3 s later, the overlay hidden, the
    // video button refreshed, the label on the first show, the base show,
    // the scroll view (when the layout has one) at its top and the content
    // placed low.
    void Show_Impl(float speed);
    // Input on, the menu restored (a pending suspension dropped), the
    // content back at 0, the base hide with false whatever was asked.
    void Hide_Impl(bool flag, float speed);
    void OnAdResult(std::int32_t result);
    void RefreshVideoButton();
    // Ready: the ready object on and the button's pulse from full; not
    // ready: the pulse ended where it is and the ready object off.
    void SetVideoReady(bool ready);
    // The first word upper-cased, the separator and the gift's amount in
    // the numbers' range; once.
    void FillOfferLabel();
    // The granter's gift entry in a new list, to the ad controller's show
    // not doubled and without a follow-up.
    static void WatchVideo();

    // The dispatcher's row of type 0, registered at start-up.
    static void RegisterPopupRow();
};
} // namespace Kelvandor
