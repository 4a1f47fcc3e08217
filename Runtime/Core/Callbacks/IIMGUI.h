// The immediate-mode GUI module's interface as script components reach it
// through GetIIMGUI (null while no GUI module is registered): running one
// behaviour's OnGUI and joining a behaviour to the OnGUI receivers. The core
// never calls GUI code directly. Main thread.
#pragma once

#include <cstdint>

class BehaviourListNode;
struct ScriptingMethodHandle;

class IIMGUI
{
public:
    IIMGUI() = default;
    virtual ~IIMGUI() = default;
    IIMGUI(const IIMGUI&) = delete;
    IIMGUI& operator=(const IIMGUI&) = delete;

    // Runs the behaviour's OnGUI method for the current GUI event with its
    // control-ID list; true when the event ended as used.
    virtual bool CallOnGUI(void* idList, int layoutType, int skinMode,
                           const ScriptingMethodHandle& method, int methodFlags,
                           std::int32_t instanceID) = 0;
    // Moves the behaviour's node to the end of the OnGUI receivers.
    virtual void AddGUIBehaviour(BehaviourListNode& node) = 0;
    // Kept for the slot order; nothing calls them.
    virtual void Reserved0() = 0;
    virtual void Reserved1() = 0;
    virtual bool Reserved2() = 0;
};
