// The records the compute operations of GfxDevice read and fill: a compute
// kernel's resource lists, its constant buffers and uniform parameters (as
// ResolveComputeProgramResources reflects them), and the three resource
// lists a dispatch binds (UpdateComputeResources). Filled and read on the
// thread that owns the device.
#pragma once

#include <cstdint>
#include <vector>

typedef std::int32_t TextureID;
typedef std::int32_t ComputeBufferID;

// One uniform of a compute program. Type 0 float, 1 int, any other value
// unsigned int; rows and columns 1 to 4.
struct ComputeParameter
{
    std::int32_t nameID = 0;
    std::int32_t type = 0;
    std::int32_t location = -1;
    std::int32_t arraySize = 1;
    std::int32_t rowCount = 1;
    std::int32_t columnCount = 1;
};

// A uniform block of a compute program, shared by the kernels that name it
// with the same size.
struct ComputeConstantBuffer
{
    std::int32_t nameID = 0;
    std::int32_t sizeBytes = 0;
    std::vector<ComputeParameter> members;
};

// A named resource and where it goes: (name, bind point) of a constant
// buffer, (name, binding word) of a storage buffer (the low 16 bits are the
// storage binding), (name, unit) of an image.
struct ComputeKernelBinding
{
    std::int32_t nameID = 0;
    std::int32_t binding = 0;
};

struct ComputeKernelTexture
{
    std::int32_t nameID = 0;
    std::int32_t unit = 0;
    std::int32_t sampler = -1;
    std::int32_t dimension = 0;
};

// The second record of a storage buffer: its kind (4, a storage buffer) and
// the storage binding a merging resolve gave it (0 until then).
struct ComputeKernelBufferBinding
{
    std::int32_t kind = 4;
    std::int32_t binding = 0;
};

struct ComputeKernelResources
{
    std::vector<ComputeKernelBinding> constantBufferBindings;
    // buffers and bufferBindings run in step.
    std::vector<ComputeKernelBinding> buffers;
    std::vector<ComputeKernelBufferBinding> bufferBindings;
    std::vector<ComputeKernelTexture> textures;
    std::vector<ComputeKernelBinding> images;
};

// Atomic counter of a compute buffer: binding and byte offset; negative
// values mean the buffer has none.
struct ComputeCounterBinding
{
    std::int32_t binding = -1;
    std::int32_t offset = -1;
};

// Textures a dispatch samples. The unit is the low 16 bits of the unit word,
// the sampler kind the high 16 bits of the sampler word.
struct ComputeTextureList
{
    int count = 0;
    const TextureID* textures = nullptr;
    const std::int32_t* dimensions = nullptr;
    const std::uint32_t* unitWords = nullptr;
    const std::uint32_t* samplerWords = nullptr;
};

// Compute buffers a dispatch reads.
struct ComputeReadBufferList
{
    int count = 0;
    const ComputeBufferID* buffers = nullptr;
    const std::int32_t* bindings = nullptr;
    const ComputeCounterBinding* counters = nullptr;
};

// What a dispatch writes: an index word with bit 31 set names the image
// unit of textures[i], otherwise the storage binding of buffers[i].
struct ComputeWriteTargetList
{
    int count = 0;
    const ComputeBufferID* buffers = nullptr;
    const TextureID* textures = nullptr;
    const std::uint32_t* indexWords = nullptr;
    const ComputeCounterBinding* counters = nullptr;
};

constexpr std::uint32_t kComputeWriteTargetImageBit = 0x80000000u;
