// libFuzzer target over the procedural-texture engine's two readers: a first
// byte of 0 hands the rest to the linker as a package assembly (then links,
// opens a handle and computes every output), any other first byte hands the
// rest to a handle as linked data. Built only with ORVIX_FUZZ (clang).
#include "Platform/ProceduralEngine/ProceduralEngine.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
void* FuzzAllocate(std::size_t size, std::size_t alignment)
{
    return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}

void FuzzCompleted(SubstanceHandle*, std::uint32_t, std::size_t, const SubstanceTexture& texture)
{
    std::free(texture.buffer);
}

void ComputeAll(SubstanceHandle* handle)
{
    for (std::uint32_t uid = 1; uid < 64; ++uid)
        substanceHandlePushOutputs(handle, kProceduralPushOutputs, &uid, 1, 0);
    SubstanceInputDesc desc{};
    for (std::uint32_t index = 0; substanceHandleGetInputDesc(handle, index, &desc) == 0; ++index)
    {
    }
    substanceHandleStart(handle, 0);
    substanceHandleFlush(handle);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    SubstanceContextCallbacks callbacks;
    callbacks.allocate = &FuzzAllocate;
    callbacks.outputCompleted = &FuzzCompleted;
    SubstanceContext* context = nullptr;
    substanceContextInit(&context, callbacks);
    // An aligned copy: linked data must be 8-byte aligned.
    std::vector<std::uint64_t> bytes((size - 1 + 7) / 8 + 1, 0);
    std::memcpy(bytes.data(), data + 1, size - 1);
    SubstanceHandle* handle = nullptr;
    if (data[0] == 0)
    {
        SubstanceLinkerContext* linkerContext = nullptr;
        SubstanceLinkerHandle* linker = nullptr;
        substanceLinkerContextInit(&linkerContext, kProceduralLinkerVersion, 27);
        substanceLinkerHandleInit(&linker, linkerContext);
        if (substanceLinkerHandlePushAssemblyMemory(linker, bytes.data(), size - 1) == 0)
        {
            for (std::uint32_t uid = 1; uid < 64; ++uid)
                substanceLinkerHandleSelectOutputs(linker, kProceduralLinkerSelectSelect, uid);
            const void* linked = nullptr;
            std::size_t linkedSize = 0;
            if (substanceLinkerHandleLink(linker, &linked, &linkedSize) == 0 &&
                substanceHandleInit(&handle, context, linked, linkedSize, nullptr) == 0)
            {
                ComputeAll(handle);
                substanceHandleRelease(handle);
            }
        }
        substanceLinkerHandleRelease(linker);
        substanceLinkerContextRelease(linkerContext);
    }
    else if (substanceHandleInit(&handle, context, bytes.data(), size - 1, nullptr) == 0)
    {
        ComputeAll(handle);
        substanceHandleRelease(handle);
    }
    substanceContextRelease(context);
    return 0;
}
