// MonoBehaviour (class 114): the native component behind every script
// component and every script object. It owns the script's managed instance
// (bound as the object's managed wrapper), drives its callbacks (Awake,
// OnEnable, Start, Update, FixedUpdate, LateUpdate, OnGUI, OnRenderObject,
// OnRenderImage, OnDisable, OnDestroy) through the class's script cache,
// delivers engine messages to methods of the same name and keeps the list of
// its running coroutines. Script code may destroy the component from inside
// any callback: every sequence re-checks that the instance still refers to a
// live native object between calls. Main thread.
#pragma once

#include "Runtime/Core/Scene/Behaviours/Behaviour.h"
#include "Runtime/Mono/Behaviour/Coroutine.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>
#include <string>

class AudioCustomFilter;
class MonoScript;
namespace AudioKit
{
class DSP;
}
struct MessageData;
struct ScriptCache;

class MonoBehaviour : public Behaviour
{
public:
    static constexpr int kClassID = 114;

    MonoBehaviour(MemoryLabel label, ObjectCreationMode mode);
    ~MonoBehaviour() override;

    // Object.
    void PrepareForDelete() override;
    void OnAfterLoad(int mode) override;
    void ResetAndNotify() override {}
    const char* GetName() const override;
    void SetName(const char* name) override;
    int GetClassID() const override { return kClassID; }
    bool IsScriptObject() const override { return true; }
    // The Behaviour fields, "m_Script", "m_Name", then the script's fields
    // (for the kinds the script-field serializer has).
    ORVIX_DECLARE_OBJECT_TRANSFER

    // Component.
    std::uint32_t GetHandledMessages() override;
    void OnComponentDestroying() override;
    // Stops every coroutine first.
    void Deactivate(int mode) override;

    // Behaviour.
    void Update() override;
    void FixedUpdate() override;
    void LateUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // Runs OnGUI through the immediate-mode GUI module; true when the GUI
    // event ended as used (false without an instance or an OnGUI).
    virtual bool CallOnGUI(int layoutType, int skinMode);

    // The script asset (0 for none). Setting a different one rebuilds the
    // instance (leaving and re-joining the managers around it).
    InstanceID GetScriptInstanceID() const { return m_Script; }
    void SetScript(InstanceID scriptInstanceID, ScriptingObjectPtr existingObject = nullptr);
    // The loader's form, before the component's data is read: the script
    // object is read but may not be awakened yet, and nothing may be loaded.
    // Does nothing when its class cannot be found.
    void SetScriptForLoading(InstanceID scriptInstanceID, MonoScript& script);
    // Binds a class to a script object made from code.
    void SetScriptClass(ScriptingClassPtr klass, ScriptingObjectPtr existingObject = nullptr);
    void CopyScriptFrom(MonoBehaviour& other);
    // Creates the instance of the class without a script asset.
    void RebuildScriptInstance(ScriptingClassPtr klass, ScriptingObjectPtr existingObject);

    ScriptingClassPtr GetClass() const;
    // -1 without a cache.
    int GetScriptKind() const;
    const ScriptCache* GetScriptCache() const { return m_ScriptCache; }
    // Both look only at objects in memory and never load the script asset.
    std::string GetScriptClassName() const;
    std::string GetScriptFullClassName() const;
    // The managed instance, null when there is none.
    ScriptingObjectPtr GetInstance() const { return m_Methods != nullptr ? GetManagedWrapper() : nullptr; }
    // The execution order of the script asset (0 without one).
    int GetExecutionOrder() const;

    ScriptingMethodHandle FindMethodForMessage(const char* name) const;
    bool CallMethodByName(const char* name);
    // False when the call raised; a method that takes parameters is not called.
    bool CallMethod(ScriptingMethodHandle method);
    // The script cache's entry (null handle when empty or without instance).
    ScriptingMethodHandle GetMethod(int slot) const;

    // The template rule: a persistent StateMachineBehaviour that is not
    // shared between animators receives nothing.
    bool RunsScripts() const;
    bool IsAwakeCalled() const { return m_AwakeCalled != 0; }
    bool IsStartCalled() const { return m_StartCalled != 0; }
    bool IsDestroying() const { return m_IsDestroying != 0; }
    void CallAwake();
    // Runs the pending Start at most once.
    void CallStart();
    void CallOnRenderObject();
    void CallOnRenderImage(Object* source, Object* destination);
    // False when the behaviour died during the call.
    bool PrepareUnload();

    void* GetGUIState();
    bool GetUseGUILayout() const { return m_UseGUILayout != 0; }
    void SetUseGUILayout(bool use) { m_UseGUILayout = use ? 1 : 0; }
    // The audio filter unit of a script with "OnAudioFilterRead": made through
    // the audio module the first time (only while the game object is active),
    // or only fetched. None without an audio module.
    AudioKit::DSP GetOrCreateAudioFilterDSP();
    AudioKit::DSP GetAudioFilterDSP() const;
    // The filter the audio module made for this component, or null.
    AudioCustomFilter* GetAudioCustomFilter() const { return m_AudioCustomFilter; }

    CoroutineList& GetCoroutines() { return m_Coroutines; }

    // The script dispatcher of class 114 in the message dispatch table.
    static void DispatchMessage(Object* receiver, int messageIndex, MessageData& data);
    static bool WillHandleMessage(Object* receiver, int messageIndex);

private:
    template <class TransferFunction> void TransferScript(TransferFunction& transfer);
    // SetScript's work; on a loading thread the script is looked up among the
    // registered objects and those being loaded, never loaded and registered.
    void AssignScript(InstanceID scriptInstanceID, ScriptingObjectPtr existingObject,
                      bool onLoadingThread);
    void ReleaseScriptCache();
    void CreateScriptInstance(ScriptingClassPtr klass, ScriptingObjectPtr existingObject,
                              MonoScript* script);
    void ReportMissingScriptIfNeeded();
    void CallUpdateMethod(int slot);
    void RegisterCallbackLists();
    void UnlinkCallbackLists();
    void AddFilters();
    void RemoveFilters();
    void SetAudioFilterBypass(bool bypass);
    bool WantsOnEnableAfterLoad() const;

    InstanceID m_Script = kInstanceIDNone;
    std::string m_Name;
    ScriptCache* m_ScriptCache = nullptr;
    // Into the cache's entries; null until an instance exists.
    const ScriptingMethodHandle* m_Methods = nullptr;
    CoroutineList m_Coroutines;
    BehaviourListNode m_UpdateNode;
    BehaviourListNode m_FixedUpdateNode;
    BehaviourListNode m_LateUpdateNode;
    BehaviourListNode m_GUINode;
    BehaviourListNode m_RenderObjectNode;
    void* m_GUIState = nullptr;
    AudioCustomFilter* m_AudioCustomFilter = nullptr;
    std::uint8_t m_AwakeCalled = 0;
    std::uint8_t m_StartCalled = 0;
    std::uint8_t m_UseGUILayout = 1;
    std::uint8_t m_IsDestroying = 0;
};

// Whether the managed instance still refers to a live native object.
bool IsScriptInstanceAlive(ScriptingObjectPtr instance);
