// Playable: one node of a playable graph, a tree whose nodes pull on their
// inputs. Its ports live in a pooled PlayableConnections record. A node may be
// backed by a script object whose "PrepareFrame", "ProcessFrame", "OnSetTime"
// and "OnSetPlayState" methods receive the node's messages. Nodes are made
// and connected on the main thread; the per-frame messages may run on job
// threads during the director manager's walks (one walk per node at a time).
#pragma once

#include "Runtime/Mono/ScriptingTypes.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

struct PlayableConnections;
class DirectorPlayer;
class Playable;

// Only 1 counts as playing for the director's walks; other values are kept
// and reported as set.
typedef std::int32_t PlayState;
constexpr PlayState kPlayStatePaused = 0;
constexpr PlayState kPlayStatePlaying = 1;

// What every playable operation of a graph receives (one per play state).
struct FrameData
{
    // 0 when a root is bound, +1 on every time advance.
    std::int32_t frameId = 0;
    double time = 0.0;
    double previousTime = 0.0;
    // The engine time scale at the last advance.
    float timeScale = 1.0f;
    // Every playable reached at bind time had no script callbacks.
    bool nativeOnly = false;
    // Bit 0: the structure changed since the last advance.
    std::uint32_t flags = 0;
    // The script object given to Play, second argument of "ProcessFrame".
    ScriptingObjectPtr playerData = nullptr;
};

// The managed FrameData value type's layout: what the script methods receive.
struct ScriptFrameData
{
    std::int32_t frameId;
    double time;
    double previousTime;
    float timeScale;
};

// The sentinel an output port holds when it is bound to a player: neither
// null nor a node.
inline Playable* PlayerOutputMark();

class Playable
{
public:
    // No script class: a native node. With one: a managed object of that
    // class (no script constructor runs), held by a GC handle, and the node
    // is queued for adoption by the director manager.
    explicit Playable(ScriptingClassPtr scriptClass = nullptr);
    Playable(const Playable&) = delete;
    Playable& operator=(const Playable&) = delete;

    // Virtual operations, in this order.
    // Returns the connection record to the pool; nothing is disconnected.
    virtual ~Playable();
    virtual bool HasNoScriptCallbacks() const;
    // The script's "PrepareFrame"; inputs are visited by the walk, not here.
    virtual void PrepareFrame(const FrameData& frameData);
    // The script's "OnSetTime" (a class without it stops here), then every
    // connected input.
    virtual void SetTime(double time);
    virtual double GetTime() const;
    // Stores the state, then the script's "OnSetPlayState" (a class without
    // it stops here), then every connected input.
    virtual void SetPlayState(PlayState state);
    virtual PlayState GetPlayState() const;
    // Passes both arguments to every connected input; no effect of its own.
    virtual void ForwardToInputs(void* first, void* second);
    // The script's "ProcessFrame" with the frame data and its player data.
    virtual void ProcessFrame(const FrameData& frameData, DirectorPlayer* player);
    // Frees the GC handle; the manager calls it right before destroying.
    virtual void ReleaseScriptHandle();
    // -1 appends (weight 1.0); 0..count-1 overwrites the source unless the
    // port holds the PlayerOutputMark; anything else: false, silently.
    virtual bool SetInputConnection(Playable* source, int index);
    // -1 means 0; a free or player-bound port takes the target; errors for
    // a missing port and for a port connected to a node.
    virtual bool SetOutputConnection(Playable* target, int index);

    static bool Connect(Playable* source, Playable* target, int sourceOutputIndex,
                        int targetInputIndex);
    // Clears the input port (kept, with its weight) and the source's output 0.
    static void Disconnect(Playable* node, int inputIndex);
    void SetInputWeight(int index, float weight);
    // -1.0 for an index out of range.
    float GetInputWeight(int index) const;

    int GetInputCount() const;
    int GetOutputCount() const;
    // The port's node (null when empty, or the PlayerOutputMark for an output).
    Playable* GetInput(int index) const;
    Playable* GetOutput(int index) const;
    const PlayableConnections& GetConnections() const { return *m_Connections; }

    ScriptingObjectPtr GetManagedObject() const { return m_ManagedObject; }
    std::int16_t GetScriptCallbackIndex() const { return m_ScriptCallbackIndex; }
    std::uint32_t GetGCHandle() const { return m_GCHandle; }

protected:
    // Calls a method of the node's script class with the frame data (and,
    // when given, an object).
    void InvokeFrameMethod(int methodSlot, const FrameData& frameData, bool withPlayerData);

    ScriptingObjectPtr m_ManagedObject = nullptr;
    PlayableConnections* m_Connections = nullptr;
    PlayState m_PlayState = kPlayStatePlaying;
    // -1: no script callbacks; 0: not resolved yet; else the manager's
    // 1-based method-record index.
    std::int16_t m_ScriptCallbackIndex = -1;
    std::uint32_t m_GCHandle = 0;
};

inline Playable* PlayerOutputMark()
{
    return reinterpret_cast<Playable*>(std::uintptr_t{1});
}

// A port pointer that designates a node.
inline bool IsPlayableNode(const Playable* pointer)
{
    return pointer != nullptr && pointer != PlayerOutputMark();
}

// The managed object of a node; null for null and for the PlayerOutputMark.
ScriptingObjectPtr PlayableGetManagedObject(const Playable* playable);

// Playables are made and freed under the "Director" label.
void* AllocatePlayableMemory(std::size_t size);
void FreePlayableMemory(void* memory);
template <class T, class... Args> T* CreatePlayable(Args&&... args)
{
    return new (AllocatePlayableMemory(sizeof(T))) T(std::forward<Args>(args)...);
}
// Destructor, then the memory; null does nothing.
void DestroyPlayable(Playable* playable);
