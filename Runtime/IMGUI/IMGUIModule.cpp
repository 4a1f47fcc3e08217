/*
 * Connects the IMGUI code to the engine through function pointers and runs one script's GUI method
 * per CallOnGUI call. Create fills the player-loop, behaviour and event-queue hooks with the small
 * functions below, and the ones that need the dispatcher or s_Module look it up on each call and
 * do nothing while it is absent. CallOnGUI opens the clip pass, the control-ID list and the
 * managed GUI state around the script method, and closes them by a different route when the script
 * throws. Destroy takes the event, loop and behaviour-run hooks out before it frees the objects
 * behind them.
 */
#include "Runtime/IMGUI/IMGUIModule.h"

#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Core/Callbacks/PlayerLoopHooks.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/IMGUI/GUIClip.h"
#include "Runtime/IMGUI/GUIDispatcher.h"
#include "Runtime/IMGUI/GUIEventManager.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/Internal/GUIRecords.h"
#include "Runtime/IMGUI/Internal/ManagedGUICalls.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/Behaviour/ScriptBehaviourModuleHooks.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingStackTrace.h"
#include "Runtime/Services/Input/InputEventRecord.h"
#include "Runtime/Services/Input/PlatformInput.h"

namespace
{
IMGUIModule* s_Module = nullptr;

void IMGUIModuleStartup() {}

void DoGUIInputEvents()
{
    if (GUIDispatcher* dispatcher = GetGUIDispatcherPtr())
        dispatcher->DoGUIInputEvents();
}

void DoGUIRepaint()
{
    if (GUIDispatcher* dispatcher = GetGUIDispatcherPtr())
        dispatcher->DoGUIRepaint();
}

void QueueGUIEvent(const InputEventRecord& event)
{
    GetInputEventQueue().QueueEvent(event);
}

void AddBehaviourHook(BehaviourListNode& node)
{
    if (s_Module != nullptr)
        s_Module->AddGUIBehaviour(node);
}

// The list leaves here as an untyped pointer and has to come back through DestroyIDListHook,
// because it was made by NewGUIRecord and plain delete would not match that allocation.
void* CreateIDListHook()
{
    return NewGUIRecord<ControlIDList>();
}

void DestroyIDListHook(void* list)
{
    DeleteGUIRecord(static_cast<ControlIDList*>(list));
}

bool RunBehaviourGUIHook(void* idList, int layoutType, int skinMode, ScriptingMethodHandle method,
                         InstanceID behaviour)
{
    if (s_Module == nullptr)
        return false;
    return s_Module->CallOnGUI(idList, layoutType, skinMode, method, 0, behaviour);
}
} // namespace

// True means the current event's type is kEventUsed once the script has run. A missing behaviour,
// ID list, method or script instance returns false before any GUI state is opened, so those exits
// have nothing to close.
bool IMGUIModule::CallOnGUI(void* idList, int layoutType, int skinMode,
                            const ScriptingMethodHandle& method, int, InstanceID instanceID)
{
    auto* behaviour = dynamic_cast<MonoBehaviour*>(FindObjectInInstanceIDMap(instanceID));
    if (behaviour == nullptr || idList == nullptr || method.IsNull())
        return false;
    ScriptingObjectPtr instance = behaviour->GetInstance();
    if (instance == nullptr)
        return false;
    GUIState& state = GetGUIState();
    // currentEvent must be set before the call. The clip pass is closed with this same event,
    // while the return value is read through state.currentEvent again after the script has run.
    InputEventRecord& event = *state.currentEvent;
    GUIClip::BeginClipPass(event);
    BeginOnGUI(*static_cast<ControlIDList*>(idList));
    InvokeBeginGUI(skinMode, instanceID, layoutType);

    ScriptingInvocation invocation(method);
    invocation.m_Target = instance;
    invocation.m_ObjectInstanceID = instanceID;
    // The exception is handed back rather than logged at once, since it may be the GUI's exit
    // signal, which must not show up in the log as an error.
    invocation.m_LogException = false;
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(exception);
    if (exception == nullptr)
    {
        InvokeEndGUI(layoutType);
        EndOnGUI();
        GUIClip::EndClipPass(event);
        return state.currentEvent->type == kEventUsed;
    }

    // This call takes the place of InvokeEndGUI after a throw. The script may have stopped with
    // clips still open, so the whole clip stack is cleared instead of ending one balanced pass.
    const bool exitSignal = InvokeEndGUIFromException(exception);
    GUIClip::ClearStack(event);
    EndOnGUI();
    if (!exitSignal)
    {
        LogScriptingException(exception, instanceID, "");
        return false;
    }
    return state.currentEvent->type == kEventUsed;
}

void IMGUIModule::AddGUIBehaviour(BehaviourListNode& node)
{
    if (GUIDispatcher* dispatcher = GetGUIDispatcherPtr())
        dispatcher->AddGUIBehaviour(node);
}

void IMGUIModule::Create()
{
    if (s_Module != nullptr)
        return;
    s_Module = NewGUIRecord<IMGUIModule>();
    SetIIMGUI(s_Module);
    CreateGUIDispatcher();
    CreateGUIState();

    // The hooks go in last, when the dispatcher and the GUI state they lead to already exist.
    PlayerLoopHooks& loop = GetPlayerLoopHooks();
    loop.slots[kAfterFixedStepsGuiHook] = &DoGUIInputEvents;
    loop.slots[kRenderOverlayHook] = &DoGUIRepaint;
    ScriptBehaviourModuleHooks& hooks = GetScriptBehaviourModuleHooks();
    hooks.addGUIBehaviour = &AddBehaviourHook;
    hooks.createGUIState = &CreateIDListHook;
    hooks.destroyGUIState = &DestroyIDListHook;
    hooks.runBehaviourGUI = &RunBehaviourGUIHook;
    SetGUIEventQueueFunction(&QueueGUIEvent);
}

void IMGUIModule::Destroy()
{
    if (s_Module == nullptr)
        return;
    SetGUIEventQueueFunction(nullptr);
    ScriptBehaviourModuleHooks& hooks = GetScriptBehaviourModuleHooks();
    hooks.addGUIBehaviour = nullptr;
    hooks.runBehaviourGUI = nullptr;
    // The list hooks stay: behaviours still alive free their lists through
    // them.
    PlayerLoopHooks& loop = GetPlayerLoopHooks();
    loop.slots[kAfterFixedStepsGuiHook] = nullptr;
    loop.slots[kRenderOverlayHook] = nullptr;
    DestroyGUIState();
    DestroyGUIDispatcher();
    SetIIMGUI(nullptr);
    DeleteGUIRecord(s_Module);
    // Clearing the pointer makes a second Destroy return at once and lets Create build the module
    // again.
    s_Module = nullptr;
}

void RegisterIMGUIModule()
{
    ModuleCallbackLists& lists = GetModuleCallbackLists();
    RegisterGlobalCallback(lists.initialize, &IMGUIModule::Create);
    RegisterGlobalCallback(lists.secondary, &IMGUIModuleStartup);
    RegisterGlobalCallback(lists.cleanup, &IMGUIModule::Destroy);
}
