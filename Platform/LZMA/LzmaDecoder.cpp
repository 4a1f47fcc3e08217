/*
 * Sets up and frees an LZMA SDK decoder whose memory comes from two plain functions of the caller.
 * The SDK passes its allocator record back to the bridge functions, which find the caller's
 * functions behind it. The allocated flag steers Free, IsAllocated and GetDictionarySize.
 */
#include "Platform/LZMA/LzmaDecoder.h"

extern "C"
{
#include <lzma/LzmaDec.h>
}

namespace
{
// The SDK's allocator record, first member, so the SDK's pointer to it is a
// pointer to the whole record.
struct LzmaAllocatorBridge
{
    ISzAlloc sdk;
    LzmaAllocatorFunctions functions;
};

void* LzmaBridgeAllocate(void* bridge, size_t size)
{
    return static_cast<LzmaAllocatorBridge*>(bridge)->functions.allocate(size);
}

void LzmaBridgeRelease(void* bridge, void* pointer)
{
    // The SDK may free a pointer it has not set, and the caller's release need not accept null.
    if (pointer != nullptr)
        static_cast<LzmaAllocatorBridge*>(bridge)->functions.release(pointer);
}
} // namespace

struct LzmaDecoder::State
{
    CLzmaDec decoder;
    LzmaAllocatorBridge allocator;
    bool allocated = false;
};

LzmaDecoder::LzmaDecoder() : m_State(std::make_unique<State>())
{
    // Clears the decoder's pointers, which LzmaDec_Allocate examines before it takes memory.
    LzmaDec_Construct(&m_State->decoder);
    m_State->allocator.sdk.Alloc = &LzmaBridgeAllocate;
    m_State->allocator.sdk.Free = &LzmaBridgeRelease;
    m_State->allocator.functions = {};
}

LzmaDecoder::~LzmaDecoder()
{
    Free();
}

int LzmaDecoder::Allocate(const std::uint8_t (&properties)[kLzmaPropertiesSize],
                          const LzmaAllocatorFunctions& allocator)
{
    // Must come before the functions are replaced below: the old memory has to go back to the
    // allocator that gave it.
    Free();
    if (allocator.allocate == nullptr || allocator.release == nullptr)
        return kLzmaResultOutOfMemory;
    m_State->allocator.functions = allocator;
    // On failure the SDK has released whatever it took.
    const SRes result = LzmaDec_Allocate(&m_State->decoder, properties, kLzmaPropertiesSize,
                                         &m_State->allocator.sdk);
    m_State->allocated = result == SZ_OK;
    return result;
}

void LzmaDecoder::Free()
{
    if (!m_State->allocated)
        return;
    LzmaDec_Free(&m_State->decoder, &m_State->allocator.sdk);
    m_State->allocated = false;
}

bool LzmaDecoder::IsAllocated() const
{
    return m_State->allocated;
}

std::uint32_t LzmaDecoder::GetDictionarySize() const
{
    // The flag decides because Free leaves the old dicSize in the decoder.
    return m_State->allocated ? m_State->decoder.prop.dicSize : 0;
}
