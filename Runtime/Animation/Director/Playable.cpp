/*
 * Implements the graph node: its input and output ports, held in a pooled record, and its link to
 * an optional script object. Connections are stored on both ends, the input side first. Time, play
 * state and forwarded calls descend recursively through the inputs, while per-frame script calls
 * go through one shared invoker. The script callback index ties these together: 0 means the class
 * is still to be looked up, -1 that it has no script methods, and 1 or more names a method record
 * in the director manager.
 */
#include "Runtime/Animation/Director/Playable.h"

#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Director/PlayablePortPool.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Base/Strings/StringFormat.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingRuntimeAPI.h"

namespace
{
void ReportGraphError(const std::string& message)
{
    ReportLogMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, 0);
}

ScriptFrameData ToScriptFrameData(const FrameData& frameData)
{
    ScriptFrameData data;
    data.frameId = frameData.frameId;
    data.time = frameData.time;
    data.previousTime = frameData.previousTime;
    data.timeScale = frameData.timeScale;
    return data;
}

// The method of the node's record in that slot, or null (no record, or the
// class lacks it).
ScriptingMethodHandle FindScriptMethod(std::int16_t index, int slot)
{
    // Record numbers start at 1, so both 0 and -1 yield a null handle and the callers skip the
    // script call.
    if (index < 1)
        return {};
    const DirectorManager* manager = GetDirectorManagerPtr();
    const ScriptPlayableMethods* methods =
        manager != nullptr ? manager->GetScriptPlayableMethods(index) : nullptr;
    return methods != nullptr ? methods->methods[slot] : ScriptingMethodHandle{};
}
} // namespace

Playable::Playable(ScriptingClassPtr scriptClass)
{
    m_Connections = GetPlayablePortPool().Take(0);
    // Every node starts with one unconnected output, which lets a connection to the default output
    // succeed on a fresh node.
    m_Connections->outputs.push_back(PlayablePort{0.0f, nullptr});
    if (scriptClass == nullptr)
        return;
    m_ManagedObject = ScriptingObjectNew(scriptClass);
    if (m_ManagedObject == nullptr)
        return;
    m_GCHandle = ScriptingGCHandleNew(m_ManagedObject);
    DirectorManager* manager = GetDirectorManagerPtr();
    if (manager == nullptr)
    {
        ReportGraphError("A script playable was made without a director manager: its script "
                         "methods are not called.");
        return;
    }
    manager->QueueAddScriptPlayable(this);
    const int index = manager->GetScriptPlayableClassIndex(scriptClass);
    // The narrowing keeps -1 intact, which is the value HasNoScriptCallbacks tests for.
    m_ScriptCallbackIndex = static_cast<std::int16_t>(index);
}

Playable::~Playable()
{
    // Only the port record goes back here; the GC handle is freed separately by
    // ReleaseScriptHandle.
    GetPlayablePortPool().Return(m_Connections);
    m_Connections = nullptr;
}

bool Playable::HasNoScriptCallbacks() const
{
    // A node still at 0 answers false, so an unresolved class counts as possibly having callbacks.
    return m_ScriptCallbackIndex == -1;
}

void Playable::InvokeFrameMethod(int methodSlot, const FrameData& frameData, bool withPlayerData)
{
    const ScriptingMethodHandle method = FindScriptMethod(m_ScriptCallbackIndex, methodSlot);
    if (method.IsNull() || m_ManagedObject == nullptr)
        return;
    // The script gets a copy, so nothing it writes reaches the caller's frame data. The copy is
    // passed by address and has to outlive Invoke.
    ScriptFrameData data = ToScriptFrameData(frameData);
    ScriptingInvocation invocation(method);
    invocation.m_Target = m_ManagedObject;
    invocation.Arguments().AddStruct(&data);
    if (withPlayerData)
        invocation.Arguments().AddObject(frameData.playerData);
    invocation.Invoke();
}

void Playable::PrepareFrame(const FrameData& frameData)
{
    InvokeFrameMethod(ScriptPlayableMethods::kPrepareFrame, frameData, false);
}

void Playable::SetTime(double time)
{
    if (m_ScriptCallbackIndex >= 1)
    {
        const ScriptingMethodHandle method =
            FindScriptMethod(m_ScriptCallbackIndex, ScriptPlayableMethods::kOnSetTime);
        // A class that has a record but lacks this method ends the descent here, so the time does
        // not reach this node's inputs. Nodes without a record go straight to the loop.
        if (method.IsNull())
            return;
        ScriptingInvocation invocation(method);
        invocation.m_Target = m_ManagedObject;
        // The script sees single precision while the inputs receive the full double: 16777217.0
        // arrives in the script as 16777216.
        invocation.Arguments().AddFloat(static_cast<float>(time));
        invocation.Invoke();
    }
    for (int i = 0; i < GetInputCount(); ++i)
    {
        if (Playable* input = GetInput(i))
            input->SetTime(time);
    }
}

double Playable::GetTime() const
{
    return 0.0;
}

void Playable::SetPlayState(PlayState state)
{
    // Stored before the script call, so a script that reads the state from its callback already
    // sees the new value.
    m_PlayState = state;
    if (m_ScriptCallbackIndex >= 1)
    {
        const ScriptingMethodHandle method =
            FindScriptMethod(m_ScriptCallbackIndex, ScriptPlayableMethods::kOnSetPlayState);
        if (method.IsNull())
            return;
        ScriptingInvocation invocation(method);
        invocation.m_Target = m_ManagedObject;
        invocation.Arguments().AddEnum(state);
        invocation.Invoke();
    }
    for (int i = 0; i < GetInputCount(); ++i)
    {
        if (Playable* input = GetInput(i))
            input->SetPlayState(state);
    }
}

PlayState Playable::GetPlayState() const
{
    return m_PlayState;
}

// The base makes no use of the two pointers itself and hands them on unchanged; a node without
// inputs ends the descent.
void Playable::ForwardToInputs(void* first, void* second)
{
    for (int i = 0; i < GetInputCount(); ++i)
    {
        if (Playable* input = GetInput(i))
            input->ForwardToInputs(first, second);
    }
}

void Playable::ProcessFrame(const FrameData& frameData, DirectorPlayer*)
{
    // Resolves the class on the first processed frame, in time for the call below. A result of -1
    // is kept and not looked up again; without a manager the index stays 0 and the next frame
    // retries. PrepareFrame does no such lookup, so a node at 0 gets no prepare call until this
    // has run.
    if (m_ScriptCallbackIndex == 0 && m_ManagedObject != nullptr)
    {
        if (DirectorManager* manager = GetDirectorManagerPtr())
            m_ScriptCallbackIndex = static_cast<std::int16_t>(
                manager->GetScriptPlayableClassIndex(ScriptingObjectGetClass(m_ManagedObject)));
    }
    InvokeFrameMethod(ScriptPlayableMethods::kProcessFrame, frameData, true);
}

void Playable::ReleaseScriptHandle()
{
    if (m_GCHandle != 0)
        ScriptingGCHandleFree(m_GCHandle);
    // Zero marks the handle as gone, so a second call frees nothing.
    m_GCHandle = 0;
}

bool Playable::SetInputConnection(Playable* source, int index)
{
    dynamic_array<PlayablePort>& inputs = m_Connections->inputs;
    // An index of -1 appends, other values must name an existing port. With two inputs, -1 adds
    // port 2 at weight 1, 1 replaces that port's node but keeps its weight, and 2 returns false.
    if (index == -1)
    {
        // Grows one slot early: at capacity 4, the push that would make the size 4 already
        // triggers it. Grow returns the record to use from then on, so the push must go through
        // m_Connections and not through the reference taken above.
        if (inputs.size() + 1 >= m_Connections->inputs.capacity())
            m_Connections = GetPlayablePortPool().Grow(m_Connections);
        m_Connections->inputs.push_back(PlayablePort{1.0f, source});
        return true;
    }
    if (index < 0 || static_cast<std::size_t>(index) >= inputs.size())
        return false;
    // A port holding the player output mark is reserved and cannot be overwritten by a node.
    if (inputs[index].node == PlayerOutputMark())
        return false;
    inputs[index].node = source;
    return true;
}

bool Playable::SetOutputConnection(Playable* target, int index)
{
    // Here -1 selects the first output; unlike on the input side, it never adds a port.
    if (index == -1)
        index = 0;
    dynamic_array<PlayablePort>& outputs = m_Connections->outputs;
    if (index < 0 || static_cast<std::size_t>(index) >= outputs.size())
    {
        ReportGraphError(
            "attempting to explicitely set an output connection to a non-existing port");
        return false;
    }
    PlayablePort& port = outputs[index];
    // An output feeds at most one target, which keeps the graph a tree. The player output mark
    // does not count as a connection and may be replaced.
    if (port.node != nullptr && port.node != PlayerOutputMark())
    {
        ReportGraphError(FormatString(
            "Cannot connect output %d, it is already connected, the tree topology will be "
            "invalid. Disconnect it first",
            index));
        return false;
    }
    port.node = target;
    port.weight = 0.0f;
    return true;
}

bool Playable::Connect(Playable* source, Playable* target, int sourceOutputIndex,
                       int targetInputIndex)
{
    // The input side goes first, so a refused input leaves the source's output untouched. A target
    // that is not a real node has no ports to fill, and only the source is updated.
    if (IsPlayableNode(target) && !target->SetInputConnection(source, targetInputIndex))
        return false;
    if (source != nullptr && !source->SetOutputConnection(target, sourceOutputIndex))
        return false;
    return true;
}

void Playable::Disconnect(Playable* node, int inputIndex)
{
    if (node == nullptr)
        return;
    dynamic_array<PlayablePort>& inputs = node->m_Connections->inputs;
    // The unsigned cast catches negatives as well: -1 becomes 4294967295 and fails the range test.
    if (static_cast<std::uint32_t>(inputIndex) >= inputs.size())
    {
        ReportGraphError(FormatString("Attempt to disconnect invalid input (%d)", inputIndex));
        return;
    }
    Playable* source = inputs[inputIndex].node;
    if (IsPlayableNode(source) && source->GetOutputCount() != 0)
        source->m_Connections->outputs[0].node = nullptr;
    // The port itself stays, with its weight, so the indices of the other inputs do not shift.
    inputs[inputIndex].node = nullptr;
}

void Playable::SetInputWeight(int index, float weight)
{
    if (weight < 0.0f || index < 0 ||
        static_cast<std::size_t>(index) >= m_Connections->inputs.size())
        return;
    m_Connections->inputs[index].weight = weight;
}

float Playable::GetInputWeight(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_Connections->inputs.size())
        return -1.0f;
    return m_Connections->inputs[index].weight;
}

int Playable::GetInputCount() const
{
    return static_cast<int>(m_Connections->inputs.size());
}

int Playable::GetOutputCount() const
{
    return static_cast<int>(m_Connections->outputs.size());
}

Playable* Playable::GetInput(int index) const
{
    // There is no range check: callers must keep the index below GetInputCount.
    return m_Connections->inputs[index].node;
}

Playable* Playable::GetOutput(int index) const
{
    return m_Connections->outputs[index].node;
}

ScriptingObjectPtr PlayableGetManagedObject(const Playable* playable)
{
    return IsPlayableNode(playable) ? playable->GetManagedObject() : nullptr;
}

void* AllocatePlayableMemory(std::size_t size)
{
    // The label has to match the one FreePlayableMemory passes.
    return MemoryAllocate(size, kMemDirector, 16, __FILE__, __LINE__);
}

void FreePlayableMemory(void* memory)
{
    MemoryFree(memory, kMemDirector);
}

void DestroyPlayable(Playable* playable)
{
    if (playable == nullptr)
        return;
    // Freeing the block runs no destructor, so it is called by hand first; that is what returns
    // the port record to the pool. The node must live in memory from AllocatePlayableMemory.
    playable->~Playable();
    FreePlayableMemory(playable);
}
