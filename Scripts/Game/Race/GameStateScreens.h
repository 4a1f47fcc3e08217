// The screen lists of the game states, by kind and role, in the order the
// states show them. A role holds the class of its screen once that class
// exists; the roles without one are left out of the list a state asks the
// registry for.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"

#include <cstdint>
#include <span>

namespace System
{
struct Type;
}

namespace Kelvandor
{
enum class ScreenListKind : std::int32_t
{
    Race,
    Recording,
    Tutorial,
    FirstRun,
    Pause,
    Suspend,
    MainMenu,
    ToolsMainMenu,
    CompactMenu,
    ToolsCompactMenu,
    // The end kinds; the completed race's list adds popup 8.
    RaceEnd,
    RaceEndComplete,
};

struct ScreenRole
{
    const char* role;
    // Null until the screen's class exists.
    System::Type* (*type)();
};

struct GameStateScreens
{
    static std::span<const ScreenRole> Roles(ScreenListKind kind);
    // The classes of the kind's roles that have one, in role order.
    static ScriptArray<System::Type*>* Types(ScreenListKind kind);
    // The overlay and the common screen of the menus (null until they exist).
    static System::Type* OverlayScreen();
    static System::Type* CommonScreen();
};
} // namespace Kelvandor
