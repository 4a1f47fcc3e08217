// The race panel of the two lane buttons: with the swipe option off (the
// player record's controlSetting) opening slides the left element in from
// the left and the right one from the right, and closing slides them out
// and hides the root. With swipes on, only the open flag changes. One live
// instance. Main thread only.
#pragma once

#include "Scripts/Game/Screens/PanelBase.h"

namespace OrvixEngine
{
struct GameObject;
struct RectTransform;
} // namespace OrvixEngine

namespace Kelvandor
{
struct LaneButtonsPanel : PanelBase
{
    static inline LaneButtonsPanel* instance;

    static constexpr float kOpenSeconds = 0.5f;
    static constexpr float kCloseSeconds = 0.4f;
    static constexpr float kRowY = -150.0f;
    static constexpr float kOffsetX = 220.0f;

    OrvixEngine::GameObject* buttonsRoot;
    OrvixEngine::RectTransform* leftElement;
    OrvixEngine::RectTransform* rightElement;

    void Awake();
    void Init_Impl() {}
    void OnEnable_Impl() {}
    void OnDisable_Impl() {}
    void AddListeners_Impl() {}
    void RemoveListeners_Impl() {}
    void Open_Impl();
    void Close_Impl();
    // The right element's slide-out completion.
    void HideRoot();

    // Whether the player chose the lane buttons over swipes.
    static bool ButtonsChosen();
};
} // namespace Kelvandor
