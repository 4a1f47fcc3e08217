// Popup 7, the player's collection: the rank badge spinning, the main
// statistic counted up, five further statistics and three grids of tiles
// (the economy's items by ownership, the tracks by the two goal flags of
// their mode-1 records), each with its count of owned tiles. The tiles come
// from the prefab pool's collection entries once, 0.7 s after the first
// open; every show then marks, counts and lays them out. One scene instance;
// main thread only.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/Game/Screens/PanelBase.h"
#include "Scripts/OrvixEngine/Vector2.h"

#include <cstdint>

namespace OrvixEngine
{
struct Component;
struct Material;
struct RectTransform;
struct Transform;
namespace UI
{
struct Scrollbar;
struct Text;
} // namespace UI
} // namespace OrvixEngine

namespace Kelvandor
{
struct CollectionPopup;

// Waits 0.7 s, then builds the three grids (once per popup).
struct CollectionTilesRoutine : ScriptIterator
{
    CollectionPopup* owner;

    bool MoveNext_Impl();
};

// What MarkTiles tests of each tile's entry.
enum class CollectionTileTest : std::int32_t
{
    ByItem = 0,
    ByGoalA = 1,
    ByGoalB = 2,
};

struct CollectionPopup : ScreenBase
{
    using TileList = System::Collections::Generic::List<OrvixEngine::GameObject*>;

    static constexpr float kShowSpeed = 1.6f;
    static constexpr float kBuildDelay = 0.7f;
    static constexpr std::int32_t kColumns = 4;
    static constexpr float kTileScale = 0.37f;
    // A grid starts this far below the last tile of the grid above.
    static constexpr float kGridGap = 220.0f;
    // Below a grid's last tile: its count label and the next heading.
    static constexpr float kCountLabelDrop = 80.0f;
    static constexpr float kHeadingDrop = 120.0f;
    // The content reaches this far below the last tile of grid 3.
    static constexpr float kContentMargin = 150.0f;
    static constexpr float kCounterSeconds = 1.0f;
    static constexpr std::int32_t kCounterEase = 8;
    static constexpr float kContentShownY = -300.0f;

    static inline CollectionPopup* instance;

    // One badge per rank, in tier order.
    ScriptArray<OrvixEngine::Transform*>* rankBadges;
    OrvixEngine::Material* lockedMaterial;
    OrvixEngine::Material* ownedMaterial;
    OrvixEngine::GameObject* tileContainer;
    OrvixEngine::RectTransform* content;
    OrvixEngine::UI::Scrollbar* scrollbar;
    OrvixEngine::UI::Button* socialButton;
    OrvixEngine::UI::Text* counterLabel;
    // Statistics 1 to 5.
    ScriptArray<OrvixEngine::UI::Text*>* statLabels;
    OrvixEngine::UI::Text* itemCountLabel;
    OrvixEngine::Component* trackHeadingA;
    OrvixEngine::UI::Text* goalCountLabelA;
    OrvixEngine::Component* trackHeadingB;
    OrvixEngine::UI::Text* goalCountLabelB;
    OrvixEngine::Vector2 gridStep;
    OrvixEngine::Vector2 gridOrigin;
    TileList* itemTiles;
    TileList* goalTilesA;
    TileList* goalTilesB;
    float counterValue;
    bool tilesBuilt;
    // The tile: an image with the lock child; the prefab pool builds the
    // collection's content entries of its instances at boot.
    OrvixEngine::GameObject* tilePrefab;
    // Between Show and Hide: grids built late are marked at once.
    bool shown;

    // The tile prefab's name (its instances' and its pool entries' too) and
    // its lock child's.
    static System::String* TilePrefabName();
    static System::String* LockChildName();
    // The three grids' names, as BuildTiles takes them and its log names them.
    static System::String* ItemGridName();
    static System::String* GoalGridNameA();
    static System::String* GoalGridNameB();

    void Ctor();
    void Awake();
    void AddListeners_Impl();
    void RemoveListeners_Impl();
    void Open_Impl();
    void Show_Impl(float speed);
    void Hide_Impl(bool flag, float speed);

    System::Collections::IEnumerator* BuildTilesRoutine();
    // The three grids from the economy's item and track counts; nothing once
    // built.
    void BuildAllTiles();
    // `count` tiles of the named grid from the pool, four to a row; a pool
    // that runs out ends the grid there with one error naming it.
    void BuildTiles(std::int32_t count, System::String* gridName);
    // Badge, counter, statistics; once the grids exist also their marks,
    // counts and layout.
    void RefreshPage();
    // Owned tiles white with the owned material and no lock, the others
    // grey and locked; the owned count. Walks the tiles that exist.
    std::int32_t MarkTiles(std::int32_t count, TileList* tiles, CollectionTileTest test);
    void ShowCounterValue();
    static void OpenSocialView();

    // The dispatcher's row of type 7, registered at start-up; tests that
    // replaced the row put it back with this.
    static void RegisterPopupRow();

private:
    TileList* GridTiles(System::String* gridName);
    // The anchored y of the list's last tile; `fallback` for an empty list.
    static float LastTileY(TileList* tiles, float fallback);
    bool IsOwned(std::int32_t index, CollectionTileTest test);
    void MarkCountsAndLayout();
};
} // namespace Kelvandor
