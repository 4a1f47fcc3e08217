// Popup 13: the gift given by the remote gift check; its whole content is
// its scene layout. Shown by the dispatcher at 1.6 after sound 12, hidden by
// it or its close button. One scene instance. Main thread only.
#pragma once

#include "Scripts/Game/Screens/PanelBase.h"

#include <cstdint>

namespace Kelvandor
{
struct GiftPopup : ScreenBase
{
    static constexpr std::int32_t kOpeningSound = 12;
    static constexpr float kShowSpeed = 1.6f;

    static inline GiftPopup* instance;

    void Awake();
    // The base show at the given speed.
    void Show_Impl(float speed);

    // The dispatcher's row of type 13, registered at start-up.
    static void RegisterPopupRow();
};
} // namespace Kelvandor
