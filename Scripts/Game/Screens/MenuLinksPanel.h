// The main menu's three links: opening slides them to their places one
// after the other (a replayed sequence at 1.5x), closing runs it backwards;
// the second link asks for the race (state 2), the other two have no action.
// Main thread only.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Scripts/Game/Screens/PanelBase.h"

#include <cstdint>

namespace OrvixEngine
{
struct Component;
}

namespace Kelvandor
{
struct MenuLinksPanel;

struct LinkEntry : System::Object
{
    // Enabled by the slide-in.
    OrvixEngine::UI::Button* button;
    // Its rect transform slides.
    OrvixEngine::Component* element;
};

// An entry button's listener: the panel and the entry's index.
struct LinkClick : System::Object
{
    MenuLinksPanel* panel;
    std::int32_t index;

    void Invoke();
};

struct MenuLinksPanel : PanelBase
{
    static constexpr float kSpeed = 1.5f;
    static constexpr float kSlideSeconds = 0.5f;
    static constexpr std::int32_t kRaceLink = 1;

    OrvixEngine::GameObject* panelObject;
    // At least three: the sequence moves entries 0, 1 and 2.
    ScriptArray<LinkEntry*>* entries;
    TweenKit::Sequence* linkSequence;

    void Init_Impl();
    void OnEnable_Impl() {}
    void OnDisable_Impl() {}
    void AddListeners_Impl();
    void RemoveListeners_Impl();
    void Open_Impl();
    void Close_Impl();

    void OnEntryClicked(std::int32_t index);
    void EnableButtons();
    void BuildLinkSequence();
    // The sequence's callbacks.
    void OnSequenceStart() {}
    void OnSequenceRewound();
};
} // namespace Kelvandor
