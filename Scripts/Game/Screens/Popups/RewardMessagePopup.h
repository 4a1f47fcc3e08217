// Popup 12: a reward message (a reward item of the time rewards with its
// title, body and rewards) and the rewarded video that pays its rewards
// doubled. Filled by PopupDispatcher::ShowMessage (its row is registered at
// start-up); hidden through the dispatcher by its dismiss button and after
// a granted video, or by the base close button when the message allows
// closing. The video element follows the ad controller's readiness at the
// fill and at every closed video while open. One scene instance. Main
// thread only.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Scripts/Game/Screens/PanelBase.h"

#include <cstdint>

namespace OrvixEngine
{
struct GameObject;
namespace UI
{
struct Button;
struct Text;
} // namespace UI
} // namespace OrvixEngine

namespace Kelvandor
{
struct RewardEntry;
struct RewardItem;

// The two currencies' display names, as the reward lines show them.
struct CurrencyNames : System::Object
{
    System::String* currencyA;
    System::String* currencyB;

    void Ctor() {}
};

// The video's follow-up: its first step hides popup 12.
struct RewardMessageAfterReward : ScriptIterator
{
    bool MoveNext_Impl();
};

struct RewardMessagePopup : ScreenBase
{
    static constexpr float kShowSpeed = 1.6f;
    static constexpr char16_t kTitleSplit = u'|';

    static inline RewardMessagePopup* instance;

    OrvixEngine::UI::Text* titleText;
    OrvixEngine::UI::Text* bodyText;
    OrvixEngine::GameObject* videoElement;
    // Shown only for a message that does not carry exactly two rewards.
    OrvixEngine::GameObject* singleRewardObject;
    OrvixEngine::UI::Text* rewardText;
    OrvixEngine::UI::Button* dismissButton;
    OrvixEngine::UI::Text* bonusText;
    // Its child canvas groups: the first pulses, the second is the
    // two-reward look.
    OrvixEngine::UI::Button* watchVideoButton;
    CurrencyNames* currencyNames;
    System::String* messageKind;
    RewardItem* message;

    void Awake();
    void AddListeners_Impl();
    void RemoveListeners_Impl();

    // The dispatcher's entry: show at 1.6, title, video element, close
    // button, body, reward lines, kind.
    void Fill(RewardItem* record);
    // Applies the ad controller's readiness; nothing without a controller.
    void RefreshVideoElement();
    void OnVideoClosed(std::int32_t result);
    // The pulse ends at full alpha; the video pays the rewards doubled.
    void WatchVideo();
    System::Collections::IEnumerator* AfterRewardRoutine();
    static void DismissClicked();

    // The line piece of one reward: colour tag, icon, amount, lower-cased
    // name, closing tag; null for a currency id of neither currency.
    System::String* RewardPiece(RewardEntry* entry, std::int32_t amount);
    // The close allowance of the message's options: any option given.
    static bool AllowsClosing(RewardItem* record);

    // The dispatcher's row of type 12, registered at start-up; tests that
    // replaced the row put it back with this.
    static void RegisterPopupRow();
};
} // namespace Kelvandor
