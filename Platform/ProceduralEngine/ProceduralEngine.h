// A small procedural-texture engine of our own in place of the outside one:
// a linker that joins package assemblies into linked data, and handles over
// linked data that take input values and compute output images on the
// calling thread. Every operation returns 0 on success or an error code
// (kProceduralEngineError*); callers only log the code.
//
// Package assembly (little-endian 32-bit words, see README.md):
//   "OPKG", version 1, input count, inputs {UID, internal type, role,
//   default[4]}, output count, outputs {UID, rule, source input UID}.
// Rules: 0 fills the output with a 4-float input's colour, 1 fades from
// black at the bottom row to that colour at the top, 2 copies an image input.
// An input of role 1 (two integers) gives the output size as log2 of width
// and height; without one the outputs are 16 x 16.
//
// Threads: a linker context and its handles belong to one thread at a time;
// so does an engine handle. The injected error codes are process-wide.
#pragma once

#include <cstddef>
#include <cstdint>

struct SubstanceContext;
struct SubstanceLinkerContext;
struct SubstanceLinkerHandle;
struct SubstanceHandle;

enum ProceduralEngineError : std::uint32_t
{
    kProceduralEngineOK = 0,
    kProceduralEngineErrorArgument = 1,
    kProceduralEngineErrorVersion = 2,
    kProceduralEngineErrorFormat = 3,       // a malformed assembly or linked data
    kProceduralEngineErrorUnknownUID = 4,
    kProceduralEngineErrorIndex = 5,        // past the last input
    kProceduralEngineErrorType = 6,         // a value of another internal type
    kProceduralEngineErrorOutputFormat = 7, // an engine format this engine cannot produce
    kProceduralEngineErrorMemory = 8,       // the allocation callback gave null
    kProceduralEngineErrorState = 9,        // nothing pushed, or a computation without callbacks
};

// The engine formats this engine produces (others are refused when the
// output format is set). Images are 8-bit RGBA, channel order 0.
enum : std::uint32_t
{
    kProceduralEngineFormatRGBA8 = 0,
};

// Input kinds: internal types 0..3 are 1..4 floats, 4 one integer, 5 an
// image, 8..10 two to four integers.
enum : std::uint32_t
{
    kProceduralInputImage = 5,
};

enum : std::uint32_t
{
    kProceduralSetInputValue = 0,
    kProceduralSetInputHint = 2048,
    kProceduralPushOutputs = 2,
    kProceduralPushOutputsHint = 2050,
    kProceduralLinkerSelectUnselectAll = 2,
    kProceduralLinkerSelectSelect = 1,
    kProceduralLinkerCallbackUIDCollision = 4,
    kProceduralLinkerVersion = 0x10001,
};

// An image input's value: its size and whatever the caller needs to find its
// pixels when the engine asks for them.
struct SubstanceTextureInputDesc
{
    std::uint32_t width;
    std::uint32_t height;
    void* userData;
};

// One computed output. The pixels, full mip chain or the requested levels
// one after the other, were allocated through the context's allocation
// callback and belong to the receiver.
struct SubstanceTexture
{
    void* buffer;
    std::uint16_t width;
    std::uint16_t height;
    std::uint8_t pixelFormat;
    std::uint8_t channelsOrder;
    std::uint8_t mipmapCount;
};

struct SubstanceInputDesc
{
    std::uint32_t uid;
    std::uint32_t type;
    const void* value; // four floats, four integers or a SubstanceTextureInputDesc
};

// (kind: 0 output, 1 input; old UID; new UID)
typedef void (*SubstanceLinkerUIDCollisionCallback)(std::uint32_t kind, std::uint32_t oldUID, std::uint32_t newUID);

struct SubstanceContextCallbacks
{
    void* (*allocate)(std::size_t size, std::size_t alignment) = nullptr;
    // Called once per computed output, on the computing thread.
    void (*outputCompleted)(SubstanceHandle* handle, std::uint32_t outputUID, std::size_t jobUserData,
                            const SubstanceTexture& texture) = nullptr;
    // Asks for an image input's pixels: fill `pixels` (width x height RGBA8,
    // rows from the bottom) before returning.
    void (*inputImageNeeded)(SubstanceHandle* handle, const SubstanceTextureInputDesc& input,
                             std::uint8_t* pixels) = nullptr;
};

// Engine context.
std::uint32_t substanceContextInit(SubstanceContext** context, const SubstanceContextCallbacks& callbacks);
std::uint32_t substanceContextRelease(SubstanceContext* context);

// Linker.
std::uint32_t substanceLinkerContextInit(SubstanceLinkerContext** context, std::uint32_t version, std::uint32_t value);
std::uint32_t substanceLinkerContextSetCallback(SubstanceLinkerContext* context, std::uint32_t index,
                                               SubstanceLinkerUIDCollisionCallback callback);
std::uint32_t substanceLinkerContextRelease(SubstanceLinkerContext* context);
std::uint32_t substanceLinkerHandleInit(SubstanceLinkerHandle** handle, SubstanceLinkerContext* context);
std::uint32_t substanceLinkerHandleRelease(SubstanceLinkerHandle* handle);
std::uint32_t substanceLinkerHandlePushAssemblyMemory(SubstanceLinkerHandle* handle, const void* assembly,
                                                     std::size_t size);
std::uint32_t substanceLinkerHandleSelectOutputs(SubstanceLinkerHandle* handle, std::uint32_t mode,
                                                std::uint32_t uid);
// A formatted output whose channels the 68-byte record takes from other
// outputs: four {source output UID, source channel, two floats} in R, G, B, A
// order, then a levels flag (with it, a channel value v becomes
// first + (second - first) * v).
std::uint32_t substanceLinkerHandleSetOutputFormat(SubstanceLinkerHandle* handle, std::uint32_t* newUID,
                                                  std::uint32_t engineFormat, std::uint32_t mipmaps,
                                                  std::uint32_t value, const void* channelRecord);
std::uint32_t substanceLinkerHandleFixInputValue(SubstanceLinkerHandle* handle, std::uint32_t inputUID,
                                                const std::int32_t values[4]);
// The linked data stays valid until the linker handle is released.
std::uint32_t substanceLinkerHandleLink(SubstanceLinkerHandle* handle, const void** data, std::size_t* size);

// Engine handles over linked data (8-byte aligned, valid while the handle lives).
std::uint32_t substanceHandleInit(SubstanceHandle** handle, SubstanceContext* context, const void* linkedData,
                                  std::size_t size, void* reserved);
std::uint32_t substanceHandleRelease(SubstanceHandle* handle);
std::uint32_t substanceHandleGetInputDesc(SubstanceHandle* handle, std::uint32_t index, SubstanceInputDesc* desc);
std::uint32_t substanceHandleSetInput(SubstanceHandle* handle, std::uint32_t flags, std::uint32_t index,
                                      std::uint32_t type, const void* value, void* reserved);
std::uint32_t substanceHandlePushOutputs(SubstanceHandle* handle, std::uint32_t flags, const std::uint32_t* uids,
                                         std::uint32_t count, std::size_t jobUserData);
// With flags 0 computes every pushed output on the calling thread; the
// output callback has run for each when it returns.
std::uint32_t substanceHandleStart(SubstanceHandle* handle, std::uint32_t flags);
std::uint32_t substanceHandleFlush(SubstanceHandle* handle);
std::uint32_t substanceHandleSwitchHard(SubstanceHandle* handle, std::uint32_t reserved, const void* resources,
                                        void* reserved2, std::uint32_t reserved3);

// What the engine keeps of a handle, for checks: the last 112-byte resources
// record (zeros before the first switch), the number of computations run.
void ProceduralEngineGetHardResources(const SubstanceHandle* handle, std::uint8_t out[112]);
std::uint32_t ProceduralEngineComputationCount(const SubstanceHandle* handle);

// Error injection for tests: the next call of the named operation returns the
// code instead of working. An empty name clears every injection.
void ProceduralEngineFailNext(const char* operation, std::uint32_t code);
