// The mixer runtime and the mixer object.
//
// [SECTION] Kit failures and messages
// [SECTION] Resolving the constant
// [SECTION] Allocation
// [SECTION] Creation
// [SECTION] Update
// [SECTION] Groups, bypass, mute and solo
// [SECTION] Teardown
// [SECTION] The mixer object
#include "Runtime/Audio/mixer/audiomixerruntime.h"

#include "Runtime/Audio/AudioEffectDefinition.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/sound/SoundChecks.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Memory/Memory.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

namespace
{
// Turns a serialized mixer description into channel groups and DSPs and drives them on every
// update. AudioMixer owns the block: first use resolves and checks it once, builds an
// AudioMixerMemory from it, then applies mute and solo. Each update blends snapshot values,
// overlays exposed ones and pushes what changed to the kit. The runtime points into the constant,
// which must therefore outlive it, and shares atomic fader and send records with the audio
// callbacks. Teardown releases the kit objects before freeing the arrays those callbacks read.
const char* const kMixerRuntimeFile = "Runtime/Audio/mixer/audiomixerruntime";
// Serves as a marker in two arrays: in exposedValues it means that nothing was set, in
// previousValues that nothing was applied yet.
constexpr float kMinusInfinity = -std::numeric_limits<float>::infinity();
constexpr std::memory_order kMixerOrder = std::memory_order_relaxed;

// ---------------------------------------------------------------------------
// [SECTION] Kit failures and messages

// Kit failures inside the runtime go to the console; processing goes on.
AudioKit::Result MixerKitCall(AudioKit::Result result, int line)
{
    if (result != AudioKit::kResultOK)
        ConsolePrint("FMOD error in %s line %d: code=%s (%d)\n", kMixerRuntimeFile, line,
                     FMODErrorString(result), static_cast<int>(result));
    // The result is handed on so that a caller can still branch on it, as the output format query
    // does.
    return result;
}
// Being a macro, it records the line of the call site; the call itself is evaluated once, as a
// function argument.
#define MIXER_KIT(call) MixerKitCall((call), __LINE__)

// The separate declaration carries the format attribute, which lets the compiler check the
// arguments against the format text.
void MixerError(int line, const char* format, ...) __attribute__((format(printf, 2, 3)));
void MixerError(int line, const char* format, ...)
{
    char message[1024];
    va_list arguments;
    va_start(arguments, format);
    // vsnprintf cuts longer messages to 1023 characters and still terminates them.
    std::vsnprintf(message, sizeof(message), format, arguments);
    va_end(arguments);
    ReportLogMessage(message, 0, kMixerRuntimeFile, line, kLogModeError, 0);
}

// ---------------------------------------------------------------------------
// [SECTION] Resolving the constant

class ConstantResolver
{
public:
    // Borrows the block and writes addresses into it. Offsets are counted from the pointer field
    // itself, so the fields passed in must lie inside this block.
    ConstantResolver(void* block, std::size_t size)
        : m_Base(static_cast<std::uint8_t*>(block)), m_Size(size)
    {
    }

    // Checks that `count` records of `elementSize` bytes at the pointer lie
    // inside the block, suitably aligned, and caches their address.
    bool Resolve(AudioMixerRelativePointer& pointer, std::uint64_t count, std::size_t elementSize,
                 std::size_t alignment, const char* what)
    {
        // Cleared before anything else, so an empty or refused array never leaves the address that
        // was serialized in the block.
        pointer.cachedAddress = 0;
        if (count == 0)
            return true;
        std::uint64_t start = 0;
        if (!Start(pointer, start, what))
            return false;
        // Dividing the remaining bytes avoids an overflowing count times size. In a 100-byte block
        // with start 40 and 16-byte records, 60 / 16 allows 3. Start has already kept start within
        // the block, so the subtraction cannot wrap.
        if (count > (m_Size - start) / elementSize)
            return Fail("%s: %llu records at offset %llu leave the %zu-byte block", what,
                        static_cast<unsigned long long>(count), static_cast<unsigned long long>(start),
                        m_Size);
        // Only the offset is tested here; the alignment of the block itself is checked in
        // ResolveAudioMixerConstant.
        if (start % alignment != 0)
            return Fail("%s: offset %llu is not aligned", what, static_cast<unsigned long long>(start));
        // An absolute address is stored, so the block must not move or be reallocated once it has
        // been resolved.
        pointer.cachedAddress = reinterpret_cast<std::uintptr_t>(m_Base + start);
        return true;
    }

    // `count` zero-terminated names from the pointer, each ending inside the
    // block.
    bool ResolveNames(AudioMixerRelativePointer& pointer, std::uint64_t count, const char* what)
    {
        pointer.cachedAddress = 0;
        if (count == 0)
            return true;
        std::uint64_t at = 0;
        if (!Start(pointer, at, what))
            return false;
        pointer.cachedAddress = reinterpret_cast<std::uintptr_t>(m_Base + at);
        for (std::uint64_t name = 0; name < count; ++name)
        {
            // After a name that ends on the block's last byte, at equals the size; the test then
            // reports the next name as unended instead of searching past the block.
            const void* end = at < m_Size ? std::memchr(m_Base + at, 0, m_Size - at) : nullptr;
            if (end == nullptr)
                return Fail("%s: name %llu is not ended inside the block", what,
                            static_cast<unsigned long long>(name));
            // The next name starts right after the terminator; NthName and the group loop in
            // CreateAudioMixerMemory walk the names by the same rule.
            at = static_cast<std::uint64_t>(static_cast<const std::uint8_t*>(end) - m_Base) + 1;
        }
        return true;
    }

    bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        char detail[512];
        va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(detail, sizeof(detail), format, arguments);
        va_end(arguments);
        MixerError(__LINE__, "Audio mixer constant refused: %s", detail);
        // Returning false lets a check report and refuse in one return statement.
        return false;
    }

private:
    bool Start(const AudioMixerRelativePointer& pointer, std::uint64_t& start, const char* what)
    {
        // For a pointer field at byte 24 with offset 100 the data starts at byte 124. Negative
        // offsets are allowed down to the beginning of the block, and a start equal to the block
        // size passes here, leaving the record count to decide.
        const std::int64_t field = reinterpret_cast<const std::uint8_t*>(&pointer) - m_Base;
        const std::int64_t offset = pointer.offset;
        // Both sides are bounded by the block before they are added.
        if (offset < -field || offset > static_cast<std::int64_t>(m_Size) - field)
            return Fail("%s: offset %lld leaves the %zu-byte block", what, static_cast<long long>(offset),
                        m_Size);
        start = static_cast<std::uint64_t>(field + offset);
        return true;
    }

    std::uint8_t* m_Base;
    std::size_t m_Size;
};

// An absent reference is valid, so users of such an index have to test for kNone before indexing
// with it.
bool IsNoneOrBelow(std::uint32_t index, std::uint64_t limit)
{
    return index == AudioMixerEffectConstant::kNone || index < limit;
}
} // namespace

// Validates the block and fills in its cached addresses in place, so the memory must be writable.
// It stops at the first problem, logs it and returns false. Creation and update index groups,
// effects and values without further range checks and depend on the checks made here.
bool ResolveAudioMixerConstant(void* block, std::size_t sizeBytes)
{
    // The size has to cover the header before any of its fields may be read.
    if (block == nullptr || sizeBytes < sizeof(AudioMixerConstant) ||
        reinterpret_cast<std::uintptr_t>(block) % alignof(AudioMixerConstant) != 0)
    {
        MixerError(__LINE__, "Audio mixer constant refused: a block of %zu bytes holds no constant",
                   sizeBytes);
        return false;
    }
    ConstantResolver resolver(block, sizeBytes);
    AudioMixerConstant& constant = *static_cast<AudioMixerConstant*>(block);
    // Group 0 serves as the master, and snapshot 0 supplies both the value count and the starting
    // values, so neither list may be empty.
    if (constant.groupCount == 0 || constant.snapshotCount == 0)
        return resolver.Fail("a mixer needs a master group and a snapshot");
    if (!resolver.Resolve(constant.groups, constant.groupCount, sizeof(AudioMixerGroupConstant), 4, "groups") ||
        !resolver.Resolve(constant.groupGUIDs, constant.groupCount, sizeof(AudioMixerGUID), 4, "group GUIDs") ||
        !resolver.Resolve(constant.effects, constant.effectCount, sizeof(AudioMixerEffectConstant), 8, "effects") ||
        !resolver.Resolve(constant.snapshots, constant.snapshotCount, sizeof(AudioMixerSnapshotConstant), 8,
                          "snapshots") ||
        !resolver.Resolve(constant.exposedValueIndices, constant.exposedValueCount, 4, 4, "exposed values") ||
        !resolver.ResolveNames(constant.groupNames, constant.groupCount, "group names"))
        return false;

    auto* snapshots = const_cast<AudioMixerSnapshotConstant*>(
        ResolvedAt<AudioMixerSnapshotConstant>(constant.snapshots));
    // Snapshot 0 sets the count for all. The runtime's value arrays have one shared size, and an
    // index checked once must hold in whichever snapshot is the target.
    const std::uint64_t valueCount = snapshots[0].valueCount;
    for (std::uint32_t s = 0; s < constant.snapshotCount; ++s)
    {
        AudioMixerSnapshotConstant& snapshot = snapshots[s];
        if (snapshot.valueCount != valueCount)
            return resolver.Fail("snapshot %u has %u values, snapshot 0 has %llu", s, snapshot.valueCount,
                                 static_cast<unsigned long long>(valueCount));
        if (!resolver.Resolve(snapshot.values, snapshot.valueCount, 4, 4, "snapshot values") ||
            !resolver.Resolve(snapshot.overrideInterpolations, snapshot.overrideCount, 4, 4,
                              "snapshot override types") ||
            !resolver.Resolve(snapshot.overrideIndices, snapshot.overrideCount, 4, 4, "snapshot overrides"))
            return false;
        // Overrides index the value arrays directly during an update, so each index is compared
        // with the common value count.
        const std::uint32_t* indices = ResolvedAt<std::uint32_t>(snapshot.overrideIndices);
        for (std::uint32_t o = 0; o < snapshot.overrideCount; ++o)
            if (indices[o] >= valueCount)
                return resolver.Fail("snapshot %u override %u names value %u of %llu", s, o, indices[o],
                                     static_cast<unsigned long long>(valueCount));
    }

    const AudioMixerGroupConstant* groups = ResolvedAt<AudioMixerGroupConstant>(constant.groups);
    for (std::uint32_t g = 0; g < constant.groupCount; ++g)
    {
        if (groups[g].volumeIndex >= valueCount || groups[g].pitchIndex >= valueCount)
            return resolver.Fail("group %u names a value beyond %llu", g,
                                 static_cast<unsigned long long>(valueCount));
        // Both tests must agree: group 0 needs parent -1, and another group must not have it.
        if ((g == 0) != (groups[g].parentIndex == -1))
            return resolver.Fail("group %u has parent %d; only group 0 has none", g, groups[g].parentIndex);
        // Every chain of parents must reach group 0.
        std::int32_t ancestor = groups[g].parentIndex;
        // The step limit ends cycles. With 3 groups where 1 and 2 name each other, the walk from
        // group 1 stops after 3 steps on a nonzero ancestor and is refused. A parent out of range
        // ends the loop the same way, before it is used as an index.
        std::uint32_t steps = 0;
        while (ancestor > 0 && static_cast<std::uint32_t>(ancestor) < constant.groupCount &&
               steps++ < constant.groupCount)
            ancestor = groups[ancestor].parentIndex;
        if (g != 0 && ancestor != 0)
            return resolver.Fail("group %u does not lead to the master group", g);
    }

    auto* effects = const_cast<AudioMixerEffectConstant*>(ResolvedAt<AudioMixerEffectConstant>(constant.effects));
    // Effect names carry no count of their own; the highest plug-in type decides. Types 1000 and
    // 1003 need 4 names, as type minus 1000 is the name's index. The names can therefore be
    // resolved only after this loop.
    std::uint64_t effectNamesNeeded = 0;
    for (std::uint32_t e = 0; e < constant.effectCount; ++e)
    {
        AudioMixerEffectConstant& effect = effects[e];
        if (effect.groupIndex >= constant.groupCount || !IsNoneOrBelow(effect.sendTargetIndex, constant.effectCount) ||
            !IsNoneOrBelow(effect.levelIndex, valueCount) ||
            !IsNoneOrBelow(effect.linkedEffectIndex, constant.effectCount))
            return resolver.Fail("effect %u names a group, effect or value out of range", e);
        if (!resolver.Resolve(effect.parameterIndices, effect.parameterCount, 4, 4, "effect parameters"))
            return false;
        // Parameter lists hold value indices, not values; an update uses them to look up both the
        // change mark and the current value.
        const std::uint32_t* parameters = ResolvedAt<std::uint32_t>(effect.parameterIndices);
        for (std::uint32_t p = 0; p < effect.parameterCount; ++p)
            if (parameters[p] >= valueCount)
                return resolver.Fail("effect %u parameter %u names value %u of %llu", e, p, parameters[p],
                                     static_cast<unsigned long long>(valueCount));
        if (effect.type >= 1000)
        {
            const std::uint64_t needed = static_cast<std::uint64_t>(effect.type - 1000) + 1;
            effectNamesNeeded = needed > effectNamesNeeded ? needed : effectNamesNeeded;
        }
    }
    if (!resolver.ResolveNames(constant.effectNames, effectNamesNeeded, "effect names"))
        return false;
    // A side-chain target takes one buffer at most, so more buffers than effects cannot be used;
    // the limit also bounds the size of the pool.
    if (constant.sidechainBufferCount > constant.effectCount)
        return resolver.Fail("%u side-chain buffers for %u effects", constant.sidechainBufferCount,
                             constant.effectCount);
    // Exposed entries are written into the current values through these indices.
    const std::uint32_t* exposed = ResolvedAt<std::uint32_t>(constant.exposedValueIndices);
    for (std::uint32_t x = 0; x < constant.exposedValueCount; ++x)
        if (exposed[x] >= valueCount)
            return resolver.Fail("exposed value %u names value %u of %llu", x, exposed[x],
                                 static_cast<unsigned long long>(valueCount));
    return true;
}

// ---------------------------------------------------------------------------
// [SECTION] Allocation

namespace
{
class HeapMixerAllocator final : public AudioMixerAllocator
{
public:
    void* Allocate(std::size_t sizeBytes, std::size_t alignment) override
    {
        // Alignment is raised to at least 16 bytes, and a failed request returns null, which the
        // callers test for. The memory label has to match the one in Free.
        return MemoryAllocateWithOptions(sizeBytes, alignment < 16 ? 16 : alignment, kMemAudio,
                                         kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    }
    void Free(void* memory) override { MemoryFree(memory, kMemAudio); }
};

// Value-initialised arrays; every type here is trivially destructible.
template <class T> bool AllocateMixerArray(AudioMixerAllocator& allocator, std::uint64_t count, T*& array)
{
    // Nulling first means that an empty or failed array can still be passed to FreeMixerArray.
    array = nullptr;
    if (count == 0)
        return true;
    void* memory = allocator.Allocate(sizeof(T) * count, alignof(T));
    if (memory == nullptr)
        return false;
    // The allocator returns raw memory, so each element is constructed in place; this is what
    // gives atomics and kit handles their initial values.
    array = static_cast<T*>(memory);
    for (std::uint64_t i = 0; i < count; ++i)
        new (array + i) T();
    return true;
}

// Null arrays are skipped here, so an allocator's Free is not asked to handle them.
void FreeMixerArray(AudioMixerAllocator& allocator, void* array)
{
    if (array != nullptr)
        allocator.Free(array);
}

// Walks packed zero-terminated names, so the index must be below the number that ResolveNames
// checked. In the sequence A, BC, D, index 2 skips 2 and then 3 bytes and lands on D at byte 5.
const char* NthName(const char* names, std::uint64_t index)
{
    for (std::uint64_t i = 0; i < index; ++i)
        names += std::strlen(names) + 1;
    return names;
}

// Slots of AudioMixerMemory::builtinHandles. A slot is null when its allocation failed, so each
// use tests it first.
enum BuiltinHandle
{
    kHandleDuck,
    kHandleReceive,
    kHandleSend,
    kHandleEmbeddedFader,
    kHandleVUFader,
    kBuiltinHandleCount
};
} // namespace

AudioMixerAllocator& GetDefaultAudioMixerAllocator()
{
    // One instance is shared by all callers; it keeps no state of its own, as the work goes to the
    // memory functions.
    static HeapMixerAllocator s_Allocator;
    return s_Allocator;
}

// ---------------------------------------------------------------------------
// [SECTION] Creation

namespace
{
// This accessor and the two after it read cached addresses, so they may be used only after
// ResolveAudioMixerConstant has succeeded.
const AudioMixerGroupConstant* GroupsOf(const AudioMixerConstant& constant)
{
    return ResolvedAt<AudioMixerGroupConstant>(constant.groups);
}
const AudioMixerEffectConstant* EffectsOf(const AudioMixerConstant& constant)
{
    return ResolvedAt<AudioMixerEffectConstant>(constant.effects);
}
const AudioMixerSnapshotConstant* SnapshotsOf(const AudioMixerConstant& constant)
{
    return ResolvedAt<AudioMixerSnapshotConstant>(constant.snapshots);
}

// Types from 1000 up name a plug-in by index. Type 0 takes the plug-in path too, but
// FindPluginHandle finds no name for it. The types between are passed to the kit as DSP type
// numbers.
bool IsPluginType(std::int32_t type)
{
    return type == 0 || type >= 1000;
}

// The registered plug-in definition a plug-in effect names, or null.
AudioEffectDefinitionHandle* FindPluginHandle(const AudioMixerConstant& constant, std::int32_t type,
                                              const char*& name)
{
    // Set on every path, so the caller can print the name even when no definition is found.
    name = "";
    if (type < 1000)
        return nullptr;
    name = NthName(ResolvedAt<char>(constant.effectNames), static_cast<std::uint64_t>(type - 1000));
    int count = 0;
    AudioEffectDefinitionHandle** handles = GetAudioEffectDefinitions(count);
    for (int i = 0; i < count; ++i)
    {
        const AudioEffectDefinition* definition = handles[i]->GetDefinition();
        // The comparison is limited to the size of the definition's name field. The first match
        // wins, and its handle stays with the registry: FreeMixerArrays does not delete it.
        if (definition != nullptr && std::strncmp(definition->name, name, sizeof(definition->name)) == 0)
            return handles[i];
    }
    return nullptr;
}

bool AllocateMixerArrays(const AudioMixerConstant& constant, AudioMixerMemory& memory,
                         AudioMixerAllocator& allocator, std::uint64_t valueCount)
{
    const std::uint32_t groups = constant.groupCount;
    // The chain stops at the first failure; CreateAudioMixerMemory then passes the partly filled
    // record to FreeMixerArrays. Arrays per group, per effect, per value and per exposed value
    // each have their own length.
    return AllocateMixerArray(allocator, groups, memory.groupChannelGroups) &&
           AllocateMixerArray(allocator, groups, memory.groupFaders) &&
           AllocateMixerArray(allocator, groups, memory.embeddedFaderRecords) &&
           AllocateMixerArray(allocator, groups, memory.groupFaderRecords) &&
           AllocateMixerArray(allocator, constant.effectCount, memory.effects) &&
           AllocateMixerArray(allocator, valueCount, memory.sourceValues) &&
           AllocateMixerArray(allocator, valueCount, memory.currentValues) &&
           AllocateMixerArray(allocator, valueCount, memory.previousValues) &&
           AllocateMixerArray(allocator, valueCount, memory.changed) &&
           AllocateMixerArray(allocator, valueCount, memory.blendTargetValues) &&
           AllocateMixerArray(allocator, constant.exposedValueCount, memory.exposedValues) &&
           AllocateMixerArray(allocator, groups, memory.groupSilenced);
}

void FreeMixerArrays(AudioMixerMemory& memory, AudioMixerAllocator& allocator)
{
    // The pool is listed once; the m_SidechainBuffer pointers in the effect records are slices of
    // it and must not be freed themselves.
    void* arrays[] = {memory.groupChannelGroups, memory.groupFaders,     memory.embeddedFaderRecords,
                      memory.groupFaderRecords,  memory.effects,         memory.sourceValues,
                      memory.currentValues,      memory.previousValues,  memory.changed,
                      memory.blendTargetValues,  memory.exposedValues,   memory.groupSilenced,
                      memory.sidechainPool};
    for (void* array : arrays)
        FreeMixerArray(allocator, array);
    for (AudioEffectDefinitionHandle*& handle : memory.builtinHandles)
    {
        delete handle;
        handle = nullptr;
    }
    // The record was built by placement new in the allocator's memory, so its destructor is called
    // by hand before the block goes back. The reference is dead afterwards.
    memory.~AudioMixerMemory();
    allocator.Free(&memory);
}

// Makes one effect's unit through the effect adapter (step 8); a null DSP
// when it cannot be made, with the messages the type calls for.
AudioKit::DSP InstantiateMixerEffect(const AudioMixerConstant& constant, AudioMixerMemory& memory,
                                     AudioKit::System system, std::uint32_t index,
                                     AudioEffectDefinitionHandle* pluginHandle, const char* pluginName)
{
    // Chooses a unit by type: negative numbers are the mixer's own effects, 0 and 1000 upwards are
    // plug-ins, and other positive numbers go to the kit. The record's side-chain buffer must
    // already be assigned, because it is passed on at creation.
    const AudioMixerEffectConstant& effect = EffectsOf(constant)[index];
    AudioMixerEffectMemory& record = memory.effects[index];
    AudioEffectDefinitionHandle** handles = memory.builtinHandles;
    AudioKit::DSP dsp;
    int kitType = 1;
    bool silentFailure = false;
    switch (effect.type)
    {
    case -5:
        // No effect data is passed in, because the duck effect allocates its own state in
        // DuckVolumeCreate.
        if (handles[kHandleDuck] != nullptr)
            dsp = CreateEffectDSP(*handles[kHandleDuck], system, nullptr, record.m_SidechainBuffer, nullptr);
        break;
    case -4:
        if (handles[kHandleReceive] != nullptr)
            dsp = CreateEffectDSP(*handles[kHandleReceive], system, nullptr, record.m_SidechainBuffer, nullptr);
        break;
    case -3:
    {
        const std::uint32_t target = effect.sendTargetIndex;
        // A Send whose target has no buffer is left out without a message; once creation is tried,
        // a failure is reported.
        silentFailure = true;
        if (target != AudioMixerEffectConstant::kNone && memory.effects[target].m_SidechainBuffer != nullptr &&
            handles[kHandleSend] != nullptr)
        {
            // The Send writes into the very slice its target reads. That is why step 7 assigns all
            // buffers before an effect is made: a target may come later in the list than its Send.
            record.m_SidechainBuffer = memory.effects[target].m_SidechainBuffer;
            dsp = CreateEffectDSP(*handles[kHandleSend], system, &record.levels, record.m_SidechainBuffer,
                                  nullptr);
            silentFailure = false;
        }
        break;
    }
    case -2:
    {
        // The embedded fader takes over the group's gain. Setting the flag here and clearing it on
        // the group's own record keeps the gain from being applied twice, makes step 9 leave the
        // group fader out, and tells UpdateAudioMixer which record to write.
        FaderRecord& embedded = memory.embeddedFaderRecords[effect.groupIndex];
        InitFaderRecord(embedded, memory.outputSampleRate);
        embedded.flags.fetch_or(FaderRecord::kFlagApplyGain, kMixerOrder);
        memory.groupFaderRecords[effect.groupIndex].flags.fetch_and(~FaderRecord::kFlagApplyGain, kMixerOrder);
        if (handles[kHandleEmbeddedFader] != nullptr)
            dsp = CreateEffectDSP(*handles[kHandleEmbeddedFader], system, &embedded, nullptr, nullptr);
        break;
    }
    default:
        if (IsPluginType(effect.type))
        {
            kitType = 0;
            if (pluginHandle != nullptr)
                dsp = CreateEffectDSP(*pluginHandle, system, nullptr, record.m_SidechainBuffer, nullptr);
            if (!dsp)
            {
                MixerError(__LINE__,
                           "Audio effect %s could not be found. Check that the project contains the "
                           "correct native audio plugin libraries and that the importer settings are "
                           "set up correctly.",
                           pluginName);
                // An unregistered plug-in has been reported by name already, so the general
                // message below is kept for plug-ins that were found but could not be made.
                silentFailure = pluginHandle == nullptr;
            }
        }
        else
        {
            // Negative types without a case of their own fall back to kit type 1.
            kitType = effect.type > 0 ? effect.type : 1;
            AudioEffectDefinitionHandle kitHandle(static_cast<AudioKit::DSPType>(kitType));
            dsp = CreateEffectDSP(kitHandle, system, nullptr, nullptr, nullptr);
            if (!dsp)
                MixerError(__LINE__, "Could not initialise internal audio effect");
        }
        break;
    }
    if (!dsp && !silentFailure)
        MixerError(__LINE__,
                   "AudioMixer: Instantiation of DSP effect of type %d failed. The target platform does "
                   "not seem to support it.\n",
                   kitType);
    return dsp;
}
} // namespace

// Builds the whole runtime in numbered steps whose order matters: buffers before effects, effects
// before faders, and the chains before the dry connections. Returns null only when memory for the
// record or its arrays runs out; kit failures are logged and the mixer is built as far as it goes.
// The result keeps a pointer to the constant and must be destroyed with the same allocator.
AudioMixerMemory* CreateAudioMixerMemory(const AudioMixerConstant& constant, AudioKit::System system,
                                         AudioMixerAllocator& allocator, int initialSnapshot,
                                         bool enableSuspend)
{
    const AudioMixerSnapshotConstant* snapshots = SnapshotsOf(constant);
    const AudioMixerGroupConstant* groups = GroupsOf(constant);
    const AudioMixerEffectConstant* effects = EffectsOf(constant);
    const std::uint64_t valueCount = snapshots[0].valueCount;

    // 1, 2: the target snapshot, the runtime and its arrays.
    void* block = allocator.Allocate(sizeof(AudioMixerMemory), alignof(AudioMixerMemory));
    if (block == nullptr)
    {
        MixerError(__LINE__, "Audio mixer: out of memory for the runtime");
        return nullptr;
    }
    AudioMixerMemory& memory = *new (block) AudioMixerMemory();
    memory.constant = &constant;
    // An index outside the list is clamped to the nearest snapshot: with 3 snapshots, -1 becomes 0
    // and 7 becomes 2.
    memory.targetSnapshot = initialSnapshot < 0 ? 0
                            : initialSnapshot >= static_cast<int>(constant.snapshotCount)
                                ? static_cast<int>(constant.snapshotCount) - 1
                                : initialSnapshot;
    if (!AllocateMixerArrays(constant, memory, allocator, valueCount))
    {
        MixerError(__LINE__, "Audio mixer: out of memory for the runtime");
        FreeMixerArrays(memory, allocator);
        return nullptr;
    }
    // The nothrow form leaves a null slot when memory is short; the effects that depend on it are
    // then not made, and the rest of the mixer still is.
    memory.builtinHandles[kHandleDuck] = new (std::nothrow) AudioEffectDefinitionHandle(&GetDuckVolumeDefinition(), false);
    memory.builtinHandles[kHandleReceive] = new (std::nothrow) AudioEffectDefinitionHandle(&GetReceiveDefinition(), false);
    memory.builtinHandles[kHandleSend] = new (std::nothrow) AudioEffectDefinitionHandle(&GetSendDefinition(), false);
    memory.builtinHandles[kHandleEmbeddedFader] =
        new (std::nothrow) AudioEffectDefinitionHandle(&GetEmbeddedFaderDefinition(), false);
    memory.builtinHandles[kHandleVUFader] = new (std::nothrow) AudioEffectDefinitionHandle(&GetVUFaderDefinition(), false);

    // 3: the muted group that silenced groups route into.
    MIXER_KIT(system.createChannelGroup("MuteGroup", &memory.muteGroup));
    MIXER_KIT(memory.muteGroup.setMute(true));

    // 4: the output format.
    int rate = 0;
    int channels = 0;
    if (MIXER_KIT(system.getSoftwareFormat(&rate, nullptr, &channels, nullptr, nullptr, nullptr)) !=
        AudioKit::kResultOK)
    {
        // Values from a failed query are discarded, so that the fallbacks of 48000 Hz and 8
        // channels below take effect.
        rate = 0;
        channels = 0;
    }
    memory.outputSampleRate = rate > 0 ? rate : 48000;
    memory.outputChannels = channels > 0 ? channels : 8;
    // Stays 0 if the query fails. The slices are then empty, no pool is allocated, and the
    // side-chain loop does not run.
    unsigned bufferLength = 0;
    MIXER_KIT(system.getDSPBufferSize(&bufferLength, nullptr));
    memory.dspBufferLength = bufferLength;

    // 5, 6: a channel group per group, under its parent.
    const char* name = ResolvedAt<char>(constant.groupNames);
    for (std::uint32_t g = 0; g < constant.groupCount; ++g)
    {
        // Each group fader applies the gain at first; an embedded fader made in step 8 takes the
        // flag away again.
        memory.groupFaderRecords[g].flags.fetch_or(FaderRecord::kFlagApplyGain, kMixerOrder);
        MIXER_KIT(system.createChannelGroup(name, &memory.groupChannelGroups[g]));
        // The names are walked in step with the groups, one name for each.
        name += std::strlen(name) + 1;
    }
    for (std::uint32_t g = 0; g < constant.groupCount; ++g)
    {
        // Linking needs a second loop because a parent may have a higher index than its child. The
        // master starts under the muted group, so the mixer stays inaudible until
        // AttachMixerToParentGroup moves it.
        const AudioKit::ChannelGroup parent =
            g == 0 ? memory.muteGroup : memory.groupChannelGroups[groups[g].parentIndex];
        MIXER_KIT(parent.addGroup(memory.groupChannelGroups[g]));
    }

    // 7: the side-chain pool, a slice per side-chain target in effect order.
    std::vector<AudioEffectDefinitionHandle*> pluginHandles(constant.effectCount, nullptr);
    std::vector<const char*> pluginNames(constant.effectCount, "");
    for (std::uint32_t e = 0; e < constant.effectCount; ++e)
        pluginHandles[e] = FindPluginHandle(constant, effects[e].type, pluginNames[e]);
    // One slice holds an interleaved block: 1024 frames at 8 channels are 8192 floats, and 3
    // buffers make a pool of 24576. The cast makes the product 64 bits wide.
    const std::uint64_t slice = static_cast<std::uint64_t>(bufferLength) * memory.outputChannels;
    // Running out here is not fatal: without a pool the targets get no buffer, and the Sends aimed
    // at them are left out.
    if (!AllocateMixerArray(allocator, slice * constant.sidechainBufferCount, memory.sidechainPool))
        MixerError(__LINE__, "Audio mixer: out of memory for the side-chain buffers");
    std::uint32_t nextSlice = 0;
    for (std::uint32_t e = 0; e < constant.effectCount && memory.sidechainPool != nullptr; ++e)
    {
        const std::int32_t type = effects[e].type;
        const AudioEffectDefinition* plugin = pluginHandles[e] != nullptr ? pluginHandles[e]->GetDefinition() : nullptr;
        // The built-in targets are recognised by type, plug-ins by the flag in their definition.
        // The constant's buffer count has to cover both kinds.
        const bool target = type == -5 || type == -4 ||
                            (IsPluginType(type) && plugin != nullptr &&
                             (plugin->flags & AudioEffectDefinition::kFlagIsSideChainTarget));
        if (!target)
            continue;
        if (nextSlice >= constant.sidechainBufferCount)
        {
            MixerError(__LINE__, "Audio mixer: effect %u finds no side-chain buffer left", e);
            continue;
        }
        // The index counts slices and moves on only when one is handed out.
        memory.effects[e].m_SidechainBuffer = memory.sidechainPool + slice * nextSlice++;
    }

    // 8: the effects, bypassed, in their groups' chains.
    for (std::uint32_t e = 0; e < constant.effectCount; ++e)
    {
        const AudioKit::DSP dsp =
            InstantiateMixerEffect(constant, memory, system, e, pluginHandles[e], pluginNames[e]);
        memory.effects[e].dsp = dsp;
        if (!dsp)
            continue;
        // Units stay bypassed until steps 12 and 13, when connections, levels and starting values
        // are in place.
        MIXER_KIT(dsp.setBypass(true));
        MIXER_KIT(memory.groupChannelGroups[effects[e].groupIndex].addDSP(dsp, nullptr));
    }

    // 9: a VUFader closes every group that has no embedded one.
    for (std::uint32_t g = 0; g < constant.groupCount; ++g)
    {
        FaderRecord& record = memory.groupFaderRecords[g];
        const std::uint32_t flags = record.flags.load(kMixerOrder);
        // After step 8 the gain flag is still set just for groups whose embedded fader did not
        // take it, so this test cannot run any earlier.
        if ((flags & (FaderRecord::kFlagApplyGain | FaderRecord::kFlagMetering)) == 0 ||
            memory.builtinHandles[kHandleVUFader] == nullptr)
            continue;
        // The DSP works directly on this record in the runtime's array, the same one an update
        // writes the target gain to. The DSP must be released before the array is freed.
        memory.groupFaders[g] = CreateEffectDSP(*memory.builtinHandles[kHandleVUFader], system, &record, nullptr, nullptr);
        if (!memory.groupFaders[g])
            continue;
        MIXER_KIT(memory.groupFaders[g].setBypass(true));
        MIXER_KIT(memory.groupChannelGroups[g].addDSP(memory.groupFaders[g], nullptr));
    }

    // 10: levels, and wet and dry connections for effects with a level.
    for (std::uint32_t e = 0; e < constant.effectCount; ++e)
    {
        AudioMixerEffectMemory& record = memory.effects[e];
        // An effect that could not be made gets level 0. For the others 1 stands until an update
        // writes a level; effects without a level index keep it.
        record.levels.level.store(record.dsp ? 1.0f : 0.0f, kMixerOrder);
        // Types below -2 get no connection pair: a Send applies its level itself inside
        // SendProcess.
        if (effects[e].type < -2 || !record.dsp || effects[e].levelIndex == AudioMixerEffectConstant::kNone)
            continue;
        AudioKit::DSP input;
        AudioKit::DSP output;
        if (MIXER_KIT(record.dsp.getInput(0, &input, nullptr)) != AudioKit::kResultOK ||
            MIXER_KIT(record.dsp.getOutput(0, &output, &record.wetConnection)) != AudioKit::kResultOK)
            continue;
        // Joins the unit's input straight to its output, in parallel with the unit. An update then
        // mixes the two paths: level 0.25 sets wet to 0.25 and dry to 0.75. The neighbours are
        // known only once the chains are complete.
        MIXER_KIT(output.addInput(input, &record.dryConnection));
    }

    // 11: values from snapshot 0; nothing seen yet.
    memory.valueCount = valueCount;
    const float* firstValues = ResolvedAt<float>(snapshots[0].values);
    for (std::uint64_t v = 0; v < valueCount; ++v)
    {
        memory.sourceValues[v] = firstValues[v];
        // Negative infinity differs from any finite value, so the first update marks those values
        // as changed and sends them all to the kit.
        memory.previousValues[v] = kMinusInfinity;
    }
    for (std::uint32_t x = 0; x < constant.exposedValueCount; ++x)
        memory.exposedValues[x] = kMinusInfinity;
    // Full progress with no transition time makes the first update land on the target snapshot at
    // once, although the source values come from snapshot 0.
    memory.transitionProgress = 1.0f;
    memory.transitionTime = 0.0f;
    memory.blendMode = false;

    // 12, 13, 14.
    for (std::uint32_t e = 0; e < constant.effectCount; ++e)
        if (memory.effects[e].dsp)
            MIXER_KIT(memory.effects[e].dsp.setBypass(false));
    for (std::uint32_t g = 0; g < constant.groupCount; ++g)
        if (memory.groupFaders[g])
            MIXER_KIT(memory.groupFaders[g].setBypass(false));
    // Silence is measured only on the master's group fader, the record the suspend test in
    // UpdateAudioMixer reads.
    if (enableSuspend)
        memory.groupFaderRecords[0].flags.fetch_or(FaderRecord::kFlagSilenceDetection, kMixerOrder);
    // No time passes, but every starting value is applied. The huge threshold is above the
    // master's initial level, so with silence detection on and nothing playing the mixer starts
    // out suspended.
    UpdateAudioMixer(constant, memory, system, 0.0f, 10000.0f);
    return &memory;
}

// ---------------------------------------------------------------------------
// [SECTION] Update

float InterpolateMixerValue(std::uint32_t type, float from, float to, float progress)
{
    // The known curves all reach the target at progress 1. At 0.25 type 0 has covered 0.25 of the
    // way, type 1 about 0.156, type 2 0.0625 and type 3 0.5. Type 4 jumps once progress leaves
    // zero, type 5 waits for the end.
    switch (type)
    {
    case 0:
        return from + progress * (to - from);
    case 1:
    {
        const float c = progress < 0.0f ? 0.0f : progress > 1.0f ? 1.0f : progress;
        return from + (3.0f * c * c - 2.0f * c * c * c) * (to - from);
    }
    case 2:
        return from + progress * progress * (to - from);
    case 3:
        return from + std::sqrt(progress) * (to - from);
    case 4:
        return progress <= 1e-9f ? from : to;
    case 5:
        return progress >= 1.0f ? to : from;
    default:
        // An unknown type yields 0, not one of the two end values.
        return 0.0f;
    }
}

namespace
{
// Decides from the level, the group's switch and the effect's own switch. Effects of type 0 and
// above follow all three; among the negative types only a Send is bypassed, and only at level 0.
// The exact comparison works because MixerDecibelsToGain returns a true 0 at -80 dB and below.
void ApplyEffectBypass(const AudioMixerConstant& constant, AudioMixerMemory& memory, std::uint32_t index)
{
    const AudioMixerEffectConstant& effect = EffectsOf(constant)[index];
    const AudioMixerEffectMemory& record = memory.effects[index];
    if (!record.dsp)
        return;
    const bool levelZero = record.levels.level.load(kMixerOrder) == 0.0f;
    const bool wanted = (levelZero || GroupsOf(constant)[effect.groupIndex].bypassEffects != 0 || effect.bypass != 0) &&
                        (effect.type >= 0 || (levelZero && effect.type == -3));
    bool current = false;
    // The kit is asked first, so setBypass is called only on an actual change.
    if (MIXER_KIT(record.dsp.getBypass(&current)) == AudioKit::kResultOK && current != wanted)
        MIXER_KIT(record.dsp.setBypass(wanted));
}
} // namespace

// Runs one control step: blend, overlay, compare, apply, remember, then decide on suspending. The
// memory must come from this same constant, as its arrays are indexed by the constant's counts.
// Values reach the kit only when they differ from the last update, so a quiet mixer costs few kit
// calls.
void UpdateAudioMixer(const AudioMixerConstant& constant, AudioMixerMemory& memory, AudioKit::System,
                      float elapsedSeconds, float suspendThreshold)
{
    // 1: progress.
    if (memory.transitionTime <= 0.0f)
        memory.transitionProgress = 1.0f;
    else
        memory.transitionProgress += elapsedSeconds / memory.transitionTime;
    if (memory.transitionProgress > 1.0f)
        memory.transitionProgress = 1.0f;
    // With a transition time of 2 s, an update of 0.02 s adds 0.01. A time of 0 or less finishes
    // at once and keeps the division from being reached.
    const float progress = memory.transitionProgress;

    // 2: current values.
    const std::uint64_t valueCount = memory.valueCount;
    if (memory.blendMode)
    {
        // Blend mode always interpolates linearly towards its own targets; snapshot curves and
        // overrides play no part.
        for (std::uint64_t v = 0; v < valueCount; ++v)
            memory.currentValues[v] =
                memory.sourceValues[v] + progress * (memory.blendTargetValues[v] - memory.sourceValues[v]);
    }
    else
    {
        const AudioMixerSnapshotConstant& snapshot = SnapshotsOf(constant)[memory.targetSnapshot];
        const float* targets = ResolvedAt<float>(snapshot.values);
        for (std::uint64_t v = 0; v < valueCount; ++v)
        {
            const float from = memory.sourceValues[v];
            // Equal ends take the target as it is, which avoids rounding that would mark an
            // unchanged value as changed.
            memory.currentValues[v] = from == targets[v]
                                          ? targets[v]
                                          : InterpolateMixerValue(snapshot.defaultInterpolation, from, targets[v], progress);
        }
        const std::uint32_t* types = ResolvedAt<std::uint32_t>(snapshot.overrideInterpolations);
        const std::uint32_t* indices = ResolvedAt<std::uint32_t>(snapshot.overrideIndices);
        for (std::uint32_t o = 0; o < snapshot.overrideCount; ++o)
        {
            const std::uint32_t v = indices[o];
            const float from = memory.sourceValues[v];
            // Overrides start again from the source value and replace the result of the default
            // curve; starting from the current value would apply two curves.
            memory.currentValues[v] =
                from == targets[v] ? targets[v] : InterpolateMixerValue(types[o], from, targets[v], progress);
        }
    }

    // 3, 4: exposed values, then what changed.
    const std::uint32_t* exposed = ResolvedAt<std::uint32_t>(constant.exposedValueIndices);
    for (std::uint32_t x = 0; x < constant.exposedValueCount; ++x)
        if (memory.exposedValues[x] != kMinusInfinity)
            memory.currentValues[exposed[x]] = memory.exposedValues[x];
    // An exact comparison is intended: the smallest step of a transition still has to be passed
    // on.
    for (std::uint64_t v = 0; v < valueCount; ++v)
        memory.changed[v] = memory.currentValues[v] != memory.previousValues[v] ? 1 : 0;

    // 5: groups.
    const AudioMixerGroupConstant* groups = GroupsOf(constant);
    for (std::uint32_t g = 0; g < constant.groupCount; ++g)
    {
        const AudioKit::ChannelGroup group = memory.groupChannelGroups[g];
        if (memory.changed[groups[g].volumeIndex])
        {
            const float gain = MixerDecibelsToGain(memory.currentValues[groups[g].volumeIndex]);
            FaderRecord& embedded = memory.embeddedFaderRecords[g];
            // Picks whichever of the group's two records applies the gain, as settled when the
            // effects were made.
            FaderRecord& record =
                (embedded.flags.load(kMixerOrder) & FaderRecord::kFlagApplyGain) ? embedded : memory.groupFaderRecords[g];
            if (record.flags.load(kMixerOrder) & FaderRecord::kFlagApplyGain)
                record.targetGain.store(gain, kMixerOrder);
            MIXER_KIT(group.setMixerVolume(gain));
        }
        if (memory.changed[groups[g].pitchIndex])
            MIXER_KIT(group.setPitch(memory.currentValues[groups[g].pitchIndex]));
    }

    // 6: effect levels and parameters.
    const AudioMixerEffectConstant* effects = EffectsOf(constant);
    for (std::uint32_t e = 0; e < constant.effectCount; ++e)
    {
        const AudioMixerEffectConstant& effect = effects[e];
        AudioMixerEffectMemory& record = memory.effects[e];
        if (!record.dsp)
            continue;
        if (effect.levelIndex != AudioMixerEffectConstant::kNone && memory.changed[effect.levelIndex])
        {
            const float level = MixerDecibelsToGain(memory.currentValues[effect.levelIndex]);
            record.levels.level.store(level, kMixerOrder);
            if (record.wetConnection)
                MIXER_KIT(record.wetConnection.setMix(level));
            if (record.dryConnection)
            {
                // The linked effect's level is already linear: it is taken as it is.
                float dryFactor = 1.0f;
                if (effect.linkedEffectIndex != AudioMixerEffectConstant::kNone &&
                    memory.effects[effect.linkedEffectIndex].dryConnection)
                    dryFactor = memory.effects[effect.linkedEffectIndex].levels.level.load(kMixerOrder);
                // At level 0.25 with a linked level of 0.5 the dry mix is 0.75 * 0.5 = 0.375.
                // Without a linked effect, or when that one has no dry path, the factor stays 1.
                MIXER_KIT(record.dryConnection.setMix((1.0f - level) * dryFactor));
            }
            // A level that has reached or left zero can change the bypass state, so this follows
            // the new level.
            ApplyEffectBypass(constant, memory, e);
        }
        const std::uint32_t* parameters = ResolvedAt<std::uint32_t>(effect.parameterIndices);
        // The position p is the parameter's number in the DSP, while parameters[p] finds its value
        // in the mixer's arrays.
        for (std::uint32_t p = 0; p < effect.parameterCount; ++p)
            if (memory.changed[parameters[p]])
                MIXER_KIT(record.dsp.setParameter(static_cast<int>(p), memory.currentValues[parameters[p]]));
    }

    // 7: remember.
    for (std::uint64_t v = 0; v < valueCount; ++v)
        memory.previousValues[v] = memory.currentValues[v];

    // 8: suspend.
    if (IsGroupPlaying(memory.groupChannelGroups[0]))
    {
        // Passing false wakes the mixer. As long as anything plays this runs on every update,
        // which also keeps the countdown from expiring.
        SetMixerActive(memory, false);
        return;
    }
    FaderRecord& master = memory.groupFaderRecords[0];
    if ((master.flags.load(kMixerOrder) & FaderRecord::kFlagSilenceDetection) &&
        suspendThreshold > master.level.load(kMixerOrder) && master.countdown.load(kMixerOrder) == 0)
    {
        // The mark -1 fails the test for 0, so the suspend is not repeated on later updates;
        // SetMixerActive replaces it after a wake-up.
        master.countdown.store(-1, kMixerOrder);
        SetMixerActive(memory, true);
    }
}

// ---------------------------------------------------------------------------
// [SECTION] Groups, bypass, mute and solo

void SetMixerActive(AudioMixerMemory& memory, bool suspend)
{
    // Works on the head DSP of the master group. The flag is the reverse of the function's name:
    // true switches the head off, false switches it on.
    AudioKit::DSP head;
    if (!memory.groupChannelGroups[0] || memory.groupChannelGroups[0].getDSPHead(&head) != AudioKit::kResultOK || !head)
        return;
    bool active = false;
    MIXER_KIT(head.getActive(&active));
    // Only a head that is already running restarts the count. While sound plays this happens on
    // every update, so the second of grace is measured from the last update that found something
    // playing.
    if (active && !suspend)
    {
        // The group fader's level has no smoothing: it only sums 1e-16 per
        // frame, and after minutes of playing that passes thresholds below
        // about -87 dB, keeping the mixer awake for good. Restarting it with
        // the countdown leaves about a second of creep (-113 dB) at the
        // suspend test.
        FaderRecord& master = memory.groupFaderRecords[0];
        master.countdown.store(memory.outputSampleRate, kMixerOrder);
        master.level.store(0.0f, kMixerOrder);
    }
    MIXER_KIT(head.setActive(!suspend));
}

// Searches the group's own channels first, then its child groups recursively, and stops at the
// first playing channel. A kit call that fails counts as not playing and is not logged.
bool IsGroupPlaying(AudioKit::ChannelGroup group)
{
    int channels = 0;
    if (group.getNumChannels(&channels) == AudioKit::kResultOK)
        for (int i = 0; i < channels; ++i)
        {
            AudioKit::Channel channel;
            bool playing = false;
            if (group.getChannel(i, &channel) == AudioKit::kResultOK &&
                channel.isPlaying(&playing) == AudioKit::kResultOK && playing)
                return true;
        }
    int children = 0;
    if (group.getNumGroups(&children) == AudioKit::kResultOK)
        for (int i = 0; i < children; ++i)
        {
            AudioKit::ChannelGroup child;
            if (group.getGroup(i, &child) == AudioKit::kResultOK && IsGroupPlaying(child))
                return true;
        }
    return false;
}

// The first match wins; -1 means that no group has this GUID, and callers test for it before
// indexing.
int FindGroupByGUID(const AudioMixerConstant& constant, const AudioMixerGUID& guid)
{
    const AudioMixerGUID* guids = ResolvedAt<AudioMixerGUID>(constant.groupGUIDs);
    for (std::uint32_t g = 0; g < constant.groupCount; ++g)
        if (guids[g] == guid)
            return static_cast<int>(g);
    return -1;
}

AudioKit::ChannelGroup GetGroupChannelGroup(const AudioMixerConstant& constant, const AudioMixerMemory& memory,
                                            const AudioMixerGUID& guid)
{
    const int index = FindGroupByGUID(constant, guid);
    if (index < 0)
        return AudioKit::ChannelGroup();
    // Silencing works through this answer: whoever asks where to route a sound for a silenced
    // group is given the muted one. Sounds connected earlier stay where they are until the routing
    // is renewed. An unknown GUID yields an empty handle.
    return memory.groupSilenced[index] ? memory.muteGroup : memory.groupChannelGroups[index];
}

void AttachMixerToParentGroup(const AudioMixerMemory& memory, AudioKit::ChannelGroup parent)
{
    // Moves the master out from under the muted group, or from an earlier parent to a new one; the
    // groups below move with it.
    MIXER_KIT(parent.addGroup(memory.groupChannelGroups[0]));
}

void UpdateEffectBypass(const AudioMixerConstant& constant, AudioMixerMemory& memory)
{
    for (std::uint32_t e = 0; e < constant.effectCount; ++e)
        ApplyEffectBypass(constant, memory, e);
}

// Records the state and passes it to the group's effects, but neither reroutes sounds nor
// reconsiders bypasses; ApplyMuteAndSolo does both after the last group. A bad index is reported
// and changes nothing.
bool SetGroupMuted(const AudioMixerConstant& constant, AudioMixerMemory& memory, int groupIndex, bool silenced)
{
    if (groupIndex < 0 || static_cast<std::uint32_t>(groupIndex) >= constant.groupCount)
    {
        MixerError(__LINE__, "Audio mixer: group %d does not exist (%u groups)", groupIndex, constant.groupCount);
        return false;
    }
    memory.groupSilenced[groupIndex] = silenced ? 1 : 0;
    const AudioMixerEffectConstant* effects = EffectsOf(constant);
    for (std::uint32_t e = 0; e < constant.effectCount; ++e)
    {
        if (effects[e].groupIndex != static_cast<std::uint32_t>(groupIndex) || effects[e].type < 0 ||
            !memory.effects[e].dsp)
            continue;
        // Only units the effect adapter made carry an effect state.
        void* userData = nullptr;
        if (memory.effects[e].dsp.getUserData(&userData) != AudioKit::kResultOK || userData == nullptr)
            continue;
        AudioEffectState& state = *static_cast<AudioEffectState*>(userData);
        // Bit value 4 mirrors the silenced state for the effect's callbacks; the other flags are
        // preserved.
        state.flags = silenced ? (state.flags | 4u) : (state.flags & ~4u);
    }
    return true;
}

// Recomputes the silenced state of all groups from the constant's switches. One solo anywhere
// makes the mute switches irrelevant. Silencing redirects only what is routed to a group directly,
// so a soloed child is still heard through a silenced parent's channel group.
void ApplyMuteAndSolo(const AudioMixerConstant& constant, AudioMixerMemory& memory)
{
    const AudioMixerGroupConstant* groups = GroupsOf(constant);
    bool anySolo = false;
    for (std::uint32_t g = 0; g < constant.groupCount; ++g)
        anySolo = anySolo || groups[g].solo != 0;
    for (std::uint32_t g = 0; g < constant.groupCount; ++g)
    {
        // The constant's parents were checked to reach group 0.
        bool marked = false;
        // A group inherits the mark from its ancestors. With music under the master and drums
        // under music, a solo on music marks drums as well, while an effects group beside music
        // stays unmarked and is silenced. The walk ends at the master's parent of -1.
        for (std::int32_t at = static_cast<std::int32_t>(g); at >= 0 && !marked; at = groups[at].parentIndex)
            marked = anySolo ? groups[at].solo != 0 : groups[at].mute != 0;
        // Solo silences the other groups, never the master that carries the
        // soloed one.
        const bool silenced = anySolo ? !marked && g != 0 : marked;
        SetGroupMuted(constant, memory, static_cast<int>(g), silenced);
    }
    UpdateEffectBypass(constant, memory);
    // The flags alone move no sound; this asks the audio manager to renew the routing, so it has
    // to come after all groups are settled.
    ReconnectAudioRouting();
}

// ---------------------------------------------------------------------------
// [SECTION] Teardown

void DestroyAudioMixerMemory(AudioMixerMemory* memory, const AudioMixerConstant& constant, AudioKit::System system,
                             AudioMixerAllocator& allocator)
{
    // Null is accepted. Otherwise the arguments must be the ones the runtime was created with, and
    // the pointer is dead on return.
    if (memory == nullptr)
        return;
    for (std::uint32_t e = 0; e < constant.effectCount; ++e)
        if (memory->effects[e].dsp)
            MIXER_KIT(memory->effects[e].dsp.release());
    // Each group's fader goes before the channel group it sits in; the muted group, parent to some
    // of them, goes last.
    for (std::uint32_t g = 0; g < constant.groupCount; ++g)
    {
        if (memory->groupFaders[g])
            MIXER_KIT(memory->groupFaders[g].release());
        if (memory->groupChannelGroups[g])
            MIXER_KIT(memory->groupChannelGroups[g].release());
    }
    if (memory->muteGroup)
        MIXER_KIT(memory->muteGroup.release());
    // The kit gets an update after the releases and before the arrays are freed, because the fader
    // and Send units read their records from those arrays.
    MIXER_KIT(system.update());
    FreeMixerArrays(*memory, allocator);
}

// ---------------------------------------------------------------------------
// [SECTION] The mixer object

namespace
{
AudioManager* GetRunningAudioManager()
{
    // Null stands for three cases alike: no manager, audio disabled, or a manager that is not
    // running. Callers treat them all as nothing to do.
    AudioManager* manager = GetAudioManager();
    return manager != nullptr && !manager->IsAudioDisabled() && manager->IsRunning() ? manager : nullptr;
}
} // namespace

// Takes over the block but neither checks it nor touches the kit; that waits until the runtime is
// first needed. The allocator is expected to outlive the mixer, since the destructor frees through
// it.
AudioMixer::AudioMixer(std::string name, std::vector<std::uint8_t> constantBlock, AudioMixerAllocator& allocator)
    : m_Name(std::move(name)), m_ConstantBlock(std::move(constantBlock)), m_Allocator(allocator), m_ManagerNode(this)
{
}

AudioMixer::~AudioMixer()
{
    Unload();
}

const AudioMixerConstant* AudioMixer::GetConstant()
{
    if (!m_ConstantChecked)
    {
        // Set before the check, so a refused block is tested and reported only once and the
        // constant stays null from then on.
        m_ConstantChecked = true;
        if (ResolveAudioMixerConstant(m_ConstantBlock.data(), m_ConstantBlock.size()))
            m_Constant = reinterpret_cast<const AudioMixerConstant*>(m_ConstantBlock.data());
    }
    return m_Constant;
}

// Builds the runtime on first need, and again after Unload. False without a message means that
// audio is not running, so a later call can still succeed.
bool AudioMixer::EnsureRuntime()
{
    if (m_Runtime != nullptr)
        return true;
    AudioManager* manager = GetRunningAudioManager();
    if (manager == nullptr)
        return false;
    const AudioMixerConstant* constant = GetConstant();
    if (constant != nullptr)
    {
        // The system is kept, because updates and Unload must use the one the runtime was created
        // with.
        m_RuntimeSystem = manager->GetFMODSystem();
        m_Runtime = CreateAudioMixerMemory(*constant, m_RuntimeSystem, m_Allocator, m_InitialSnapshot, m_EnableSuspend);
    }
    if (m_Runtime == nullptr)
    {
        MixerError(__LINE__, "Mixer is not initialized");
        return false;
    }
    // Runs with m_Runtime already set: if the routing update it triggers asks this mixer for a
    // group, EnsureRuntime returns at its first test instead of building a second runtime.
    ApplyMuteAndSolo(*constant, *m_Runtime);
    return true;
}

AudioMixerMemory* AudioMixer::GetRuntime()
{
    return EnsureRuntime() ? m_Runtime : nullptr;
}

void AudioMixer::Update(float elapsedSeconds)
{
    if (!EnsureRuntime())
        return;
    // The level being compared is a power, so the factor is 0.1 where gains use 0.05: -80 dB
    // becomes about 1e-8. A threshold of 0 is never above the level, which turns suspending off.
    const float threshold = m_EnableSuspend ? MixerFastExp2(m_SuspendThreshold * 0.1f * 3.321928f) : 0.0f;
    UpdateAudioMixer(*m_Constant, *m_Runtime, m_RuntimeSystem, elapsedSeconds, threshold);
}

void AudioMixer::ReconnectOutput()
{
    AudioManager* manager = GetRunningAudioManager();
    if (manager == nullptr || !EnsureRuntime())
        return;
    // The manager's group is the default, used when no output mixer is set or its group cannot be
    // found.
    AudioKit::ChannelGroup parent = manager->GetChannelGroup_FX_UseVolume();
    if (m_OutputMixer != nullptr)
    {
        // The call may build the output mixer's runtime first. If the output group is silenced it
        // returns that mixer's muted group, which silences this mixer too.
        const AudioKit::ChannelGroup output = m_OutputMixer->GetGroupChannelGroup(m_OutputGroup);
        if (output)
            parent = output;
        else
            MixerError(__LINE__, "Invalid AudioMixerGroup output for mixer: %s, routing directly to device output.",
                       m_Name.c_str());
    }
    AttachMixerToParentGroup(*m_Runtime, parent);
}

AudioKit::ChannelGroup AudioMixer::GetGroupChannelGroup(const AudioMixerGUID& guid)
{
    if (GetRunningAudioManager() == nullptr || !EnsureRuntime())
        return AudioKit::ChannelGroup();
    // The leading colons select the free function; without them the member of the same name would
    // hide it.
    return ::GetGroupChannelGroup(*m_Constant, *m_Runtime, guid);
}

void AudioMixer::Activate()
{
    if (GetRunningAudioManager() == nullptr)
        return;
    // A chain of outputs that loops back is bad data: the walk is bounded.
    int limit = 1024;
    // The mixers downstream are woken as well, because this one's signal passes through them and a
    // suspended output would stop it.
    for (AudioMixer* mixer = this; mixer != nullptr && limit-- > 0; mixer = mixer->m_OutputMixer)
        if (mixer->EnsureRuntime())
            SetMixerActive(*mixer->m_Runtime, false);
}

void AudioMixer::Unload()
{
    if (m_Runtime == nullptr)
        return;
    DestroyAudioMixerMemory(m_Runtime, *m_Constant, m_RuntimeSystem, m_Allocator);
    // Cleared so that the destructor, or a second Unload, does nothing. The checked constant is
    // kept, so the runtime can be rebuilt without resolving the block again.
    m_Runtime = nullptr;
}

// Does nothing when audio is not running.
void ReconnectAudioRouting()
{
    if (AudioManager* manager = GetRunningAudioManager())
        manager->UpdateRouting();
}
