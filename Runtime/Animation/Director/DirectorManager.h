// The director manager: the one engine-wide owner of the started play states.
// It hooks the player loop at frame begin and fixed-step begin (time advances
// on the job workers) and at seven update points, where it retires released
// states, adopts and deletes queued script playables, checks each graph's
// structure hash and runs the frame callbacks the players registered. It is
// made by a start-up callback and freed by its shut-down callback. Its lists
// change on the main thread only; the queues take pushes from any thread.
#pragma once

#include "Runtime/Animation/Director/Playable.h"
#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>

class AtomicStack;
class DirectorPlayer;

enum DirectorUpdatePoint : std::int32_t
{
    kDirectorFixedAfterScripts = 0,
    kDirectorFixedAfterPhysics = 1,
    kDirectorAfterUpdate = 2,
    kDirectorBeforeAnimation = 3,
    kDirectorAfterAnimation = 4,
    kDirectorAfterLateUpdate = 5,
    kDirectorBeforeRendering = 6,
    kDirectorUpdatePointCount = 7,
};

enum DirectorTimeSource : std::int32_t
{
    kDirectorTimeScaled = 1,
    kDirectorTimeUnscaled = 2,
};

// One per playing player; made and freed by the manager under "Director".
struct DirectorPlayState
{
    std::int32_t timeSource = kDirectorTimeScaled;
    // Per bound root, same index in each.
    dynamic_array<DirectorPlayer*> players{kMemDirector};
    dynamic_array<Playable*> roots{kMemDirector};
    dynamic_array<std::uint64_t> structureHashes{kMemDirector};
    dynamic_array<std::int32_t> ports{kMemDirector};
    FrameData frameData;
    std::int32_t updatePoint = kDirectorAfterUpdate;
    bool started = false;
    // Released by its player: the manager frees it once retired.
    bool destroyed = false;
    std::uint32_t gcHandle = 0;
};

struct PlayEntry
{
    DirectorPlayState* state;
    DirectorPlayer* player;
    std::int32_t port;
    Playable* root;
    std::uint64_t structureHash;
};

// A player's frame callback: called at its update point with its entries.
typedef void (*DirectorFrameCallback)(dynamic_array<PlayEntry>& entries);
struct DirectorFrameCallbackRequest
{
    DirectorFrameCallback callback;
    std::int32_t updatePoint;
};

// The visitor of one graph walk.
struct PlayableTraversal
{
    void (*callback)(PlayableTraversal& traversal, FrameData& frameData, Playable& playable,
                     Playable* parent, DirectorPlayer* player, int port);
    bool allNative = true;
    std::uint64_t structureHash = 0;
    // Walk inputs that are playing whatever their weight.
    bool followPlaying = false;
};

// Walks from `playable` (no parent at the start): hashes the structure, asks
// HasNoScriptCallbacks until one answers false and applies the callback to
// each reached node of positive weight, or, when following playing inputs, to
// each playing one.
void TraversePlayables(PlayableTraversal& traversal, FrameData& frameData, Playable* playable,
                       Playable* parent, DirectorPlayer* player, int port, float weight);
// The walk with the prepare callback and the follow-playing flag.
void PrepareTraversal(FrameData& frameData, Playable* root, DirectorPlayer* player, int port,
                      PlayableTraversal& traversal);

// The four resolved methods of a script playable class (each may be null).
struct ScriptPlayableMethods
{
    enum Slot
    {
        kPrepareFrame = 0,
        kProcessFrame = 1,
        kOnSetTime = 2,
        kOnSetPlayState = 3,
        kSlotCount = 4,
    };
    ScriptingMethodHandle methods[kSlotCount];
};

class DirectorManager
{
public:
    // Installs the nine player-loop hooks and the two clear callbacks and
    // makes the queues and the port pool's lists.
    DirectorManager();
    // Frees retired states, clears, removes the hooks it installed and frees
    // the queues and the pool's idle records.
    ~DirectorManager();
    DirectorManager(const DirectorManager&) = delete;
    DirectorManager& operator=(const DirectorManager&) = delete;

    // Play states. Create makes an unbound state for the player; Bind binds
    // a root (null root or player: error, nothing bound); Start registers it
    // once; Release marks it destroyed and queues it for retirement.
    DirectorPlayState* CreatePlayState(DirectorPlayer& player);
    void Bind(DirectorPlayState& state, DirectorPlayer* player, Playable* root, int port,
              ScriptingObjectPtr scriptObject);
    void Start(DirectorPlayState& state);
    void Release(DirectorPlayState& state);
    void Register(DirectorPlayState& state);
    void QueueRetire(DirectorPlayState& state);
    // Takes the per-frame states fed by this player alone off every list at
    // once (they are freed through the retired queue).
    void DropPerFrameStatesOf(const DirectorPlayer& player);
    static void Advance(DirectorPlayState& state, double delta);

    // Script playables: adopted and deleted at the next update point.
    void QueueAddScriptPlayable(Playable* playable);
    void QueueDeletePlayable(Playable* playable);
    // The 1-based method-record index of the class, or -1 when it defines
    // none of the four methods (remembered, so looked up once).
    int GetScriptPlayableClassIndex(ScriptingClassPtr klass);
    const ScriptPlayableMethods* GetScriptPlayableMethods(int index) const;
    int GetScriptPlayableMethodRecordCount() const
    {
        return static_cast<int>(m_MethodRecords.size());
    }
    int GetScriptPlayableClassMapSize() const { return static_cast<int>(m_ClassMap.size()); }
    const dynamic_array<Playable*>& GetScriptPlayables() const { return m_ScriptPlayables; }

    // The player-loop steps.
    void FrameBegin();
    void FixedStepBegin();
    void RunUpdatePoint(int point);
    // After a scene's objects were destroyed and at the end of play: forgets
    // the script classes and deletes every script-created playable.
    void Clear();

    int GetEntryCount(int point, bool parallel) const;
    int GetTimeListSize(bool fixedStep) const;

private:
    struct FrameCallbackList
    {
        DirectorFrameCallback callback;
        dynamic_array<PlayEntry> entries{kMemDirector};
    };
    struct ClassIndex
    {
        ScriptingClassPtr klass;
        std::int16_t index;
    };

    void RetireQueuedStates();
    void AdoptQueuedPlayables();
    void RunPlayableQueues();
    void RemoveFromLists(const DirectorPlayState& state);
    void CheckStructures(int point);
    void AdvanceTimeList(dynamic_array<DirectorPlayState*>& list, double scaledDelta,
                         double unscaledDelta);
    static void FreePlayState(DirectorPlayState* state);
    const std::int16_t* FindClassIndex(ScriptingClassPtr klass) const;

    dynamic_array<PlayEntry> m_ParallelEntries[kDirectorUpdatePointCount];
    dynamic_array<PlayEntry> m_MainThreadEntries[kDirectorUpdatePointCount];
    dynamic_array<FrameCallbackList> m_FrameCallbacks[kDirectorUpdatePointCount];
    dynamic_array<DirectorPlayState*> m_FrameTimeList{kMemDirector};
    dynamic_array<DirectorPlayState*> m_FixedTimeList{kMemDirector};
    dynamic_array<ClassIndex> m_ClassMap{kMemDirector};
    dynamic_array<ScriptPlayableMethods> m_MethodRecords{kMemDirector};
    dynamic_array<Playable*> m_ScriptPlayables{kMemDirector};

    AtomicStack* m_RetiredStates = nullptr;
    AtomicStack* m_NewPlayables = nullptr;
    AtomicStack* m_DeletedPlayables = nullptr;
};

// Null before the start-up callback and after the shut-down callback.
DirectorManager* GetDirectorManagerPtr();
// The start-up and shut-down callbacks' work (tests call them too).
void CreateDirectorManager();
void DestroyDirectorManager();
