// The one way to the game's popups: a popup named by its number is shown
// through its class's row (opening sound, the class's scene instance, its
// show entry with the values it takes), kept as the current popup of its
// type where the row says so, and hidden again by type. Each popup class
// registers its row from its own source; until it does, its type shows
// nothing. Main thread only.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Scripts/Game/Screens/PopupType.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include <cstdint>

namespace Kelvandor
{
struct RewardItem;
struct ScreenBase;

// One popup class's row: plain functions, no managed references.
struct PopupRow
{
    PopupType type = PopupType::VideoReward;
    // The class's static scene instance (null or destroyed: none).
    ScreenBase* (*instance)() = nullptr;
    // Played through the game audio before the show; -1 for none.
    std::int32_t openingSound = -1;
    // The entry Show calls with values 2-6; null for the types that have
    // their own entry (10, 12, 15).
    void (*show)(ScreenBase* popup, System::String* value2, System::Object* value3,
                 std::int32_t value4, System::String* value5, bool value6) = nullptr;
    // Types 10 and 15: ShowResultPopup's entry.
    void (*showResult)(ScreenBase* popup, System::String* text, std::int32_t first,
                       std::int32_t second) = nullptr;
    // Type 12: ShowMessage's entry.
    void (*showMessage)(ScreenBase* popup, RewardItem* record) = nullptr;
    // Null: Hide(true, 2.0), or Hide(false, 2.0) for type 15; types 9 and
    // 10 give their own.
    void (*hide)(ScreenBase* popup) = nullptr;
};

// Waits 3 s on the popup of type 10, then hides that type.
struct RewardReceivedAutoHide : ScriptIterator
{
    bool MoveNext_Impl();
};

struct PopupDispatcher : OrvixEngine::MonoBehaviour
{
    static constexpr std::int32_t kTypeCount = 16;

    // The current popup of each tracked type, by number.
    static inline ScriptStatic<ScriptArray<ScreenBase*>*, PopupDispatcher> current;
    static void StaticCtor();

    // A later row of the same type replaces the earlier one. False, with a
    // report, for a number outside the table, a row without an instance or
    // without its type's entry (types 9 and 10 also need their hide).
    static bool RegisterRow(const PopupRow& row);
    // Forgets a registered row (tests and unloads).
    static void UnregisterRow(PopupType type);
    // The registered row of the type into `row`; false when it has none
    // (tests that stand in for a popup put the real row back with it).
    static bool FindRow(PopupType type, PopupRow& row);
    static bool IsTracked(PopupType type);

    // Null for a type without a row or without a Show entry.
    static ScreenBase* Show(PopupType type, System::String* value2, System::Object* value3,
                            std::int32_t value4, System::String* value5, bool value6);
    static ScreenBase* Show(PopupType type)
    {
        return Show(type, nullptr, nullptr, 0, nullptr, false);
    }
    // Only a tracked type whose current popup is still alive.
    static void Hide(PopupType type);
    // Types 10 and 15; null for any other.
    static ScreenBase* ShowResultPopup(PopupType type, System::String* text, std::int32_t first,
                                       std::int32_t second);
    // Type 12, with sound 27 for the two notice kinds and 28 otherwise.
    static ScreenBase* ShowMessage(RewardItem* record);

    static ScreenBase* CurrentPopup(PopupType type);
};
} // namespace Kelvandor
