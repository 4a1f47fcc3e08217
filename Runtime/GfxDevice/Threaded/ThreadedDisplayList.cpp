/*
 * Keeps a recorded block of device commands as its own copy and refreshes the values in it that
 * can differ between replays. ComputePatchValues resolves one kind's entries against the global
 * shader state into a tightly packed buffer, and ApplyPatchValues spreads such a buffer over the
 * recorded bytes. Both walk the entries in the same order with the same step, so the values travel
 * without offsets or keys.
 */
#include "Runtime/GfxDevice/Threaded/ThreadedDisplayList.h"

#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Math/Vector4f.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/GfxDevice/ShaderProperties/PropertyResolution.h"
#include "Runtime/GfxDevice/ShaderProperties/TexEnv.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"

#include <cstring>
#include <new>

namespace
{
// Any texture dimension fits a replayed binding.
constexpr int kAnyTextureDimension = 5;

template <class T> void PutValue(std::uint8_t* out, const T& value)
{
    // A byte copy puts no alignment demand on out. The caller steps by kPatchValueSizes rather
    // than sizeof(T), so the two must agree for each kind.
    std::memcpy(out, static_cast<const void*>(&value), sizeof(T));
}
} // namespace

// Each value is looked up by nameID alone, with no property sheet passed in. Three vector entries
// fill 48 bytes, at offsets 0, 16 and 32.
void ComputePatchValues(DisplayListPatchKind kind, const std::vector<DisplayListPatch>& entries,
                        const GlobalShaderState& state, std::uint8_t* out)
{
    const std::uint32_t size = kPatchValueSizes[kind];
    for (const DisplayListPatch& entry : entries)
    {
        const Glintform::FastPropertyName name{entry.nameID};
        switch (kind)
        {
        case kPatchFloat:
            PutValue(out, ResolveFloatProperty(nullptr, state, name, nullptr));
            break;
        case kPatchVector:
            PutValue(out, ResolveVectorProperty(nullptr, state, name, nullptr));
            break;
        case kPatchMatrix:
            PutValue(out, ResolveMatrixProperty(nullptr, state, name, nullptr));
            break;
        case kPatchTexture:
        {
            Glintform::TexEnv* texEnv =
                ResolveTextureProperty(nullptr, state, name, kAnyTextureDimension, nullptr);
            const Glintform::TexEnvBinding binding =
                texEnv->PrepareBinding(entry.textureUnit, entry.samplerUnit);
            // Three 32-bit words make up the 12 bytes that kPatchValueSizes gives a texture entry.
            const std::int32_t words[3] = {static_cast<std::int32_t>(binding.textureUnit),
                                           static_cast<std::int32_t>(binding.samplerUnit),
                                           static_cast<std::int32_t>(binding.textureID)};
            PutValue(out, words);
            break;
        }
        case kPatchBuffer:
        default:
            PutValue(out, ResolveComputeBufferProperty(nullptr, state, name, nullptr));
            break;
        }
        out += size;
    }
}

ThreadedDisplayList* ThreadedDisplayList::Create(GfxDeviceClient& client, const void* bytes,
                                                 std::uint32_t size,
                                                 const CommandRecordingContext& context)
{
    // If this allocation fails the constructor never runs, so the references on called lists stay
    // with the context and the caller gets null.
    void* memory = MemoryAllocate(sizeof(ThreadedDisplayList), kMemGfxThread,
                                  alignof(ThreadedDisplayList), __FILE__, __LINE__);
    return memory != nullptr ? ::new (memory) ThreadedDisplayList(client, bytes, size, context)
                             : nullptr;
}

void ThreadedDisplayList::Release()
{
    // The label has to match the one Create allocated the object with.
    ThreadSharedObject::Release(kMemGfxThread);
}

// The called lists are copied as plain pointers with no reference added, yet the destructor
// releases each one, so the context must not release them too.
ThreadedDisplayList::ThreadedDisplayList(GfxDeviceClient& client, const void* bytes,
                                         std::uint32_t size, const CommandRecordingContext& context)
    : m_Client(client), m_Patches(context.patches), m_CalledLists(context.calledLists),
      m_ShadersSet(context.shadersSet), m_StageActive(context.stageActive),
      m_GlobalStencilBits(context.globalStencilBits)
{
    // The stream placed items at their alignment from a 64-aligned start.
    if (size != 0)
        m_Bytes = static_cast<std::uint8_t*>(
            MemoryAllocate(size, kMemDynamicArray, 64, __FILE__, __LINE__));
    // m_Size stays 0 when there are no bytes, which makes ApplyPatchValues skip every entry.
    if (m_Bytes != nullptr)
    {
        std::memcpy(m_Bytes, bytes, size);
        m_Size = size;
    }
}

ThreadedDisplayList::~ThreadedDisplayList()
{
    if (m_Bytes != nullptr)
        MemoryFree(m_Bytes, kMemDynamicArray);
    for (ThreadedDisplayList* called : m_CalledLists)
        called->Release();
}

void ThreadedDisplayList::ApplyPatchValues(DisplayListPatchKind kind, const std::uint8_t* values)
{
    const std::uint32_t size = kPatchValueSizes[kind];
    for (const DisplayListPatch& entry : m_Patches[kind])
    {
        // The sum is taken in 64 bits so it cannot wrap. A 64-byte matrix at destination 100 needs
        // m_Size to be at least 164.
        if (entry.destination >= 0 && std::uint64_t(entry.destination) + size <= m_Size)
            std::memcpy(m_Bytes + entry.destination, values, size);
        // Advances even for a skipped entry; otherwise every later entry would receive its
        // neighbour's value.
        values += size;
    }
}

void ThreadedDisplayList::Call(const GlobalShaderState& state)
{
    m_Client.CallDisplayList(*this, state);
}
