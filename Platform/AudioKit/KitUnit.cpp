// Units and their connections: the caller's units (from a description or by
// type), the system's (the sound card and "SFX Reverb") and the groups' (head
// and mix); the graph calls, and the reverb unit's delay line.
//
// [SECTION] Connections: linking, unlinking, taking a unit out
// [SECTION] System units: made at init, gone at close
// [SECTION] Making and releasing the caller's units
// [SECTION] DSP calls
// [SECTION] Connection calls
// [SECTION] The reverb unit's delay line
//
// Graph calls run under the kit lock and reach the mixer at its next plan.
// A description's create, release and parameter callbacks run without the
// lock on the calling thread (they may call the kit).
#include "Platform/AudioKit/Internal/KitState.h"

#include "Runtime/Base/Threads/Thread.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace AudioKit
{
// ---------------------------------------------------------------------------
// [SECTION] Connections

ConnectionRecord* ConnectUnits(UnitRecord& unit, UnitRecord& input, float mix, int index)
{
    // Everything that can fail comes before the first link: room in both arrays, then the record,
    // then its id. A failure therefore leaves the graph as it was, with at most some spare room in
    // the arrays.
    if (!unit.inputs.reserve(unit.inputs.size() + 1) || !input.outputs.reserve(input.outputs.size() + 1))
        return nullptr;
    ConnectionRecord* connection = KitNew<ConnectionRecord>();
    if (!connection)
        return nullptr;
    connection->id = RegisterObject(ObjectKind::kConnection, connection);
    // An id of 0 means the handle table took nothing, so the record is still ours alone and can be
    // deleted directly.
    if (connection->id == 0)
    {
        KitDelete(connection);
        return nullptr;
    }
    // Directions are seen from the connection: its input is the unit that feeds and its output is
    // the unit that receives. So it is listed in the receiver's inputs and in the feeder's
    // outputs.
    connection->input = &input;
    connection->output = &unit;
    connection->mix = mix;
    // Both arrays have room: neither call can fail now.
    if (index < 0 || static_cast<std::size_t>(index) >= unit.inputs.size())
        unit.inputs.push_back(connection);
    else
        unit.inputs.insert_at(static_cast<std::size_t>(index), connection);
    input.outputs.push_back(connection);
    return connection;
}

// Both arrays hold the same pointer, so it leaves both before the record is freed. The caller's
// reference is dead afterwards; copy what is still needed from it first.
void DeleteConnection(ConnectionRecord& connection)
{
    connection.output->inputs.remove(&connection);
    connection.input->outputs.remove(&connection);
    UnregisterObject(connection.id);
    KitDelete(&connection);
}

void DisconnectUnitInputs(UnitRecord& unit)
{
    // DeleteConnection() shrinks this very array, so the loop takes the last entry until none is
    // left instead of iterating.
    while (!unit.inputs.empty())
        DeleteConnection(*unit.inputs[unit.inputs.size() - 1]);
}

void DisconnectUnitOutputs(UnitRecord& unit)
{
    while (!unit.outputs.empty())
        DeleteConnection(*unit.outputs[unit.outputs.size() - 1]);
}

// Looks at direct connections only. In a chain A to B to C, C has B as an input but not A;
// UnitFeeds() answers the indirect question.
bool UnitHasInput(const UnitRecord& to, const UnitRecord& from)
{
    for (const ConnectionRecord* connection : to.inputs)
        if (connection->input == &from)
            return true;
    return false;
}

// Splices the unit out, joining its inputs to each of its targets. If A and B feed U, and T has
// inputs X, U, Y, then T ends with X, A, B, Y. A and B get the mix U had into T; their own mixes
// into U are dropped.
bool RemoveUnitLocked(UnitRecord& unit)
{
    // Turns false when a joining connection could not be made. The loop still goes on, so the unit
    // is out of the graph either way.
    bool complete = true;
    while (!unit.outputs.empty())
    {
        ConnectionRecord& output = *unit.outputs[0];
        UnitRecord& target = *output.output;
        // The search needs no end test, because a connection in the unit's outputs is also in its
        // target's inputs.
        int place = 0;
        while (target.inputs[static_cast<std::size_t>(place)] != &output)
            ++place;
        // Read before DeleteConnection() frees the record; the target and the place were taken
        // earlier for the same reason.
        const float mix = output.mix;
        DeleteConnection(output);
        // The inputs take the output connection's place, so a chain keeps
        // its order under the head (the head's first input is its chain).
        for (const ConnectionRecord* input : unit.inputs)
        {
            // A source that already feeds the target directly keeps its existing connection and
            // mix. This also covers a unit linked twice to one target: the second pass finds the
            // inputs joined by the first.
            if (UnitHasInput(target, *input->input))
                continue;
            if (ConnectUnits(target, *input->input, mix, place))
                ++place;
            else
                complete = false;
        }
    }
    // Done last, since each output above needed the full list of inputs to join.
    DisconnectUnitInputs(unit);
    return complete;
}

// Serves both records embedded in the system and allocated ones, so it does not add the unit to
// system.units. Each unit starts active and not bypassed; a caller that wants otherwise must
// change it afterwards.
bool RegisterUnit(SystemRecord& system, UnitRecord& unit, UnitKind kind, GroupRecord* group)
{
    unit.kind = kind;
    unit.system = &system;
    unit.group = group;
    unit.active = true;
    unit.bypass = false;
    unit.id = RegisterObject(ObjectKind::kDSP, &unit);
    return unit.id != 0;
}

// The requested kind is what makes the cast valid. A unit being released still resolves until
// UnitForgetLocked(), so calls that must refuse it test its releasing flag themselves.
UnitRecord* ResolveUnit(std::uint64_t id)
{
    return static_cast<UnitRecord*>(ResolveObject(id, ObjectKind::kDSP));
}

// The pointer leads into the group's or the unit's own record, so use or copy it while the lock is
// held, as getInfo() does.
const char* UnitName(const UnitRecord& unit)
{
    switch (unit.kind)
    {
        case UnitKind::kSoundCard: return "Sound Card";
        case UnitKind::kGroupHead: return unit.group ? unit.group->name : "";
        case UnitKind::kGroupMix: return "Group Mix";
        case UnitKind::kReverb: return "SFX Reverb";
        case UnitKind::kMixer: return "Mixer";
        case UnitKind::kCustom: return unit.custom->description.name;
    }
    return "";
}

namespace
{
// Whether `target` is `from` or feeds it, directly or through other units.
bool UnitWalkUp(UnitRecord& at, const UnitRecord& target, std::uint64_t mark)
{
    if (&at == &target)
        return true;
    // Already searched in this query without finding the target. Without the mark, a unit reached
    // by several paths would be searched again for each path.
    if (at.walkMark == mark)
        return false;
    at.walkMark = mark;
    for (ConnectionRecord* connection : at.inputs)
        if (UnitWalkUp(*connection->input, target, mark))
            return true;
    return false;
}

// Only these kinds can be released or played by the caller; the system's and the groups' units
// live and die with their owners.
bool UnitIsCallers(const UnitRecord& unit)
{
    return unit.kind == UnitKind::kCustom || unit.kind == UnitKind::kMixer;
}
} // namespace

bool UnitFeeds(SystemRecord& system, const UnitRecord& target, UnitRecord& from)
{
    // A fresh number for each query makes the marks of earlier walks stale without a pass to clear
    // them. The counter and the marks are shared by the system, so queries must not overlap.
    return UnitWalkUp(from, target, ++system.walkMark);
}

// ---------------------------------------------------------------------------
// [SECTION] System units

namespace
{
// At a rate of 48000 this gives 48000 x 40 / 1000 = 1920 frames.
constexpr int kReverbDelayMs = 40;
// Below 1, so the tail dies out: one impulse comes back as 1, 0.5, 0.25 and so on, one delay
// apart.
constexpr float kReverbFeedback = 0.5f;
} // namespace

// A false return leaves whatever was already made in place; nothing is undone here.
bool CreateSystemUnits(SystemRecord& system)
{
    if (!RegisterUnit(system, system.soundCard, UnitKind::kSoundCard, nullptr))
        return false;
    if (!RegisterUnit(system, system.reverb, UnitKind::kReverb, nullptr))
        return false;
    // Must follow RegisterUnit(), which turns each unit on. The reverb stays off until it is
    // activated.
    system.reverb.active = false;
    ReverbLine* line = KitNew<ReverbLine>();
    if (!line)
        return false;
    // Attached before its buffer is allocated, so that if the allocation fails the line still has
    // an owner and DestroySystemUnits() can delete it.
    system.reverb.line = line;
    line->channels = system.outputChannels;
    // The product is taken in 64 bits. The minimum of 1 matters at tiny rates: RunReverbLine()
    // wraps when its position equals the length, and with a length of 0 that would never happen.
    line->length = std::max<std::int64_t>(1, static_cast<std::int64_t>(system.rate) * kReverbDelayMs / 1000);
    // One float per channel and frame: 1920 frames on 2 channels take 3840 floats.
    const std::size_t floats = static_cast<std::size_t>(line->length) * static_cast<std::size_t>(line->channels);
    if (!line->frames.Allocate(floats * sizeof(float), kMemoryTypeDSPBuffer))
        return false;
    // The line is read before it is first written, so it has to start as silence.
    std::fill(line->frames.As<float>(), line->frames.As<float>() + floats, 0.0f);
    return true;
}

// Unlinks the caller's units but does not free them. The sound card and the reverb are members of
// the system record, so only their ids and the delay line are given up.
void DestroySystemUnits(SystemRecord& system)
{
    for (UnitRecord* unit : system.units)
    {
        DisconnectUnitInputs(*unit);
        DisconnectUnitOutputs(*unit);
        // Drops the unit's pointer to its channel without ending the channel.
        unit->player = nullptr;
    }
    for (UnitRecord* unit : {&system.soundCard, &system.reverb})
    {
        DisconnectUnitInputs(*unit);
        DisconnectUnitOutputs(*unit);
        UnregisterObject(unit->id);
        // Zero is the value for an unregistered unit, so the old id cannot be used through this
        // record again.
        unit->id = 0;
    }
    // No block runs now: the output stopped first.
    KitDelete(system.reverb.line);
    system.reverb.line = nullptr;
}

// Also used for half-made units, whose custom part may be missing or incomplete. It unlinks and
// unregisters nothing, so the unit must already be out of the graph and the handle table.
void FreeUnitRecord(UnitRecord* unit)
{
    KitDelete(unit->custom);
    KitDelete(unit->line);
    KitDelete(unit);
}

// ---------------------------------------------------------------------------
// [SECTION] Making and releasing the caller's units

namespace
{
// Under the lock: a registered unit of the system's, not yet handed out.
Result UnitCreateLocked(SystemRecord& system, UnitKind kind, const DSPDescription* description, UnitRecord** made)
{
    *made = nullptr;
    // Room is made first so that the push_back near the end cannot fail once the unit has an id.
    if (!system.units.reserve(system.units.size() + 1))
        return kResultMemory;
    UnitRecord* unit = KitNew<UnitRecord>();
    if (!unit)
        return kResultMemory;
    // Units without a description keep a null custom pointer, which is how the parameter calls
    // recognize that they have no parameters.
    if (description)
    {
        unit->custom = KitNew<CustomUnit>();
        const std::size_t count = static_cast<std::size_t>(description->parameterCount);
        // One test covers three allocations; the arrays are only touched if the custom record
        // exists.
        if (!unit->custom || !unit->custom->parameters.resize(count) || !unit->custom->values.resize(count))
        {
            FreeUnitRecord(unit);
            return kResultMemory;
        }
        CustomUnit& custom = *unit->custom;
        // This copies the caller's parameters pointer too. It is redirected to the unit's own
        // array below, so the caller need not keep the description or its parameters after the
        // call.
        custom.description = *description;
        // The name may fill its array without a terminator, and UnitName() hands it out as a
        // string.
        custom.description.name[sizeof(custom.description.name) - 1] = 0;
        // With no parameters the source pointer may be null, and memcpy must not be given a null
        // pointer even for zero bytes.
        if (count)
            std::memcpy(custom.parameters.data(), description->parameters, count * sizeof(DSPParameterDescription));
        custom.description.parameters = custom.parameters.data();
        for (std::size_t i = 0; i < count; ++i)
        {
            const DSPParameterDescription& parameter = custom.parameters[i];
            // A default outside its range is moved to the nearest bound: 5 in a range of 0 to 1
            // starts as 1. UnitCheckDescription() has made sure that minimum does not exceed
            // maximum, which std::clamp requires.
            custom.values[i] = std::clamp(parameter.defaultValue, parameter.minimum, parameter.maximum);
        }
        unit->userData = description->userData;
    }
    if (!RegisterUnit(system, *unit, kind, nullptr))
    {
        FreeUnitRecord(unit);
        return kResultMemory;
    }
    // The callbacks find their own unit through this handle, so it can only be set once
    // registration has given the id.
    if (unit->custom)
        unit->custom->state.instance = DSP(unit->id);
    system.units.push_back(unit);
    *made = unit;
    return kResultOK;
}

Result UnitCheckDescription(const SystemRecord& system, const DSPDescription& description)
{
    // A null parameters pointer is accepted only with a count of 0.
    if (description.parameterCount < 0 || (description.parameterCount > 0 && !description.parameters))
        return kResultInvalidParam;
    // Zero channels fits any system; another count must equal the system's output channels.
    if (description.channels != 0 && description.channels != system.outputChannels)
        return kResultInvalidParam;
    for (int i = 0; i < description.parameterCount; ++i)
    {
        const DSPParameterDescription& parameter = description.parameters[i];
        // The finite tests are needed beside the range test, because a comparison with NaN is
        // false and would let it through.
        if (!std::isfinite(parameter.minimum) || !std::isfinite(parameter.maximum) ||
            !std::isfinite(parameter.defaultValue) || parameter.minimum > parameter.maximum)
            return kResultInvalidParam;
    }
    return kResultOK;
}

// Waits until the block planned as `stamp` (if one runs) has been written
// back: until then it may still call the unit's callbacks. The mixer thread
// itself, releasing from a callback, goes on at once.
void UnitWaitForBlock(SystemRecord& system, std::uint64_t stamp)
{
    // The block cannot finish until the callback running on this thread returns, so waiting here
    // would never end.
    if (system.mixingThread.load(std::memory_order_acquire) == GetCurrentThreadID())
        return;
    for (;;)
    {
        {
            // The lock is held only for the look and not during the sleep, so other threads can
            // take it to finish the block. With a stamp of 7, the loop goes on while a block is in
            // flight and the completed serial is still 6.
            AutoLock lock(KitLock());
            if (!system.blockInFlight || system.completedSerial >= stamp)
                return;
        }
        ThreadSleep(0.0001);
    }
}

// Under the lock: the record leaves the handle table and the system; it is
// freed once no block can read it.
void UnitForgetLocked(SystemRecord& system, UnitRecord& unit)
{
    UnregisterObject(unit.id);
    system.units.remove(&unit);
    RetireRecord(system, ObjectKind::kDSP, &unit);
}

// The release: out of the graph, its channel ended, its release callback
// after the last block that could read it, then gone.
Result UnitRelease(std::uint64_t id)
{
    SystemRecord* system = nullptr;
    UnitRecord* unit = nullptr;
    std::uint64_t stamp = 0;
    {
        // Resolving the unit and setting its releasing flag happen under one lock, so of two
        // threads releasing the same unit the second gets kResultInvalidHandle.
        AutoLock lock(KitLock());
        unit = ResolveUnit(id);
        if (!unit || unit->releasing)
            return kResultInvalidHandle;
        if (!UnitIsCallers(*unit))
            return kResultInvalidParam;
        system = unit->system;
        if (unit->player)
            EndChannelLocked(*system, *unit->player);
        RemoveUnitLocked(*unit);
        // The id stays registered for now, so the release callback can still ask for things such
        // as the user data. Calls that would link, play or set parameters refuse the unit from
        // here on.
        unit->releasing = true;
        // Taken under the same lock that removed the unit from the graph, so waiting for the
        // blocks planned up to this serial is enough.
        stamp = system->planSerial;
    }
    UnitWaitForBlock(*system, stamp);
    Result result = kResultOK;
    if (CustomUnit* custom = unit->custom)
    {
        // Set before the description's release runs, after which the instance behind the state may
        // no longer exist.
        custom->callbacksOff.store(true, std::memory_order_release);
        if (custom->description.release)
            result = custom->description.release(&custom->state);
    }
    AutoLock lock(KitLock());
    // The record goes even if the release callback reported an error; that result is only passed
    // on to the caller.
    UnitForgetLocked(*system, *unit);
    return result;
}
} // namespace

void ReleaseCallerUnits(SystemRecord& system)
{
    // Looks for one unit at a time and starts over, because UnitRelease() gives up the lock and
    // changes the list. Units another thread is already releasing are skipped, so the list may not
    // be empty at the end. Must be called without the lock.
    for (;;)
    {
        std::uint64_t id = 0;
        {
            AutoLock lock(KitLock());
            for (UnitRecord* unit : system.units)
            {
                if (!unit->releasing)
                {
                    id = unit->id;
                    break;
                }
            }
        }
        if (id == 0)
            break;
        UnitRelease(id);
    }
}

Result System::createDSP(const DSPDescription* description, DSP* dsp) const
{
    KIT_CALL("System::createDSP", m_Id);
    // Cleared before the other checks, so each failure leaves the caller an empty handle.
    if (dsp)
        *dsp = DSP();
    UnitRecord* unit = nullptr;
    SystemRecord* system = nullptr;
    {
        AutoLock lock(KitLock());
        system = ResolveSystem(m_Id);
        if (!system)
            return kitCall.Finish(kResultInvalidHandle);
        if (!system->initialized)
            return kitCall.Finish(kResultNotInitialized);
        if (!description || !dsp)
            return kitCall.Finish(kResultInvalidParam);
        const Result checked = UnitCheckDescription(*system, *description);
        if (checked != kResultOK)
            return kitCall.Finish(checked);
        // The unit is registered before its create callback runs, so that the callback can use the
        // handle in its state.
        const Result made = UnitCreateLocked(*system, UnitKind::kCustom, description, &unit);
        if (made != kResultOK)
            return kitCall.Finish(made);
    }
    // The unit already carries the description's user data; the callback
    // may call the kit about it.
    CustomUnit& custom = *unit->custom;
    // A description without a create callback counts as created.
    const Result created = custom.description.create ? custom.description.create(&custom.state) : kResultOK;
    if (created != kResultOK)
    {
        // After a failed create the release callback is not called; create has to clean up after
        // itself.
        custom.callbacksOff.store(true, std::memory_order_release);
        AutoLock lock(KitLock());
        // The create callback may already have played or linked the unit through its handle, so
        // both are undone. The neighbours are cut off and not joined to each other, unlike in
        // RemoveUnitLocked().
        if (unit->player)
            EndChannelLocked(*system, *unit->player);
        DisconnectUnitInputs(*unit);
        DisconnectUnitOutputs(*unit);
        UnitForgetLocked(*system, *unit);
        return kitCall.Finish(created);
    }
    *dsp = DSP(unit->id);
    return kitCall.Finish(kResultOK);
}

Result System::createDSPByType(DSPType type, DSP* dsp) const
{
    KIT_CALL("System::createDSPByType", m_Id, static_cast<int>(type));
    // Held for the whole call, which is possible because a mixer unit has no callbacks to run.
    AutoLock lock(KitLock());
    SystemRecord* system = ResolveSystem(m_Id);
    if (!system)
        return kitCall.Finish(kResultInvalidHandle);
    if (!system->initialized)
        return kitCall.Finish(kResultNotInitialized);
    if (!dsp)
        return kitCall.Finish(kResultInvalidParam);
    *dsp = DSP();
    // The mixer is the one type that can be made this way; the others give kResultUnsupported and
    // an empty handle.
    if (type != kDSPTypeMixer)
        return kitCall.Finish(kResultUnsupported);
    UnitRecord* unit = nullptr;
    const Result made = UnitCreateLocked(*system, UnitKind::kMixer, nullptr, &unit);
    if (made == kResultOK)
        *dsp = DSP(unit->id);
    return kitCall.Finish(made);
}

Result System::playDSP(int channelIndex, DSP dsp, bool paused, Channel* channel) const
{
    KIT_CALL("System::playDSP", m_Id, channelIndex, static_cast<double>(dsp.GetId()), paused);
    AutoLock lock(KitLock());
    SystemRecord* system = ResolveSystem(m_Id);
    if (!system)
        return kitCall.Finish(kResultInvalidHandle);
    if (!system->initialized)
        return kitCall.Finish(kResultNotInitialized);
    // An index of -1 is the only one accepted, so a caller cannot ask for a particular channel.
    if (!channel || channelIndex != -1)
        return kitCall.Finish(kResultInvalidParam);
    *channel = Channel();
    UnitRecord* unit = ResolveUnit(dsp.GetId());
    if (!unit || unit->releasing)
        return kitCall.Finish(kResultInvalidHandle);
    // A unit can play only on the system that made it, and the system's and groups' own units are
    // refused.
    if (unit->system != system || !UnitIsCallers(*unit))
        return kitCall.Finish(kResultInvalidParam);
    ChannelRecord* created = nullptr;
    const Result result = CreateUnitChannelLocked(*system, *unit, paused, &created);
    if (result == kResultOK)
        *channel = Channel(created->id);
    return kitCall.Finish(result);
}

// ---------------------------------------------------------------------------
// [SECTION] DSP calls

#define KIT_DSP_BEGIN(operation, ...)                                         \
    KIT_CALL("DSP::" operation, m_Id __VA_OPT__(, ) __VA_ARGS__);             \
    AutoLock lock(KitLock());                                                 \
    UnitRecord* unit = ResolveUnit(m_Id);                                     \
    if (!unit)                                                                \
    return kitCall.Finish(kResultInvalidHandle)

// Needs the kitCall variable, so it must follow one of the BEGIN macros. The return has no
// semicolon of its own; the one after the macro completes it.
#define KIT_DSP_OUT(pointer)                                                  \
    if (!(pointer))                                                           \
    return kitCall.Finish(kResultInvalidParam)

Result DSP::release() const
{
    // Does not use KIT_DSP_BEGIN, which would hold the lock while UnitRelease() waits for the
    // mixer and runs the release callback.
    KIT_CALL("DSP::release", m_Id);
    return kitCall.Finish(UnitRelease(m_Id));
}

Result DSP::remove() const
{
    KIT_DSP_BEGIN("remove");
    // These units are the fixed ends of the graph. The reverb and the caller's units may be taken
    // out; they stay registered and can be linked again.
    if (unit->kind == UnitKind::kSoundCard || unit->kind == UnitKind::kGroupHead || unit->kind == UnitKind::kGroupMix)
        return kitCall.Finish(kResultInvalidParam);
    // kResultMemory means that the unit is out, but some of its inputs could not be joined to its
    // targets.
    return kitCall.Finish(RemoveUnitLocked(*unit) ? kResultOK : kResultMemory);
}

Result DSP::addInput(DSP input, DSPConnection* connection) const
{
    KIT_DSP_BEGIN("addInput", static_cast<double>(input.GetId()));
    if (connection)
        *connection = DSPConnection();
    UnitRecord* added = ResolveUnit(input.GetId());
    if (!added || added->releasing || unit->releasing)
        return kitCall.Finish(kResultInvalidHandle);
    // Its own input, or a loop through other units, would feed itself.
    if (added == unit || added->system != unit->system || UnitFeeds(*unit->system, *unit, *added))
        return kitCall.Finish(kResultInvalidParam);
    ConnectionRecord* made = ConnectUnits(*unit, *added);
    if (!made)
        return kitCall.Finish(kResultMemory);
    if (connection)
        *connection = DSPConnection(made->id);
    return kitCall.Finish(kResultOK);
}

// Cuts the links without joining the neighbours, so what fed through this unit no longer reaches
// its targets. Use remove() to keep the chain whole.
Result DSP::disconnectAll(bool inputs, bool outputs) const
{
    KIT_DSP_BEGIN("disconnectAll", inputs, outputs);
    if (inputs)
        DisconnectUnitInputs(*unit);
    if (outputs)
        DisconnectUnitOutputs(*unit);
    return kitCall.Finish(kResultOK);
}

Result DSP::getNumInputs(int* count) const
{
    KIT_DSP_BEGIN("getNumInputs");
    KIT_DSP_OUT(count);
    *count = static_cast<int>(unit->inputs.size());
    return kitCall.Finish(kResultOK);
}

Result DSP::getNumOutputs(int* count) const
{
    KIT_DSP_BEGIN("getNumOutputs");
    KIT_DSP_OUT(count);
    *count = static_cast<int>(unit->outputs.size());
    return kitCall.Finish(kResultOK);
}

Result DSP::getInput(int index, DSP* input, DSPConnection* connection) const
{
    KIT_DSP_BEGIN("getInput", index);
    // Indexes follow the current order of the array and shift when connections are added or
    // removed, so they are good only until the graph changes.
    if (index < 0 || static_cast<std::size_t>(index) >= unit->inputs.size())
        return kitCall.Finish(kResultInvalidParam);
    const ConnectionRecord& found = *unit->inputs[static_cast<std::size_t>(index)];
    if (input)
        *input = DSP(found.input->id);
    if (connection)
        *connection = DSPConnection(found.id);
    return kitCall.Finish(kResultOK);
}

Result DSP::getOutput(int index, DSP* output, DSPConnection* connection) const
{
    KIT_DSP_BEGIN("getOutput", index);
    if (index < 0 || static_cast<std::size_t>(index) >= unit->outputs.size())
        return kitCall.Finish(kResultInvalidParam);
    const ConnectionRecord& found = *unit->outputs[static_cast<std::size_t>(index)];
    if (output)
        *output = DSP(found.output->id);
    if (connection)
        *connection = DSPConnection(found.id);
    return kitCall.Finish(kResultOK);
}

Result DSP::getInfo(char* name, unsigned* version, int* channels) const
{
    KIT_DSP_BEGIN("getInfo");
    if (name)
    {
        // The caller's buffer must hold 32 bytes: up to 31 characters and the terminator. Longer
        // names are cut.
        std::strncpy(name, UnitName(*unit), 31);
        name[31] = 0;
    }
    if (version)
        *version = unit->custom ? unit->custom->description.version : 0;
    if (channels)
        *channels = unit->system->outputChannels;
    return kitCall.Finish(kResultOK);
}

Result DSP::setActive(bool active) const
{
    KIT_DSP_BEGIN("setActive", active);
    // Counts only real switches from inactive to active; activating a unit that is already active
    // does not reset it.
    if (active && !unit->active)
        ++unit->resetSerial;
    unit->active = active;
    return kitCall.Finish(kResultOK);
}

Result DSP::getActive(bool* active) const
{
    KIT_DSP_BEGIN("getActive");
    KIT_DSP_OUT(active);
    *active = unit->active;
    return kitCall.Finish(kResultOK);
}

Result DSP::setBypass(bool bypass) const
{
    KIT_DSP_BEGIN("setBypass", bypass);
    // Independent of the active flag, and unlike setActive() it leaves the reset serial alone.
    unit->bypass = bypass;
    return kitCall.Finish(kResultOK);
}

Result DSP::getBypass(bool* bypass) const
{
    KIT_DSP_BEGIN("getBypass");
    KIT_DSP_OUT(bypass);
    *bypass = unit->bypass;
    return kitCall.Finish(kResultOK);
}

// The callback is asked first and the value is stored only if it agrees, so a refusal leaves the
// old value readable. In a range of 0 to 1, a value of 1.5 reaches the callback and the store as
// 1.
Result DSP::setParameter(int index, float value) const
{
    DSPSetParameterCallback callback = nullptr;
    DSPState* state = nullptr;
    float clamped = value;
    KIT_CALL("DSP::setParameter", m_Id, index, value);
    {
        AutoLock lock(KitLock());
        UnitRecord* unit = ResolveUnit(m_Id);
        if (!unit || unit->releasing)
            return kitCall.Finish(kResultInvalidHandle);
        // Infinite values are refused and not clamped, and NaN has no place in a range at all.
        if (!unit->custom || index < 0 || static_cast<std::size_t>(index) >= unit->custom->values.size() ||
            !std::isfinite(value))
            return kitCall.Finish(kResultInvalidParam);
        const DSPParameterDescription& parameter = unit->custom->parameters[static_cast<std::size_t>(index)];
        clamped = std::clamp(value, parameter.minimum, parameter.maximum);
        callback = unit->custom->description.setParameter;
        state = &unit->custom->state;
    }
    // Without the lock: the callback may call the kit.
    const Result result = callback ? callback(state, index, clamped) : kResultOK;
    if (result != kResultOK)
        return kitCall.Finish(result);
    AutoLock lock(KitLock());
    // Resolved again because the unit may have been released while the lock was free. The value is
    // then dropped and the call still succeeds.
    if (UnitRecord* unit = ResolveUnit(m_Id))
        unit->custom->values[static_cast<std::size_t>(index)] = clamped;
    return kitCall.Finish(kResultOK);
}

// Starts from the value the kit has stored, which the callback may replace and describe in text.
// Without a callback the stored value is returned and the text is empty.
Result DSP::getParameter(int index, float* value, char* valueText, int valueTextLength) const
{
    DSPGetParameterCallback callback = nullptr;
    DSPState* state = nullptr;
    float got = 0.0f;
    KIT_CALL("DSP::getParameter", m_Id, index);
    {
        AutoLock lock(KitLock());
        UnitRecord* unit = ResolveUnit(m_Id);
        if (!unit || unit->releasing)
            return kitCall.Finish(kResultInvalidHandle);
        // The text length must leave room for the terminator; a length of 1 gives an empty string.
        if (!unit->custom || index < 0 || static_cast<std::size_t>(index) >= unit->custom->values.size() ||
            (valueText && valueTextLength < 1))
            return kitCall.Finish(kResultInvalidParam);
        got = unit->custom->values[static_cast<std::size_t>(index)];
        callback = unit->custom->description.getParameter;
        state = &unit->custom->state;
    }
    // The callback is not told the caller's length, so it writes to a buffer of the fixed size and
    // the text is cut to fit afterwards.
    char text[kDSPValueTextLength] = {};
    if (callback)
    {
        const Result result = callback(state, index, &got, text);
        if (result != kResultOK)
            return kitCall.Finish(result);
        text[kDSPValueTextLength - 1] = 0;
    }
    if (value)
        *value = got;
    if (valueText)
    {
        // With a length of 4, the text 12.5 comes out as its first three characters and a
        // terminator.
        std::strncpy(valueText, text, static_cast<std::size_t>(valueTextLength) - 1);
        valueText[valueTextLength - 1] = 0;
    }
    return kitCall.Finish(kResultOK);
}

Result DSP::getSystemObject(System* system) const
{
    KIT_DSP_BEGIN("getSystemObject");
    KIT_DSP_OUT(system);
    *system = System(unit->system->id);
    return kitCall.Finish(kResultOK);
}

Result DSP::setUserData(void* userData) const
{
    KIT_DSP_BEGIN("setUserData");
    // Replaces the pointer taken from the description at creation. The kit only stores it and does
    // not free it here.
    unit->userData = userData;
    return kitCall.Finish(kResultOK);
}

Result DSP::getUserData(void** userData) const
{
    KIT_DSP_BEGIN("getUserData");
    KIT_DSP_OUT(userData);
    *userData = unit->userData;
    return kitCall.Finish(kResultOK);
}

// ---------------------------------------------------------------------------
// [SECTION] Connection calls

#define KIT_CONNECTION_BEGIN(operation, ...)                                  \
    KIT_CALL("DSPConnection::" operation, m_Id __VA_OPT__(, ) __VA_ARGS__);   \
    AutoLock lock(KitLock());                                                 \
    ConnectionRecord* connection =                                            \
        static_cast<ConnectionRecord*>(ResolveObject(m_Id, ObjectKind::kConnection)); \
    if (!connection)                                                          \
    return kitCall.Finish(kResultInvalidHandle)

Result DSPConnection::getInput(DSP* input) const
{
    KIT_CONNECTION_BEGIN("getInput");
    KIT_DSP_OUT(input);
    *input = DSP(connection->input->id);
    return kitCall.Finish(kResultOK);
}

Result DSPConnection::getOutput(DSP* output) const
{
    KIT_CONNECTION_BEGIN("getOutput");
    KIT_DSP_OUT(output);
    *output = DSP(connection->output->id);
    return kitCall.Finish(kResultOK);
}

Result DSPConnection::setMix(float mix) const
{
    KIT_CONNECTION_BEGIN("setMix", mix);
    // Zero, negative values and values above 1 are all accepted; only NaN and infinities are
    // refused.
    if (!std::isfinite(mix))
        return kitCall.Finish(kResultInvalidParam);
    connection->mix = mix;
    return kitCall.Finish(kResultOK);
}

Result DSPConnection::getMix(float* mix) const
{
    KIT_CONNECTION_BEGIN("getMix");
    KIT_DSP_OUT(mix);
    *mix = connection->mix;
    return kitCall.Finish(kResultOK);
}

// ---------------------------------------------------------------------------
// [SECTION] The reverb unit's delay line

// A feedback comb per output channel: out[n] = in[n - D] + g x out[n - D],
// with D the line's length. The line holds in + g x out of D frames ago.
void RunReverbLine(ReverbLine& line, const float* in, float* out, unsigned frames)
{
    // The output is the delayed signal alone, without the direct input. With D = 1920, an input of
    // 1 at frame 0 comes out as 1 at frame 1920 and as 0.5 at frame 3840.
    float* delay = line.frames.As<float>();
    const int channels = line.channels;
    for (unsigned n = 0; n < frames; ++n)
    {
        // The position points at the oldest frame, which is read and then overwritten by the new
        // one.
        float* slot = delay + line.at * channels;
        const float* source = in + static_cast<std::size_t>(n) * channels;
        float* target = out + static_cast<std::size_t>(n) * channels;
        for (int c = 0; c < channels; ++c)
        {
            const float delayed = slot[c];
            target[c] = delayed;
            // The input is read after the output has been written, so in and out must not be the
            // same buffer.
            const float fed = source[c] + kReverbFeedback * delayed;
            // A fading tail would sink into denormals: cut it off first.
            slot[c] = std::fabs(fed) < 1e-20f ? 0.0f : fed;
        }
        // The position is kept in the line between calls, so a block may end anywhere in it and
        // the next goes on from there.
        if (++line.at == line.length)
            line.at = 0;
    }
}
} // namespace AudioKit
