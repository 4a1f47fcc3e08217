// Popup 10: the currency a granted video paid, in the bonus popup's line
// texts, without a video offer. The reward granter shows it through the
// dispatcher's ShowResultPopup, which hides it 3.0 s later; its row is
// registered at start-up. One scene instance. Main thread only.
#pragma once

#include "Scripts/Game/Screens/PanelBase.h"

#include <cstdint>

namespace Kelvandor
{
struct RewardLine;

struct RewardReceivedPopup : ScreenBase
{
    static constexpr float kShowSpeed = 1.6f;
    static constexpr std::int32_t kShowSound = 7;

    static inline RewardReceivedPopup* instance;

    // 0 first currency only, 1 second only, 2 both.
    ScriptArray<RewardLine*>* rewardLines;
    ScriptArray<System::String*>* currencyNames;
    std::int32_t shownLine;

    void Awake();
    // ShowResultPopup's entry: show at 1.6, the line, sound 7.
    void ShowRewards(System::String* key, std::int32_t first, std::int32_t second);
    // Every line off first, so a line of an earlier show never stays on
    // beside the new one; then the key's line (if any) with its text.
    void FillRewards(System::String* key, std::int32_t first, std::int32_t second);
    // Base Hide with (true, 2.0) whatever is asked, then the shown line off.
    void Hide_Impl(bool flag, float speed);

    static void RegisterPopupRow();
};
} // namespace Kelvandor
