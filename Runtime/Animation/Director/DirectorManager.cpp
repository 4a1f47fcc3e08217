/*
 * Drives playable graphs through the player loop. Bind walks a root and fills a play state, Start
 * copies its bindings into entry lists for one update point, and the loop hooks advance the
 * states' clocks and run those entries. Release, and the creation and deletion of script
 * playables, only push onto atomic queues, which are drained on the main thread at the start of an
 * update point or on clearing and shutdown, so lists do not change under running jobs. Each entry
 * keeps a hash of its graph's shape; a new hash tells the player that the graph changed.
 */
#include "Runtime/Animation/Director/DirectorManager.h"

#include "Runtime/Animation/Director/DirectorPlayer.h"
#include "Runtime/Animation/Director/PlayablePortPool.h"
#include "Runtime/Base/Jobs/AtomicStack.h"
#include "Runtime/Base/Jobs/JobScheduler.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Core/Callbacks/EngineCallbacks.h"
#include "Runtime/Core/Callbacks/PlayerLoopHooks.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingRuntimeAPI.h"
#include "Runtime/Services/Time/TimeManager.h"

#include <initializer_list>
#include <new>

namespace
{
DirectorManager* s_DirectorManager = nullptr;

// Spreads each input pointer's bits before the index rotation.
constexpr std::uint64_t kStructureHashMultiplier = 0x106689D45497FDB5ull;

// The position of a name is its slot in ScriptPlayableMethods::methods, so the order here must
// match the slots that callers read.
constexpr const char* kScriptPlayableMethodNames[ScriptPlayableMethods::kSlotCount] = {
    "PrepareFrame", "ProcessFrame", "OnSetTime", "OnSetPlayState"};

// A queue node carries one pointer. The queues are popped on the main thread
// only, so a popped node is never read by a racing pop and can be freed.
struct DirectorQueueNode
{
    // Must stay the first member: DrainQueue casts the popped link back to the node and frees the
    // node through the link's address.
    AtomicNode link;
    void* item;
};

void PushQueueItem(AtomicStack* queue, void* item)
{
    void* memory = MemoryAllocate(sizeof(DirectorQueueNode), kMemDirector, 16, __FILE__, __LINE__);
    auto* node = new (memory) DirectorQueueNode{{nullptr}, item};
    queue->Push(&node->link);
}

// Pops every queued item (freeing its node) and hands it to the function,
// items queued meanwhile included.
template <class T, class Function> void DrainQueue(AtomicStack* queue, Function function)
{
    while (AtomicNode* link = queue->Pop())
    {
        // The item is read before its node is freed, and the node is freed before the function
        // runs, so the function may queue more items; the loop ends only when a pop finds nothing.
        void* item = reinterpret_cast<DirectorQueueNode*>(link)->item;
        MemoryFree(link, kMemDirector);
        function(static_cast<T*>(item));
    }
}

// Removes matches in one pass without keeping the order: the last element fills the hole and i
// stays, so the moved element is tested too. Removing a from [a, b, c] leaves [c, b].
template <class T, class Predicate>
void RemoveSwapBackIf(dynamic_array<T>& list, Predicate predicate)
{
    for (std::size_t i = 0; i < list.size();)
    {
        if (predicate(list[i]))
        {
            list[i] = list.back();
            list.pop_back();
        }
        else
            ++i;
    }
}

std::uint64_t RotateLeft(std::uint64_t value, unsigned bits)
{
    // The bit count wraps at 64, and 0 is handled apart because shifting a 64-bit value by 64 is
    // undefined in C++.
    bits &= 63u;
    return bits == 0 ? value : (value << bits) | (value >> (64u - bits));
}

void PrepareCallback(PlayableTraversal&, FrameData& frameData, Playable& playable, Playable*,
                     DirectorPlayer*, int)
{
    playable.PrepareFrame(frameData);
}

// Runs function(userData, i) for i in 0..count-1 as jobs and waits; inline
// when there is no job scheduler.
void RunJobsAndWait(JobForEachFunction function, void* userData, int count)
{
    if (count <= 0)
        return;
    if (!JobSchedulerExists())
    {
        for (int i = 0; i < count; ++i)
            function(userData, static_cast<unsigned>(i));
        return;
    }
    JobWaitHandle fence;
    // The user data may live on the caller's stack, as AdvanceJobData does, so the fence must be
    // synced before this returns.
    ScheduleJobForEach(fence, function, userData, count, nullptr, kJobScheduleQueued);
    SyncFence(fence);
}

struct AdvanceJobData
{
    DirectorPlayState* const* states;
    // Per time source: [0] fixed step, [1] scaled, [2] unscaled.
    double deltas[3];
    bool fixedStep;
};

// Runs on job threads. Each index names a different state and Advance writes only to that state,
// so the jobs need no lock among themselves.
void AdvanceJob(void* userData, unsigned index)
{
    const auto* data = static_cast<const AdvanceJobData*>(userData);
    DirectorPlayState& state = *data->states[index];
    // Used only outside the fixed step: an unscaled state reads deltas[2], every other time source
    // reads deltas[1].
    const int source = state.timeSource == kDirectorTimeUnscaled ? 2 : 1;
    DirectorManager::Advance(state, data->fixedStep ? data->deltas[0] : data->deltas[source]);
}

// Structure check of one entry: a changed hash flags the frame data, tells
// the player and is stored.
void CheckEntryStructure(PlayEntry& entry)
{
    PlayableTraversal traversal;
    FrameData& frameData = entry.state->frameData;
    // The walk does more than hash: it calls PrepareFrame on the playables it follows, so this
    // check is also the frame's prepare pass for the entry.
    PrepareTraversal(frameData, entry.root, entry.player, entry.port, traversal);
    if (traversal.structureHash == entry.structureHash)
        return;
    // Raised after the walk, so the PrepareFrame calls of that same walk do not see it from this
    // entry. It lasts until the next Advance clears the flags.
    frameData.flags |= 1u;
    // For entries in the parallel list this runs on a job thread when there is a scheduler, so
    // OnGraphChanged must not rely on the main thread.
    if (entry.player != nullptr)
        entry.player->OnGraphChanged(frameData, entry.root, entry.port);
    entry.structureHash = traversal.structureHash;
}

void CheckStructureJob(void* userData, unsigned index)
{
    CheckEntryStructure(static_cast<PlayEntry*>(userData)[index]);
}

void ClearDirectorManager()
{
    if (s_DirectorManager != nullptr)
        s_DirectorManager->Clear();
}

// Loop hooks take no arguments, so the update point is baked into a separate function for each
// value.
template <int Point> void RunUpdatePointHook()
{
    if (s_DirectorManager != nullptr)
        s_DirectorManager->RunUpdatePoint(Point);
}

void FrameBeginHook()
{
    if (s_DirectorManager != nullptr)
        s_DirectorManager->FrameBegin();
}

void FixedStepBeginHook()
{
    if (s_DirectorManager != nullptr)
        s_DirectorManager->FixedStepBegin();
}

struct DirectorHook
{
    PlayerLoopHookSlot slot;
    PlayerLoopHookFunction function;
};
const DirectorHook kDirectorHooks[] = {
    {kPlayablesFramePrepareHook, &FrameBeginHook},
    {kPlayablesFixedPrepareHook, &FixedStepBeginHook},
    {kPlayablesStage0Hook, &RunUpdatePointHook<0>},
    {kPlayablesStage1Hook, &RunUpdatePointHook<1>},
    {kPlayablesStage2Hook, &RunUpdatePointHook<2>},
    {kPlayablesStage3Hook, &RunUpdatePointHook<3>},
    {kPlayablesStage4Hook, &RunUpdatePointHook<4>},
    {kPlayablesStage5Hook, &RunUpdatePointHook<5>},
    {kPlayablesStage6Hook, &RunUpdatePointHook<6>},
};
} // namespace

// Walks the graph depth first, calling the callback on a playable before its inputs. The hash
// folds in the input pointers of each visited playable, not the root itself, so it changes when an
// input is swapped or moved, and it can change when a subtree starts or stops being followed.
void TraversePlayables(PlayableTraversal& traversal, FrameData& frameData, Playable* playable,
                       Playable* parent, DirectorPlayer* player, int port, float weight)
{
    if (playable == nullptr)
        return;
    // Only the root call has no parent, so results left from an earlier walk are dropped here and
    // the recursive calls add to the same totals.
    if (parent == nullptr)
    {
        traversal.structureHash = 0;
        traversal.allNative = true;
    }
    // One visited playable with script callbacks is enough to clear this for the whole walk, even
    // if its weight keeps it from being prepared.
    if (traversal.allNative && !playable->HasNoScriptCallbacks())
        traversal.allNative = false;
    // A playing input of weight 0 is still prepared when the walk follows
    // playing inputs: it keeps its own time going while it is silent.
    if (weight > 0.0f || (traversal.followPlaying && playable->GetPlayState() == kPlayStatePlaying))
        traversal.callback(traversal, frameData, *playable, parent, player, port);
    const int count = playable->GetInputCount();
    for (int i = 0; i < count; ++i)
    {
        Playable* input = playable->GetInput(i);
        const std::uint64_t bits =
            reinterpret_cast<std::uintptr_t>(input) * kStructureHashMultiplier;
        // The rotation makes the slot count: the same pointer at input 0 turns by 1 bit and at
        // input 1 by 2 bits. A null input gives zero bits and leaves the hash as it was. Inputs
        // that are not followed are still hashed here, but not what lies below them.
        traversal.structureHash ^= RotateLeft(bits, static_cast<unsigned>(i + 1));
        const float inputWeight = playable->GetInputWeight(i);
        const bool followed = input != nullptr && traversal.followPlaying &&
                              input->GetPlayState() == kPlayStatePlaying;
        // Weights multiply down the tree: an input of weight 0.5 below a playable reached with 0.5
        // is walked with 0.25. A playing input of weight 0 is walked with 0, so below it only
        // playing playables are prepared.
        if (followed || inputWeight > 0.0f)
            TraversePlayables(traversal, frameData, input, playable, player, port,
                              weight * inputWeight);
    }
}

void PrepareTraversal(FrameData& frameData, Playable* root, DirectorPlayer* player, int port,
                      PlayableTraversal& traversal)
{
    traversal.callback = &PrepareCallback;
    traversal.followPlaying = true;
    traversal.structureHash = 0;
    traversal.allNative = true;
    TraversePlayables(traversal, frameData, root, nullptr, player, port, 1.0f);
}

DirectorManager::DirectorManager()
{
    for (int p = 0; p < kDirectorUpdatePointCount; ++p)
    {
        m_ParallelEntries[p] = dynamic_array<PlayEntry>(kMemDirector);
        m_MainThreadEntries[p] = dynamic_array<PlayEntry>(kMemDirector);
        m_FrameCallbacks[p] = dynamic_array<FrameCallbackList>(kMemDirector);
    }
    PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    // Slots are filled while s_DirectorManager is still null; the hook functions test for that, so
    // a hook that fires early does nothing.
    for (const DirectorHook& hook : kDirectorHooks)
        hooks.slots[hook.slot] = hook.function;
    RegisterGlobalCallback(GetAfterSceneDestructionCallbacks(), &ClearDirectorManager);
    RegisterGlobalCallback(GetEngineCallbackLists().playerQuit, &ClearDirectorManager);
    GetPlayablePortPool().Create();
    m_RetiredStates = CreateAtomicStack();
    m_NewPlayables = CreateAtomicStack();
    m_DeletedPlayables = CreateAtomicStack();
}

DirectorManager::~DirectorManager()
{
    // Must come first: it frees the released states and empties their queue, so the loop below
    // meets only states that no queue node still points to.
    RetireQueuedStates();
    // States still playing are the manager's: their players forget them.
    for (dynamic_array<DirectorPlayState*>* list : {&m_FrameTimeList, &m_FixedTimeList})
    {
        while (!list->empty())
        {
            DirectorPlayState* state = list->back();
            for (DirectorPlayer* player : state->players)
                player->ForgetPlayState(*state);
            // Takes the state out of both time lists, which is what shrinks the list and ends the
            // loop. It has to happen before the state is freed.
            RemoveFromLists(*state);
            if (state->gcHandle != 0)
                ScriptingGCHandleFree(state->gcHandle);
            FreePlayState(state);
        }
    }
    // Drains the playable queues, so it must run before the atomic stacks are destroyed below.
    Clear();
    PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    for (const DirectorHook& hook : kDirectorHooks)
    {
        // A slot that something else has taken over since construction keeps its new function.
        if (hooks.slots[hook.slot] == hook.function)
            hooks.slots[hook.slot] = nullptr;
    }
    UnregisterGlobalCallback(GetAfterSceneDestructionCallbacks(), &ClearDirectorManager);
    UnregisterGlobalCallback(GetEngineCallbackLists().playerQuit, &ClearDirectorManager);
    DestroyAtomicStack(m_RetiredStates);
    DestroyAtomicStack(m_NewPlayables);
    DestroyAtomicStack(m_DeletedPlayables);
    GetPlayablePortPool().Destroy();
}

DirectorPlayState* DirectorManager::CreatePlayState(DirectorPlayer& player)
{
    void* memory = MemoryAllocate(sizeof(DirectorPlayState), kMemDirector, 16, __FILE__, __LINE__);
    auto* state = new (memory) DirectorPlayState();
    state->timeSource = player.GetTimeSource();
    // The player chooses the update point that Register reads later. The state is in no list until
    // Start.
    player.ApplyUpdatePoint(*state);
    return state;
}

void DirectorManager::FreePlayState(DirectorPlayState* state)
{
    state->~DirectorPlayState();
    MemoryFree(state, kMemDirector);
}

// Adds one root to the state. Players, ports, roots and hashes are parallel arrays, so index i in
// each describes the same binding. Start copies them into entries, so bind before starting: a root
// added to a started state gets no entry.
void DirectorManager::Bind(DirectorPlayState& state, DirectorPlayer* player, Playable* root,
                           int port, ScriptingObjectPtr scriptObject)
{
    if (root == nullptr)
    {
        ReportLogMessage("The playable you are trying to bind is null.", 0, __FILE__, __LINE__,
                         kLogModeError, 0);
        return;
    }
    if (player == nullptr)
    {
        ReportLogMessage("The player you are trying to bind is null.", 0, __FILE__, __LINE__,
                         kLogModeError, 0);
        return;
    }
    Playable::Connect(root, PlayerOutputMark(), -1, -1);
    state.players.push_back(player);
    // Port -1 means the root's last output, counted after the Connect above: with 3 outputs it
    // becomes port 2.
    state.ports.push_back(port == -1 ? root->GetOutputCount() - 1 : port);
    state.roots.push_back(root);
    state.frameData.frameId = 0;
    // Only the first non-null script object is kept; later bindings share its handle.
    if (scriptObject != nullptr && state.gcHandle == 0)
        state.gcHandle = ScriptingGCHandleNew(scriptObject);
    PlayableTraversal traversal;
    // Runs PrepareFrame on the followed playables once at binding time, with frame ID 0. The
    // stored hash is the baseline, so the first check reports a change only if the graph was
    // altered after this.
    PrepareTraversal(state.frameData, root, player, state.ports.back(), traversal);
    state.frameData.nativeOnly = traversal.allNative;
    state.structureHashes.push_back(traversal.structureHash);
}

void DirectorManager::Start(DirectorPlayState& state)
{
    if (state.started)
        return;
    // The handle is resolved once here, and the frame data then carries the object itself until
    // Release clears it.
    state.frameData.playerData =
        state.gcHandle != 0 ? ScriptingGCHandleGetTarget(state.gcHandle) : nullptr;
    Register(state);
    state.started = true;
}

void DirectorManager::Release(DirectorPlayState& state)
{
    // Set before queueing, because the drain frees only states marked destroyed; one queued
    // without the mark is just taken off the lists and stays allocated.
    state.destroyed = true;
    if (state.gcHandle != 0)
        ScriptingGCHandleFree(state.gcHandle);
    // Zeroed so that neither a second Release nor the manager's destructor frees the same handle
    // again.
    state.gcHandle = 0;
    state.frameData.playerData = nullptr;
    if (state.started)
    {
        QueueRetire(state);
        // Keeps a second Release from queueing the state again, which would make the drain free it
        // twice.
        state.started = false;
    }
}

void DirectorManager::Register(DirectorPlayState& state)
{
    const int point = state.updatePoint >= 0 && state.updatePoint < kDirectorUpdatePointCount
                          ? state.updatePoint
                          : static_cast<int>(kDirectorAfterUpdate);
    (point == kDirectorFixedAfterScripts ? m_FixedTimeList : m_FrameTimeList).push_back(&state);
    // Entries of the parallel list are prepared on job threads, where script callbacks must not
    // run, so only states whose graph was found fully native go there.
    dynamic_array<PlayEntry>& entries =
        state.frameData.nativeOnly ? m_ParallelEntries[point] : m_MainThreadEntries[point];
    for (std::size_t i = 0; i < state.roots.size(); ++i)
        entries.push_back(PlayEntry{&state, state.players[i], state.ports[i], state.roots[i],
                                    state.structureHashes[i]});

    for (std::size_t i = 0; i < state.roots.size(); ++i)
    {
        dynamic_array<DirectorFrameCallbackRequest> requests(kMemTempAlloc);
        state.players[i]->RegisterFrameCallbacks(requests);
        for (const DirectorFrameCallbackRequest& request : requests)
        {
            // Requests without a callback or with a point outside the range are ignored; the
            // player's other requests still count.
            if (request.callback == nullptr || request.updatePoint < 0 ||
                request.updatePoint >= kDirectorUpdatePointCount)
                continue;
            dynamic_array<FrameCallbackList>& lists = m_FrameCallbacks[request.updatePoint];
            FrameCallbackList* list = nullptr;
            // Entries are grouped by callback: two states asking for the same callback at point 2
            // share one list, and the callback runs once with both entries.
            for (FrameCallbackList& candidate : lists)
            {
                if (candidate.callback == request.callback)
                    list = &candidate;
            }
            if (list == nullptr)
            {
                list = &lists.emplace_back();
                list->callback = request.callback;
            }
            list->entries.push_back(PlayEntry{&state, state.players[i], state.ports[i],
                                              state.roots[i], state.structureHashes[i]});
        }
    }
}

void DirectorManager::QueueRetire(DirectorPlayState& state)
{
    PushQueueItem(m_RetiredStates, &state);
}

void DirectorManager::QueueAddScriptPlayable(Playable* playable)
{
    if (playable != nullptr)
        PushQueueItem(m_NewPlayables, playable);
}

void DirectorManager::QueueDeletePlayable(Playable* playable)
{
    if (playable != nullptr)
        PushQueueItem(m_DeletedPlayables, playable);
}

// Moves one clock: time 2.0 with delta 0.5 gives previousTime 2.0 and time 2.5. Bind sets the
// frame ID to 0, so the first advance after it makes it 1.
void DirectorManager::Advance(DirectorPlayState& state, double delta)
{
    FrameData& frameData = state.frameData;
    frameData.flags = 0;
    const TimeManager* time = GetTimeManager();
    frameData.timeScale = time != nullptr ? time->GetTimeScale() : 1.0f;
    ++frameData.frameId;
    frameData.previousTime = frameData.time;
    frameData.time += delta;
}

void DirectorManager::RemoveFromLists(const DirectorPlayState& state)
{
    const auto isOfState = [&state](const PlayEntry& entry) { return entry.state == &state; };
    const auto isState = [&state](const DirectorPlayState* candidate)
    { return candidate == &state; };
    RemoveSwapBackIf(m_FrameTimeList, isState);
    RemoveSwapBackIf(m_FixedTimeList, isState);
    if (state.updatePoint >= 0 && state.updatePoint < kDirectorUpdatePointCount)
    {
        RemoveSwapBackIf(m_ParallelEntries[state.updatePoint], isOfState);
        RemoveSwapBackIf(m_MainThreadEntries[state.updatePoint], isOfState);
    }
    for (dynamic_array<FrameCallbackList>& lists : m_FrameCallbacks)
    {
        // Emptied lists stay registered and RunUpdatePoint still calls them, so a frame callback
        // must accept an empty entry array.
        for (FrameCallbackList& list : lists)
            RemoveSwapBackIf(list.entries, isOfState);
    }
}

// Covers states on the frame clock that have this player as their only one; shared states and
// fixed-step states stay. Nothing is freed and the state stays started, so a later Release still
// queues it.
void DirectorManager::DropPerFrameStatesOf(const DirectorPlayer& player)
{
    for (std::size_t i = 0; i < m_FrameTimeList.size();)
    {
        DirectorPlayState* state = m_FrameTimeList[i];
        if (state->players.size() == 1 && state->players[0] == &player)
            RemoveFromLists(*state);
        else
            ++i;
    }
}

void DirectorManager::RetireQueuedStates()
{
    DrainQueue<DirectorPlayState>(m_RetiredStates,
                                  [this](DirectorPlayState* state)
                                  {
                                      RemoveFromLists(*state);
                                      if (state->destroyed)
                                          FreePlayState(state);
                                  });
}

void DirectorManager::AdoptQueuedPlayables()
{
    DrainQueue<Playable>(m_NewPlayables,
                         [this](Playable* playable) { m_ScriptPlayables.push_back(playable); });
}

void DirectorManager::RunPlayableQueues()
{
    // Adoption has to come before deletion. A playable created and deleted between two drains is
    // then listed first and removed again; the other way round, its freed pointer would enter the
    // list.
    AdoptQueuedPlayables();
    DrainQueue<Playable>(m_DeletedPlayables,
                         [this](Playable* playable)
                         {
                             RemoveSwapBackIf(m_ScriptPlayables, [playable](const Playable* listed)
                                              { return listed == playable; });
                             // The script handle is let go while the playable still exists; an
                             // AnimatorControllerPlayable may also drop its controller in this
                             // call.
                             playable->ReleaseScriptHandle();
                             DestroyPlayable(playable);
                         });
}

void DirectorManager::CheckStructures(int point)
{
    dynamic_array<PlayEntry>& parallel = m_ParallelEntries[point];
    JobWaitHandle fence;
    const bool scheduled = !parallel.empty() && JobSchedulerExists();
    // The jobs index straight into this array's storage, so nothing may add or remove parallel
    // entries until the fence is synced.
    if (scheduled)
        ScheduleJobForEach(fence, &CheckStructureJob, parallel.data(),
                           static_cast<int>(parallel.size()), nullptr, kJobScheduleQueued);
    else
    {
        for (PlayEntry& entry : parallel)
            CheckEntryStructure(entry);
    }
    // The main thread works through its own entries while the jobs run, and waits for them only
    // afterwards.
    for (PlayEntry& entry : m_MainThreadEntries[point])
        CheckEntryStructure(entry);
    if (scheduled)
        SyncFence(fence);
}

void DirectorManager::RunUpdatePoint(int point)
{
    if (point < 0 || point >= kDirectorUpdatePointCount)
        return;
    // The order matters: retired states and deleted playables go before the structure walk could
    // touch them, and the walk comes before the callbacks so that they see this frame's change
    // flag.
    RetireQueuedStates();
    RunPlayableQueues();
    CheckStructures(point);
    // A callback may play or stop players; the list is read by index so an
    // append does not leave a dangling reference.
    dynamic_array<FrameCallbackList>& lists = m_FrameCallbacks[point];
    for (std::size_t i = 0; i < lists.size(); ++i)
        lists[i].callback(lists[i].entries);
}

void DirectorManager::AdvanceTimeList(dynamic_array<DirectorPlayState*>& list, double scaledDelta,
                                      double unscaledDelta)
{
    AdvanceJobData data{list.data(), {0.0, scaledDelta, unscaledDelta}, false};
    RunJobsAndWait(&AdvanceJob, &data, static_cast<int>(list.size()));
}

void DirectorManager::FrameBegin()
{
    // Comes before the early return, so the port pool is trimmed even in frames without a playing
    // state.
    GetPlayablePortPool().Trim();
    if (m_FrameTimeList.empty())
        return;
    const TimeManager* time = GetTimeManager();
    // Without a time manager the deltas are 0: time stands still, while the frame IDs still rise.
    const double scaled = time != nullptr ? time->GetDeltaTime() : 0.0;
    const double unscaled = time != nullptr ? time->GetUnscaledDeltaTime() : 0.0;
    AdvanceTimeList(m_FrameTimeList, scaled, unscaled);
}

void DirectorManager::FixedStepBegin()
{
    if (m_FixedTimeList.empty())
        return;
    const TimeManager* time = GetTimeManager();
    // Only deltas[0] is filled, since the fixed-step flag makes the job ignore each state's time
    // source.
    AdvanceJobData data{m_FixedTimeList.data(),
                        {time != nullptr ? time->GetFixedDeltaTime() : 0.0, 0.0, 0.0},
                        true};
    RunJobsAndWait(&AdvanceJob, &data, static_cast<int>(m_FixedTimeList.size()));
}

// Forgets the class numbering, which starts again at 1, so class indices obtained earlier must not
// be used afterwards.
void DirectorManager::Clear()
{
    m_ClassMap.clear();
    m_MethodRecords.clear();
    // Adopt what is still queued so that every script-created playable goes.
    AdoptQueuedPlayables();
    for (Playable* playable : m_ScriptPlayables)
        QueueDeletePlayable(playable);
    RunPlayableQueues();
}

// The result points into m_ClassMap and is valid only until that array next changes; callers copy
// the value at once.
const std::int16_t* DirectorManager::FindClassIndex(ScriptingClassPtr klass) const
{
    for (const ClassIndex& entry : m_ClassMap)
    {
        if (entry.klass == klass)
            return &entry.index;
    }
    return nullptr;
}

// Gives a class a 1-based index into the method records, or -1 when it has none of the named
// methods. With two classes that have such methods and one that has none between them, the results
// are 1, -1 and 2. The -1 is cached too, so the methods are not searched again.
int DirectorManager::GetScriptPlayableClassIndex(ScriptingClassPtr klass)
{
    if (klass == nullptr)
        return -1;
    if (const std::int16_t* index = FindClassIndex(klass))
        return *index;
    const ScriptingManager* scripting = GetScriptingManagerPtr();
    ScriptingClassPtr playableBase =
        scripting != nullptr ? scripting->GetCommonClasses().m_Playable : nullptr;
    ScriptingClassPtr first = FirstNonGenericClass(klass, playableBase);
    if (first != nullptr && first != klass)
    {
        if (const std::int16_t* index = FindClassIndex(first))
            return *index;
        // The result is stored under the substituted class, not the one asked for, so later calls
        // with the original class repeat the substitution and then hit the second lookup.
        klass = first;
    }
    ScriptPlayableMethods& record = m_MethodRecords.emplace_back();
    bool any = false;
    for (int slot = 0; slot < ScriptPlayableMethods::kSlotCount; ++slot)
    {
        record.methods[slot] =
            FindScriptMethodByName(klass, kScriptPlayableMethodNames[slot], -1, playableBase);
        any = any || !record.methods[slot].IsNull();
    }
    if (!any)
    {
        m_MethodRecords.pop_back();
        m_ClassMap.push_back(ClassIndex{klass, -1});
        return -1;
    }
    // Taken after the record was appended, so the size is the 1-based index of that record.
    const auto index = static_cast<std::int16_t>(m_MethodRecords.size());
    m_ClassMap.push_back(ClassIndex{klass, index});
    return index;
}

const ScriptPlayableMethods* DirectorManager::GetScriptPlayableMethods(int index) const
{
    // Rejects -1 and 0 as well as indices past the end, so a class without methods simply yields
    // null.
    if (index < 1 || static_cast<std::size_t>(index) > m_MethodRecords.size())
        return nullptr;
    return &m_MethodRecords[index - 1];
}

// The point is not range-checked here; it must lie in 0..kDirectorUpdatePointCount-1.
int DirectorManager::GetEntryCount(int point, bool parallel) const
{
    return static_cast<int>((parallel ? m_ParallelEntries : m_MainThreadEntries)[point].size());
}

int DirectorManager::GetTimeListSize(bool fixedStep) const
{
    return static_cast<int>((fixedStep ? m_FixedTimeList : m_FrameTimeList).size());
}

DirectorManager* GetDirectorManagerPtr()
{
    return s_DirectorManager;
}

void CreateDirectorManager()
{
    if (s_DirectorManager != nullptr)
        return;
    void* memory = MemoryAllocate(sizeof(DirectorManager), kMemDirector, 16, __FILE__, __LINE__);
    s_DirectorManager = new (memory) DirectorManager();
}

void DestroyDirectorManager()
{
    if (s_DirectorManager == nullptr)
        return;
    DirectorManager* manager = s_DirectorManager;
    // The global pointer stays set while the destructor runs, so playables and players it calls
    // can still reach the manager; only then is it cleared and the memory freed.
    manager->~DirectorManager();
    s_DirectorManager = nullptr;
    MemoryFree(manager, kMemDirector);
}
