// The track choice of race mode 1 (popup 5 and the compact menu's screen):
// a strip of track items from the prefab pool's content entry, stepped with
// the lane input's left and right notices, the focused item with up to two
// neighbours on each side; locked tracks dimmed, an unlock mark that drops
// in once per track, a burst on the confirmed track. One scene instance;
// main thread only.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/Game/Screens/PanelBase.h"

#include <cstdint>

namespace OrvixEngine
{
struct Component;
}

namespace Kelvandor
{
struct SongCarouselScreen;

// Hides the confirmation object 2 s after a selection.
struct CarouselConfirmRoutine : ScriptIterator
{
    SongCarouselScreen* owner;

    bool MoveNext_Impl();
};

// A selection's burst and item, for the scale tween's completion.
struct CarouselSelection : System::Object
{
    OrvixEngine::GameObject* burst;

    void OnScaleBack();
};

struct SongCarouselScreen : ScreenBase
{
    static constexpr float kOpenSpeed = 1.6f;
    static constexpr float kCloseSpeed = 2.0f;
    static constexpr float kHideSpeed = 1.8f;
    static constexpr float kItemScale = 0.7849579f;
    static constexpr float kSelectedScale = 0.85f;
    static constexpr float kSettledScale = 0.785f;
    static constexpr float kStepSeconds = 0.5f;
    static constexpr std::int32_t kStepSound = 3;
    static constexpr std::int32_t kSelectSound = 7;
    // Items on each side of the focused one that stay active.
    static constexpr std::int32_t kNeighbours = 2;

    static inline SongCarouselScreen* instance;

    OrvixEngine::Component* headerObject;
    OrvixEngine::Component* screenContainer;
    OrvixEngine::Component* parkContainer;
    OrvixEngine::GameObject* itemsRoot;
    OrvixEngine::GameObject* detailPanelObject;
    OrvixEngine::GameObject* selectEffectPrefab;
    // The burst image's type (OrvixEngine::UI::ImageType by number).
    std::int32_t selectEffectStyle;
    OrvixEngine::GameObject* confirmObject;
    // The strip's list-item prefab: an image that shows the song's cover and
    // an unlock mark child. The prefab pool builds the content entry of its
    // instances at boot.
    OrvixEngine::GameObject* listItemPrefab;

    System::Collections::Generic::List<OrvixEngine::GameObject*>* items;
    std::int32_t currentIndex;
    std::int32_t itemCount;
    std::int32_t itemWidth;
    PanelBase* detailPanel;
    bool hideDelayDone;
    bool itemsBuilt;

    // The list-item prefab's name (its content entry's name too) and the
    // unlock mark's child name.
    static System::String* ItemPrefabName() { return ORVIX_STR("TrackListItem"); }
    static System::String* UnlockMarkName() { return ORVIX_STR("UnlockMark"); }

    void Ctor();
    void Awake();
    void AddListeners_Impl();
    void RemoveListeners_Impl();
    void Open_Impl();
    void Close_Impl();
    void Show_Impl(float speed);
    // Base Hide with (false, 1.8) whatever is asked.
    void Hide_Impl(bool flag, float speed);

    // The close button's action: state 1, or under the test mode 1 with the
    // play menu open and 8 without.
    static void LeaveCarousel();
    void ParkHeader();
    void BuildItems();
    void GoToCurrent();
    void ShowNext();
    void ShowPrevious();
    void SelectCurrent(std::int32_t value);
    void MarkUnlocked(std::int32_t trackId);
    void UnlockAnimation(std::int32_t index);

    // The strip tween's callbacks and the hide's delay.
    void OnStripStart();
    void OnStripSettled();
    void OnHideDelay();
    System::Collections::IEnumerator* ConfirmRoutine();

    // The dispatcher's row of type 5, registered at start-up; tests that
    // replaced the row put it back with this.
    static void RegisterPopupRow();

private:
    bool CanStep();
};
} // namespace Kelvandor
