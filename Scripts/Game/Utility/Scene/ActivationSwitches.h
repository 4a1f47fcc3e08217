// Scene-organising switches: a menu that shows one of its entries at a time
// with the entry's name as caption, and a switch that shows the content of
// one device group and hides the other's. This system is a handheld build.
// Main thread only.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include <cstdint>

namespace OrvixEngine
{
struct GameObject;
struct GUIText;
} // namespace OrvixEngine

namespace Kelvandor
{
struct CycleActivationMenu : OrvixEngine::MonoBehaviour
{
    OrvixEngine::GUIText* caption;
    ScriptArray<OrvixEngine::GameObject*>* entries;
    std::int32_t currentEntry;

    void Ctor() {}
    void Start() { ShowFirstCaption(); }
    void ShowFirstCaption();
    void ShowNext();
};

enum class DeviceGroup : std::int32_t
{
    Desktop = 0,
    Handheld = 1,
};

struct DeviceClassContentSwitch : OrvixEngine::MonoBehaviour
{
    DeviceGroup group;
    ScriptArray<OrvixEngine::GameObject*>* content;
    ScriptArray<OrvixEngine::Behaviour*>* behaviours;
    bool includeChildren;

    void Ctor();
    // Re-enabling re-applies the group rule.
    void OnEnable() { ApplyForThisBuild(); }
    void ApplyForThisBuild();
    void SetContentActive(bool on);
};
} // namespace Kelvandor
