// The immediate-mode GUI module: publishes IIMGUI, makes the dispatcher, the
// GUI state and its owned current event, installs the player-loop hooks, the
// script components' GUI hooks and the GUI event queue, and undoes all of it
// at clean-up. RegisterIMGUIModule puts both into the module callback lists.
// Main thread.
#pragma once

#include "Runtime/Core/Callbacks/IIMGUI.h"
#include "Runtime/Core/Objects/InstanceID.h"

class IMGUIModule final : public IIMGUI
{
public:
    bool CallOnGUI(void* idList, int layoutType, int skinMode, const ScriptingMethodHandle& method,
                   int methodFlags, InstanceID instanceID) override;
    void AddGUIBehaviour(BehaviourListNode& node) override;
    void Reserved0() override {}
    void Reserved1() override {}
    bool Reserved2() override { return false; }

    // Nothing when the module exists.
    static void Create();
    static void Destroy();
};

// An empty start-up entry, the creation entry and the clean-up entry.
void RegisterIMGUIModule();
