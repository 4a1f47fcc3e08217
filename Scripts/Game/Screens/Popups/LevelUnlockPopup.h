// Popup 11: offers the selected racer's next level for coins. Shown through
// the dispatcher (the item panel's offer button, the game flow's unlock
// offer): base show at 1.6, the current and next level with their value
// texts, the price in coins, the racer on the item carousel's preview camera
// (depth 3, full screen) and a particle burst. Its button buys the level
// unlock item; a purchase that went through hides the popup, a short
// balance leaves it up. Every hide gives the preview camera back and stops
// the burst. One scene instance. Main thread only.
#pragma once

#include "Scripts/Game/Screens/PanelBase.h"

#include <cstdint>

namespace OrvixEngine
{
struct ParticleSystem;
namespace UI
{
struct Text;
} // namespace UI
} // namespace OrvixEngine

namespace Kelvandor
{
struct LevelStep;

struct LevelUnlockPopup : ScreenBase
{
    static constexpr float kShowSpeed = 1.6f;
    // The item carousel's preview camera draws above the screens at this depth.
    static constexpr std::int32_t kPreviewDepth = 3;

    static inline LevelUnlockPopup* instance;

    OrvixEngine::UI::Button* unlockButton;
    OrvixEngine::UI::Text* priceLabel;
    OrvixEngine::UI::Text* currentTrackName;
    OrvixEngine::UI::Text* currentTrackNumber;
    OrvixEngine::UI::Text* nextTrackName;
    OrvixEngine::UI::Text* nextTrackNumber;
    OrvixEngine::UI::Text* unlockLine;
    OrvixEngine::ParticleSystem* burstParticles;
    // Taken at each show: the economy's level unlock item and the next
    // level's price in coins.
    System::String* unlockItemId;
    std::int32_t unlockPrice;

    void Awake();
    void AddListeners_Impl();
    void RemoveListeners_Impl();
    // Base Hide with the same flag and speed, then the preview camera is
    // given back and the burst stops.
    void Hide_Impl(bool flag, float speed);

    // What the dispatcher's Show does for type 11.
    void ShowOffer();
    // Fills the texts and the price from the current and the next level.
    void FillTexts(LevelStep* current, LevelStep* next);
    // The unlock button: buys through the coin economy; a completed
    // purchase hides type 11, a refused one leaves the popup up.
    void BuyUnlock();

    // The number line: the fixed prefix, then the two-digit text encoded.
    static System::String* NumberLine(std::int32_t number);
    // The unlock line of the next level's number.
    static System::String* UnlockText(std::int32_t number);
    // The price, its join, the coin glyph (50012) and the closing text.
    static System::String* PriceText(std::int32_t price);

    // The dispatcher's row of type 11, registered at start-up; tests that
    // replaced the row put it back with this.
    static void RegisterPopupRow();
};
} // namespace Kelvandor
