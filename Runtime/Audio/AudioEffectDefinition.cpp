// Effect definitions as kit units: building a definition's description, making
// instances, the relay callbacks, the plug-in definition list and the
// smoothing coefficient.
//
// [SECTION] Descriptions
// [SECTION] Instances
// [SECTION] Relay callbacks
// [SECTION] Plug-in definitions
// [SECTION] Smoothing coefficient
#include "Runtime/Audio/AudioEffectDefinition.h"

#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Core/Callbacks/NativePlugins.h"

#include <cmath>
#include <cstring>
#include <new>

namespace
{
// A plug-in asking for more parameters than this is broken, not generous.
constexpr std::uint32_t kMaxEffectParameters = 4096;
// Slots in the first allocation of the definition list; Append doubles from there, to 2048, then
// 4096.
constexpr int kPluginListReserve = 1024;

// Memory for count objects, zero-filled and aligned to at least 16 bytes, or null when out of
// memory. No constructor runs, so a type that needs its default values is constructed in place
// afterwards, as BuildDescription does for the kit structures.
template <class T> T* AllocateZeroedAudio(std::size_t count)
{
    void* memory = MemoryAllocateWithOptions(sizeof(T) * count, alignof(T) < 16 ? 16 : alignof(T),
                                             kMemAudio, kAllocateOptionReturnNullIfOutOfMemory,
                                             __FILE__, __LINE__);
    if (memory != nullptr)
        std::memset(memory, 0, sizeof(T) * count);
    return static_cast<T*>(memory);
}

// The copy is one byte longer than the text, and the zero fill supplies the terminator. Null comes
// back both for null text and for a failed allocation.
char* CopyEffectText(const char* text)
{
    if (text == nullptr)
        return nullptr;
    const std::size_t length = std::strlen(text);
    char* copy = AllocateZeroedAudio<char>(length + 1);
    if (copy != nullptr)
        std::memcpy(copy, text, length);
    return copy;
}

// Also takes a half-built description: BuildDescription calls it when just one of the two
// parameter arrays could be made. The parameter texts are freed through the kit's array alone,
// because the definition's array points at the same strings and freeing through both would free
// them twice.
void FreeDescription(AudioEffectDescription* description)
{
    AudioKit::DSPDescription& kit = description->kitDescription;
    for (int i = 0; i < kit.parameterCount && kit.parameters != nullptr; ++i)
        MemoryFree(const_cast<char*>(kit.parameters[i].description), kMemAudio);
    if (kit.parameters != nullptr)
        MemoryFree(kit.parameters, kMemAudio);
    if (description->definition.parameters != nullptr)
        MemoryFree(description->definition.parameters, kMemAudio);
    MemoryFree(description, kMemAudio);
}

void AddDescriptionReference(AudioEffectDescription* description)
{
    if (description != nullptr)
        ++description->referenceCount;
}

// The handle holds one reference and each instance another, so a description outlives its handle
// for as long as a unit still uses its callbacks. The last release frees it, and the pointer must
// not be used after that.
void ReleaseDescriptionReference(AudioEffectDescription* description)
{
    if (description != nullptr && --description->referenceCount == 0)
        FreeDescription(description);
}

// The state ends up linked to itself, so unlinking it again, or unlinking one that never joined a
// ring, changes nothing else.
void RingUnlink(AudioEffectState* state)
{
    state->ringPrev->ringNext = state->ringNext;
    state->ringNext->ringPrev = state->ringPrev;
    state->ringNext = state;
    state->ringPrev = state;
}

// Inserts just before the head, which is the tail of the ring: head, A becomes head, A, B, and B's
// next is the head again. The state's old links are overwritten, so it must not be in another
// ring.
void RingAppend(AudioEffectState* head, AudioEffectState* state)
{
    state->ringPrev = head->ringPrev;
    state->ringNext = head;
    head->ringPrev->ringNext = state;
    head->ringPrev = state;
}

// Declared ahead because BuildDescription stores the relays' addresses before their bodies appear.
AudioKit::Result RelayCreate(AudioKit::DSPState* dspState);
AudioKit::Result RelayRelease(AudioKit::DSPState* dspState);
AudioKit::Result RelayReset(AudioKit::DSPState* dspState);
AudioKit::Result RelayRead(AudioKit::DSPState* dspState, float* in, float* out, unsigned length,
                           int inChannels, int outChannels);
AudioKit::Result RelaySetPosition(AudioKit::DSPState* dspState, unsigned position);
AudioKit::Result RelaySetParameter(AudioKit::DSPState* dspState, int index, float value);
AudioKit::Result RelayGetParameter(AudioKit::DSPState* dspState, int index, float* value,
                                   char* valueText);

// Null when the copies could not be made or the definition is unusable.
AudioEffectDescription* BuildDescription(const AudioEffectDefinition& definition)
{
    // No parameters with a null array is fine; a positive count with a null array is refused
    // before anything is allocated.
    if (definition.parameterCount > kMaxEffectParameters ||
        (definition.parameterCount > 0 && definition.parameters == nullptr))
        return nullptr;
    AudioEffectDescription* description = AllocateZeroedAudio<AudioEffectDescription>(1);
    if (description == nullptr)
        return nullptr;
    ::new (&description->kitDescription) AudioKit::DSPDescription();
    // The struct copy brings along the plug-in's own parameter pointer. It is cleared at once so
    // that FreeDescription can never free an array that belongs to the plug-in.
    description->definition = definition;
    description->definition.parameters = nullptr;
    AudioKit::DSPDescription& kit = description->kitDescription;
    // The copy fills the whole field and the last byte is then overwritten, so a name without a
    // terminator in that space is cut by one character instead of running on.
    std::memcpy(kit.name, definition.name, sizeof(kit.name));
    kit.name[sizeof(kit.name) - 1] = '\0';
    kit.version = 0;
    kit.channels = 0;
    const int count = static_cast<int>(definition.parameterCount);
    if (count > 0)
    {
        kit.parameters = AllocateZeroedAudio<AudioKit::DSPParameterDescription>(
            static_cast<std::size_t>(count));
        description->definition.parameters =
            AllocateZeroedAudio<AudioEffectParameterDefinition>(static_cast<std::size_t>(count));
        if (kit.parameters == nullptr || description->definition.parameters == nullptr)
        {
            FreeDescription(description);
            return nullptr;
        }
        // Set only once both arrays exist; until then FreeDescription finds no texts to walk
        // through.
        kit.parameterCount = count;
        std::memcpy(description->definition.parameters, definition.parameters,
                    sizeof(AudioEffectParameterDefinition) * static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
        {
            const AudioEffectParameterDefinition& source = definition.parameters[i];
            AudioKit::DSPParameterDescription& target = kit.parameters[i];
            ::new (&target) AudioKit::DSPParameterDescription();
            target.minimum = source.minimum;
            target.maximum = source.maximum;
            target.defaultValue = source.defaultValue;
            std::memcpy(target.name, source.name, sizeof(target.name));
            target.name[sizeof(target.name) - 1] = '\0';
            std::memcpy(target.label, source.unit, sizeof(target.label));
            target.label[sizeof(target.label) - 1] = '\0';
            // A text that can't be copied becomes null and does not fail the description.
            target.description = CopyEffectText(source.description);
            // Keep the parameter copy's text pointing at our own copy.
            description->definition.parameters[i].description = target.description;
        }
    }
    // The kit gets the relays and never the plug-in's own functions. Each relay finds the
    // instance's state through the unit's user data, then calls the matching function from the
    // copied definition if there is one.
    kit.create = &RelayCreate;
    kit.release = &RelayRelease;
    kit.reset = &RelayReset;
    kit.read = &RelayRead;
    kit.setPosition = &RelaySetPosition;
    kit.setParameter = &RelaySetParameter;
    kit.getParameter = &RelayGetParameter;
    // Nobody owns the description yet; the handle that asked for it takes the first reference.
    description->referenceCount = 0;
    return description;
}
} // namespace

AudioDSPSharedState& GetAudioDSPSharedState()
{
    // One object for the whole process, constructed on the first call.
    static AudioDSPSharedState s_SharedState;
    return s_SharedState;
}

// ---------------------------------------------------------------------------
// [SECTION] Descriptions

AudioEffectDefinitionHandle::AudioEffectDefinitionHandle(const AudioEffectDefinition* definition,
                                                         bool trackInstances)
{
    // A null definition ends up failed, just like one that BuildDescription refuses.
    m_Description = definition != nullptr ? BuildDescription(*definition) : nullptr;
    if (m_Description == nullptr)
    {
        m_Failed = true;
        return;
    }
    AddDescriptionReference(m_Description);
    if (trackInstances)
    {
        // The head is a bare state without a unit, used only as the ring's fixed point. Without
        // tracking it stays null and instances remain linked to themselves.
        m_RingHead = AllocateZeroedAudio<AudioEffectState>(1);
        if (m_RingHead == nullptr)
        {
            m_Failed = true;
            return;
        }
        // An empty ring is a head that points at itself, which is what the destructor's loop and
        // the count test for.
        m_RingHead->ringNext = m_RingHead;
        m_RingHead->ringPrev = m_RingHead;
    }
}

AudioEffectDefinitionHandle::AudioEffectDefinitionHandle(AudioKit::DSPType builtinType)
    : m_BuiltinType(builtinType)
{
}

AudioEffectDefinitionHandle::~AudioEffectDefinitionHandle()
{
    if (m_RingHead != nullptr)
    {
        // Each release unlinks its state from the ring.
        while (m_RingHead->ringNext != m_RingHead)
        {
            AudioEffectState* state = m_RingHead->ringNext;
            const AudioKit::DSP dsp = state->dsp;
            if (!dsp || dsp.release() != AudioKit::kResultOK)
                RingUnlink(state);
        }
        MemoryFree(m_RingHead, kMemAudio);
    }
    // Gives up the handle's own reference only; instances that are still alive keep the
    // description.
    ReleaseDescriptionReference(m_Description);
}

const AudioEffectDefinition* AudioEffectDefinitionHandle::GetDefinition() const
{
    // Null for a built-in type, which has no description, and for a definition that failed to
    // build.
    return m_Description != nullptr ? &m_Description->definition : nullptr;
}

int AudioEffectDefinitionHandle::CountTrackedInstances() const
{
    int count = 0;
    if (m_RingHead == nullptr)
        return 0;
    // The walk starts after the head and stops on reaching it again, so the head itself is not
    // counted.
    for (const AudioEffectState* state = m_RingHead->ringNext; state != m_RingHead;
         state = state->ringNext)
        ++count;
    return count;
}

// ---------------------------------------------------------------------------
// [SECTION] Instances

AudioKit::DSP CreateEffectDSP(AudioEffectDefinitionHandle& handle, AudioKit::System system,
                              void* effectData, float* sideChainBuffer,
                              AudioSpatializerData** spatializerData)
{
    AudioKit::DSP dsp;
    // A built-in type is made by the kit alone: there is no effect state, the unit is not tracked,
    // and the effect data, side chain and spatializer arguments go unused.
    if (handle.m_BuiltinType != 0)
    {
        if (system.createDSPByType(handle.GetBuiltinType(), &dsp) != AudioKit::kResultOK)
            return AudioKit::DSP();
        return dsp;
    }
    AudioEffectDescription* description = handle.m_Description;
    if (description == nullptr || handle.m_Failed)
        return AudioKit::DSP();

    AudioEffectState* state = AllocateZeroedAudio<AudioEffectState>(1);
    if (state == nullptr)
        return AudioKit::DSP();
    state->structSize = 80;
    state->effectData = effectData;
    state->sideChainBuffer = sideChainBuffer;
    state->sharedState = &GetAudioDSPSharedState();
    state->hostVersion = kAudioEffectHostVersion;
    state->description = description;
    // Keeps the callbacks and the definition valid until RelayRelease, even if the handle is
    // destroyed earlier.
    AddDescriptionReference(description);
    if (description->definition.flags & AudioEffectDefinition::kFlagIsSideChainTarget)
        state->flags |= AudioEffectState::kFlagIsSideChainTarget;
    // Linked to itself first, so that RingUnlink also works for a state whose handle tracks
    // nothing.
    state->ringNext = state;
    state->ringPrev = state;
    if (handle.m_RingHead != nullptr)
        RingAppend(handle.m_RingHead, state);

    // The description is shared by all instances of the definition, so it carries this instance's
    // state only for the length of the create call, where RelayCreate picks it up through the
    // unit. Two creations from one handle must therefore not overlap.
    description->kitDescription.userData = state;
    const AudioKit::Result result = system.createDSP(&description->kitDescription, &dsp);
    description->kitDescription.userData = nullptr;
    if (result != AudioKit::kResultOK || !dsp)
    {
        // A failed create may have left spatializer data behind.
        if (state->spatializerData != nullptr)
            MemoryFree(state->spatializerData, kMemAudio);
        RingUnlink(state);
        ReleaseDescriptionReference(description);
        MemoryFree(state, kMemAudio);
        return AudioKit::DSP();
    }
    // Known only after the create call returns, so the plug-in's create function runs while this
    // field is still empty. The handle's destructor needs it to release tracked units.
    state->dsp = dsp;
    // The caller's pointer is left untouched for an effect without spatializer data. What it
    // receives still belongs to the state and is freed by RelayRelease, so it must not be used
    // after the unit is gone.
    if (spatializerData != nullptr && state->spatializerData != nullptr)
        *spatializerData = state->spatializerData;
    return dsp;
}

// ---------------------------------------------------------------------------
// [SECTION] Relay callbacks

namespace
{
// Every relay begins here. A unit without user data answers with an invalid handle, which stops
// the relay before it touches a state.
AudioKit::Result FetchEffectState(AudioKit::DSPState* dspState, AudioEffectState*& state)
{
    void* userData = nullptr;
    const AudioKit::Result result = dspState->instance.getUserData(&userData);
    if (result != AudioKit::kResultOK)
        return result;
    state = static_cast<AudioEffectState*>(userData);
    return state != nullptr ? AudioKit::kResultOK : AudioKit::kResultInvalidHandle;
}

// Zero means success to a plug-in; every other answer becomes the same kit error, so the plug-in's
// number is lost.
AudioKit::Result EffectAnswer(int answer)
{
    return answer == 0 ? AudioKit::kResultOK : AudioKit::kResultUnsupported;
}

// Each value is loaded on its own with relaxed order, so one refresh can mix values from before
// and after an update made on another thread.
void RefreshFromSharedState(AudioEffectState& state)
{
    const AudioDSPSharedState& shared = GetAudioDSPSharedState();
    const std::uint32_t sharedFlags = shared.m_Flags.load(std::memory_order_relaxed);
    // Only the two lowest bits follow the shared flags, and the instance keeps its others: own
    // flags 6 with shared flags 1 give 4 | 1 = 5.
    state.flags = (state.flags & ~3u) | (sharedFlags & 3u);
    state.currentDSPClock = shared.m_DSPClock.load(std::memory_order_relaxed);
    state.sampleRate = shared.m_SampleRate.load(std::memory_order_relaxed);
    state.dspBufferLength = shared.m_DSPBufferLength.load(std::memory_order_relaxed);
}

void SetIdentity(float* matrix)
{
    // The diagonal of a 4x4 matrix sits at indices 0, 5, 10 and 15, the multiples of 5.
    for (int i = 0; i < 16; ++i)
        matrix[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

AudioKit::Result RelayCreate(AudioKit::DSPState* dspState)
{
    AudioEffectState* state = nullptr;
    const AudioKit::Result fetched = FetchEffectState(dspState, state);
    if (fetched != AudioKit::kResultOK)
        return fetched;
    // Done before the plug-in's create function, which can then already read the sample rate and
    // buffer length.
    RefreshFromSharedState(*state);
    const AudioEffectDefinition& definition = state->description->definition;
    if (definition.flags & AudioEffectDefinition::kFlagIsSpatializer)
    {
        // Made ahead of the create call so that the plug-in finds it in place, with both matrices
        // at identity.
        state->spatializerData = AllocateZeroedAudio<AudioSpatializerData>(1);
        if (state->spatializerData == nullptr)
            return AudioKit::kResultMemory;
        SetIdentity(state->spatializerData->listenerMatrix);
        SetIdentity(state->spatializerData->sourceMatrix);
    }
    // A missing create function counts as success.
    const int answer = definition.create != nullptr ? definition.create(state) : 0;
    dspState->instanceData = state;
    return EffectAnswer(answer);
}

AudioKit::Result RelayRelease(AudioKit::DSPState* dspState)
{
    AudioEffectState* state = nullptr;
    const AudioKit::Result fetched = FetchEffectState(dspState, state);
    if (fetched != AudioKit::kResultOK)
        return fetched;
    // From here on, another relay call for this unit stops in FetchEffectState and does not reach
    // the state freed below.
    dspState->instance.setUserData(nullptr);
    const AudioEffectDefinition& definition = state->description->definition;
    // The plug-in goes first, while its state and spatializer data are still whole. The definition
    // must not be read after the description's reference is dropped, since that may free it.
    const int answer = definition.release != nullptr ? definition.release(state) : 0;
    if (state->spatializerData != nullptr)
        MemoryFree(state->spatializerData, kMemAudio);
    RingUnlink(state);
    ReleaseDescriptionReference(state->description);
    MemoryFree(state, kMemAudio);
    // The state is gone whatever the plug-in answered; a failure is only reported.
    return EffectAnswer(answer);
}

AudioKit::Result RelayReset(AudioKit::DSPState* dspState)
{
    AudioEffectState* state = nullptr;
    const AudioKit::Result fetched = FetchEffectState(dspState, state);
    if (fetched != AudioKit::kResultOK)
        return fetched;
    const AudioEffectCallback reset = state->description->definition.reset;
    return EffectAnswer(reset != nullptr ? reset(state) : 0);
}

AudioKit::Result RelayRead(AudioKit::DSPState* dspState, float* in, float* out, unsigned length,
                           int inChannels, int outChannels)
{
    AudioEffectState* state = nullptr;
    const AudioKit::Result fetched = FetchEffectState(dspState, state);
    if (fetched != AudioKit::kResultOK)
        return fetched;
    RefreshFromSharedState(*state);
    float* sideChain = state->sideChainBuffer;
    const bool clearsSideChain =
        sideChain != nullptr && (state->flags & AudioEffectState::kFlagIsSideChainTarget);
    // A negative channel count is taken as zero, which would otherwise turn into a huge size.
    const std::size_t sideChainFloats =
        static_cast<std::size_t>(length) * static_cast<std::size_t>(inChannels > 0 ? inChannels : 0);
    // A block right after the previous one finds the side chain that the
    // senders filled for it; after a jump the stale one is dropped first.
    const bool contiguous = state->currentDSPClock - state->previousDSPClock == length;
    // With blocks of 1024, a clock going from 1024 to 2048 is contiguous, while one going from
    // 1024 to 4096 is a jump of 3072 and clears the buffer before the effect reads it.
    if (clearsSideChain && !contiguous)
        std::memset(sideChain, 0, sideChainFloats * sizeof(float));
    const AudioEffectProcessCallback process = state->description->definition.process;
    // An effect without a process function copies its input when the channel counts match;
    // otherwise the output stays as the kit handed it over.
    int answer = 0;
    if (process != nullptr)
        answer = process(state, in, out, length, inChannels, outChannels);
    else if (inChannels == outChannels)
        std::memcpy(out, in, sizeof(float) * length * static_cast<std::size_t>(outChannels));
    // The effect has used this block's side chain, so it is emptied for the next block. After a
    // jump it was already cleared before processing and is left alone here.
    if (clearsSideChain && contiguous)
        std::memset(sideChain, 0, sideChainFloats * sizeof(float));
    // Remembered last, since the contiguity test needs the previous block's clock.
    state->previousDSPClock = state->currentDSPClock;
    return EffectAnswer(answer);
}

AudioKit::Result RelaySetPosition(AudioKit::DSPState* dspState, unsigned position)
{
    AudioEffectState* state = nullptr;
    const AudioKit::Result fetched = FetchEffectState(dspState, state);
    if (fetched != AudioKit::kResultOK)
        return fetched;
    const AudioEffectSetPositionCallback setPosition = state->description->definition.setPosition;
    return EffectAnswer(setPosition != nullptr ? setPosition(state, position) : 0);
}

AudioKit::Result RelaySetParameter(AudioKit::DSPState* dspState, int index, float value)
{
    AudioEffectState* state = nullptr;
    const AudioKit::Result fetched = FetchEffectState(dspState, state);
    if (fetched != AudioKit::kResultOK)
        return fetched;
    const AudioEffectSetFloatParameterCallback set =
        state->description->definition.setFloatParameter;
    return EffectAnswer(set != nullptr ? set(state, index, value) : 0);
}

AudioKit::Result RelayGetParameter(AudioKit::DSPState* dspState, int index, float* value,
                                   char* valueText)
{
    AudioEffectState* state = nullptr;
    const AudioKit::Result fetched = FetchEffectState(dspState, state);
    if (fetched != AudioKit::kResultOK)
        return fetched;
    const AudioEffectGetFloatParameterCallback get =
        state->description->definition.getFloatParameter;
    // Without a get function, the value and its text are left as they were passed in.
    return EffectAnswer(get != nullptr ? get(state, index, value, valueText) : 0);
}
} // namespace

// ---------------------------------------------------------------------------
// [SECTION] Plug-in definitions

void AudioEffectDefinitionList::Append(AudioEffectDefinitionHandle* handle)
{
    // The list takes ownership of the handle. If it can't grow, the handle is destroyed here, so
    // the caller must not touch it after this call.
    if (m_Count == m_Capacity)
    {
        const int capacity = m_Capacity == 0 ? kPluginListReserve : m_Capacity * 2;
        // Kept apart from m_Handles until it is known to be valid, so a failed growth leaves the
        // existing list and its capacity intact.
        auto** grown = static_cast<AudioEffectDefinitionHandle**>(
            MemoryReallocate(m_Handles, sizeof(AudioEffectDefinitionHandle*) * capacity, 16,
                             kMemAudio, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
        if (grown == nullptr)
        {
            handle->~AudioEffectDefinitionHandle();
            MemoryFree(handle, kMemAudio);
            return;
        }
        m_Handles = grown;
        m_Capacity = capacity;
    }
    m_Handles[m_Count++] = handle;
}

namespace
{
void DestroyDefinitionHandle(AudioEffectDefinitionHandle* handle)
{
    // Handles are constructed in memory from the audio allocator, so the destructor is called by
    // hand before the memory goes back.
    handle->~AudioEffectDefinitionHandle();
    MemoryFree(handle, kMemAudio);
}
} // namespace

void AudioEffectDefinitionList::Refresh()
{
    // Marks and then sweeps: at first only built-in types count as present, each definition a
    // plug-in still offers is marked below, and what remains unmarked is removed at the end.
    for (int i = 0; i < m_Count; ++i)
        m_Handles[i]->SetPresent(m_Handles[i]->GetBuiltinType() != 0);

    const int pluginCount = GetNativePluginCount();
    for (int plugin = 0; plugin < pluginCount; ++plugin)
    {
        AudioEffectDefinition** offered = nullptr;
        const int offeredCount = GetNativePluginEffectDefinitions(plugin, &offered);
        for (int d = 0; d < offeredCount; ++d)
        {
            const AudioEffectDefinition* definition = offered[d];
            if (definition == nullptr)
                continue;
            AudioEffectDefinitionHandle* found = nullptr;
            // Definitions are matched by name alone. One that is found keeps its existing
            // description, so a plug-in offering the same name with other parameters or callbacks
            // does not replace it.
            for (int i = 0; i < m_Count && found == nullptr; ++i)
            {
                const AudioEffectDefinition* kept = m_Handles[i]->GetDefinition();
                if (kept != nullptr &&
                    std::strncmp(kept->name, definition->name, sizeof(kept->name)) == 0)
                    found = m_Handles[i];
            }
            if (found != nullptr)
            {
                found->SetPresent(true);
                continue;
            }
            void* memory = MemoryAllocateWithOptions(sizeof(AudioEffectDefinitionHandle), 16,
                                                     kMemAudio,
                                                     kAllocateOptionReturnNullIfOutOfMemory,
                                                     __FILE__, __LINE__);
            if (memory == nullptr)
                continue;
            auto* handle = ::new (memory) AudioEffectDefinitionHandle(definition, true);
            // A refused definition or one without memory for its ring is skipped, and the
            // remaining ones are still tried.
            if (handle->IsFailed())
            {
                DestroyDefinitionHandle(handle);
                continue;
            }
            Append(handle);
        }
    }

    for (int i = 0; i < m_Count;)
    {
        if (m_Handles[i]->IsPresent())
        {
            ++i;
            continue;
        }
        // Destroying the handle also releases the units it still tracks.
        DestroyDefinitionHandle(m_Handles[i]);
        // The last handle fills the gap and i stays put so that it is checked too: with A, B, C
        // and A absent, the list becomes C, B and slot 0 is looked at again. The order of the list
        // is not kept.
        m_Handles[i] = m_Handles[m_Count - 1];
        --m_Count;
    }
}

void AudioEffectDefinitionList::Clear()
{
    for (int i = 0; i < m_Count; ++i)
        DestroyDefinitionHandle(m_Handles[i]);
    m_Count = 0;
    if (m_Handles != nullptr)
        MemoryFree(m_Handles, kMemAudio);
    // Back to the empty state, so a later Append starts again from the first reserve.
    m_Handles = nullptr;
    m_Capacity = 0;
}

// ---------------------------------------------------------------------------
// [SECTION] Smoothing coefficient

float SmoothingCoefficient(float fraction, float samples)
{
    // The result c is the share of the remaining distance to cover per sample, so that about the
    // given fraction is covered after that many samples: c = 1 - (1 - fraction)^(1 / samples).
    // With no time to spread it over, the whole distance is covered at once.
    if (samples <= 0.0f)
        return 1.0f;
    const float x = 1.0f - fraction;
    // A fraction of 1 or more leaves nothing to take a logarithm of. The negated test also catches
    // a NaN.
    if (!(x > 0.0f))
        return 1.0f;
    int exponent = 0;
    // frexp gives a mantissa in [0.5, 1); scale it into [1, 2).
    const float mantissa = std::frexp(x, &exponent) * 2.0f;
    // One less, to make up for doubling the mantissa: 0.5 is 1.0 times 2 to the power of -1.
    const float e = static_cast<float>(exponent - 1);
    const float d = mantissa - 1.0f;
    // A cubic stands in for log2 of the mantissa. It gives 0 at d = 0 and very nearly 1 at d = 1,
    // so it joins up from one power of two to the next.
    const float log2x = e + 1.4379071f * d - 0.6322882f * d * d + 0.19438113f * d * d * d;
    float y = log2x / samples;
    // Keeps the exponent within what ldexp is given below; a NaN from the division lands here too
    // and yields a coefficient of 1.
    if (y < -127.0f || !(y == y))
        y = -127.0f;
    const float i = std::floor(y);
    const float f = y - i;
    // The whole part goes to ldexp and a quadratic approximates 2^f for f in [0, 1). For fraction
    // 0.5 over 2 samples, y is -0.5, so i = -1 and f = 0.5, giving about 1.4206 * 0.5 = 0.7103 and
    // a coefficient of 0.2897; the exact value is 0.2929.
    const float exp2y = (1.0f + 0.68227011f * f + 0.31772992f * f * f) * std::ldexp(1.0f, static_cast<int>(i));
    return 1.0f - exp2y;
}
