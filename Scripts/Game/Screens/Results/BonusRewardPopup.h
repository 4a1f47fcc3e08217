// Popup 15: after the results' count, the currency the race earned (the
// first, the second or both, in their colours with glyph and name) and a
// rewarded video for a further reward. Shown only through the dispatcher's
// ShowResultPopup; its row is registered at start-up. One scene instance.
// Main thread only.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Scripts/Game/Screens/PanelBase.h"

#include <cstdint>

namespace OrvixEngine
{
struct GameObject;
}

namespace Kelvandor
{
struct RewardLine;

struct BonusRewardPopup : ScreenBase
{
    static constexpr float kShowSpeed = 1.6f;
    static constexpr std::int32_t kShowSound = 7;

    static inline BonusRewardPopup* instance;

    // 0 first currency only, 1 second only, 2 both.
    ScriptArray<RewardLine*>* rewardLines;
    OrvixEngine::UI::Button* videoButton;
    OrvixEngine::GameObject* videoOffer;
    // The first and the second currency's names.
    ScriptArray<System::String*>* currencyNames;
    std::int32_t shownLine;

    void Awake();
    void AddListeners_Impl();
    // Also ends the video button's pulse and gives it alpha 1.0, when the
    // button has a canvas group.
    void RemoveListeners_Impl();
    // ShowResultPopup's entry: show at 1.6, the video offer, the line, sound 7.
    void ShowRewards(System::String* key, std::int32_t first, std::int32_t second);
    // Every line off; the key's line (if any) on with its text.
    void FillRewards(System::String* key, std::int32_t first, std::int32_t second);
    // Base Hide with (true, 2.0) whatever is asked, then the shown line off.
    void Hide_Impl(bool flag, float speed);
    void RefreshVideoOffer();
    // Ready: the offer on and the button pulsing; else the pulse ended and
    // the offer off.
    void SetVideoOffer(bool ready);
    // The video button: the granter's third reward, not doubled; the popup
    // hides when the reward received popup of a granted video hides.
    void WatchVideo();
    System::Collections::IEnumerator* HideAfterVideoRoutine();
    void OnVideoClosed(std::int32_t result);

    // The dispatcher's row of type 15, registered at start-up; tests that
    // replaced the row put it back with this.
    static void RegisterPopupRow();
};

// Hides popup 15 through the dispatcher, then ends.
struct BonusRewardHideRoutine : ScriptIterator
{
    bool MoveNext_Impl();
};
} // namespace Kelvandor
