// The menu's colour popup for the selected racer: one swatch per palette
// colour, flown out of the window by a staggered sequence (forward at 3x,
// back at 4x, rebuilt after each complete hide). An owned swatch asks the
// shop for that upgrade (ColourChosen); a locked one buys it when the coins
// cover it. The selection mark moves on the shop's ColourSelected. Main
// thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Scripts/Game/Screens/PanelBase.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/Vector3.h"

#include <cstdint>

namespace OrvixEngine
{
struct RectTransform;
} // namespace OrvixEngine

namespace System::Collections::Generic
{
template <class T> struct List;
}

namespace Kelvandor
{
struct ColourSelectionPopup;
struct ItemRecord;

struct ColourSwatch : System::Object
{
    OrvixEngine::UI::Button* button;
    OrvixEngine::UI::Graphic* swatch;
    OrvixEngine::GameObject* lockMark;
    OrvixEngine::GameObject* selectionMark;
};

struct PopupFrame : System::Object
{
    OrvixEngine::UI::Button* closeButton;
    OrvixEngine::RectTransform* window;
};

// A swatch button's listener: the popup and the swatch's index.
struct SwatchClick : System::Object
{
    ColourSelectionPopup* popup;
    std::int32_t index;

    void Invoke();
};

struct ColourSelectionPopup : PanelBase
{
    static constexpr float kStagger = 0.15f;
    static constexpr float kShowSpeed = 3.0f;
    static constexpr float kHideSpeed = 4.0f;

    OrvixEngine::UI::Graphic* backdrop;
    ScriptArray<ColourSwatch*>* swatches;
    PopupFrame* frame;

    System::Collections::Generic::List<OrvixEngine::Vector3>* homePositions;
    OrvixEngine::Vector3 origin;
    TweenKit::Sequence* flySequence;
    std::int32_t itemIndex;
    std::int32_t selectedColour;

    // A palette text that is six hexadecimal digits, else white with one
    // warning naming the entry.
    static OrvixEngine::Color PaletteColour(System::String* entry);

    void Ctor();
    void Awake();
    void Init_Impl() {}
    void OnEnable_Impl() {}
    void OnDisable_Impl() {}
    void AddListeners_Impl();
    void RemoveListeners_Impl();
    void Close_Impl();

    void PlayShowAnimation();
    void OnCloseClicked();
    void PlayHideAnimation();
    void RefreshSwatches();
    void BuildFlySequence();
    void OnColourSelected(std::int32_t colour);
    void OnItemSelected(std::int32_t item);
    void OnSwatchClicked(std::int32_t index);

    // The sequence's callbacks and the backdrop's fade-out end.
    void OnFlyStart() {}
    void OnFlyComplete() {}
    void OnFlyRewound();
    void OnBackdropHidden();

    // The colour states (upgrades) of the shown racer; null without them.
    System::Collections::Generic::List<ItemRecord*>* ColourStates();
};
} // namespace Kelvandor
