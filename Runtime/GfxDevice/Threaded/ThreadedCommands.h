// The command ids of the threaded device. Client and worker both take the
// list from here: the worker handles exactly these ids, and every record is
// read with the reservations the client wrote.
#pragma once

#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Core/ComputeResources.h"
#include "Runtime/GfxDevice/Core/DynamicBatching.h"
#include "Runtime/GfxDevice/Core/DynamicVBO.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/Core/VertexDeclaration.h"
#include "Runtime/GfxDevice/Threaded/ThreadedProxies.h"

#include <cstdint>
#include <vector>

// X(id, name)
#define ORVIX_THREADED_COMMANDS(X)                                                                 \
    X(10001, InvalidateState)                                                                      \
    X(10003, SetIntegerHint)                                                                       \
    X(10004, Clear)                                                                                \
    X(10005, SetUserBackfaceMode)                                                                  \
    X(10006, SetForceCullMode)                                                                     \
    X(10007, SetInvertProjectionMatrix)                                                            \
    X(10008, BlendBarrier)                                                                         \
    X(10009, CreateBlendState)                                                                     \
    X(10010, CreateDepthState)                                                                     \
    X(10011, CreateStencilState)                                                                   \
    X(10012, CreateRasterState)                                                                    \
    X(10013, SetBlendState)                                                                        \
    X(10014, SetDepthState)                                                                        \
    X(10015, SetStencilState)                                                                      \
    X(10016, SetRasterState)                                                                       \
    X(10017, SetSRGBWrite)                                                                         \
    X(10018, SetWorldMatrix)                                                                       \
    X(10019, SetViewMatrix)                                                                        \
    X(10020, SetProjectionMatrix)                                                                  \
    X(10021, SetLODFade)                                                                           \
    X(10022, SetInvertFrontFace)                                                                   \
    X(10023, SetViewport)                                                                          \
    X(10024, SetScissorRect)                                                                       \
    X(10025, DisableScissor)                                                                       \
    X(10026, SetTextures)                                                                          \
    X(10027, SetTextureParams)                                                                     \
    X(10028, ApplyShaderPropertyBlock)                                                             \
    X(10029, CreateGpuProgram)                                                                     \
    X(10030, SetShadersMainThread)                                                                 \
    X(10031, DestroySubProgram)                                                                    \
    X(10032, RegisterConstantBuffer)                                                               \
    X(10033, CompleteAllSkinningJobs)                                                              \
    X(10034, CompleteSkinningJob)                                                                  \
    X(10035, ScheduleSkinningJobs)                                                                 \
    X(10036, ScheduleSkinningJobsWithArg)                                                          \
    X(10037, BeginDynamicBatching)                                                                 \
    X(10038, AddBatchStats)                                                                        \
    X(10039, DynamicBatchMesh)                                                                     \
    X(10040, DynamicBatchVertexGroups)                                                             \
    X(10041, DynamicBatchSprite)                                                                   \
    X(10042, EndDynamicBatching)                                                                   \
    X(10043, AddDrawStats)                                                                         \
    X(10044, IncrementSetPassCalls)                                                                \
    X(10045, ReleaseSharedMeshData)                                                                \
    X(10046, ReleaseSharedTextureData)                                                             \
    X(10047, ReleaseAsyncCommandArg)                                                               \
    X(10048, CreateGPUSkinPoseBuffer)                                                              \
    X(10049, DeleteGPUSkinPoseBuffer)                                                              \
    X(10050, UpdateSkinPoseBuffer)                                                                 \
    X(10051, SkinOnGPU)                                                                            \
    X(10052, CreateRenderColorSurface)                                                             \
    X(10053, CreateRenderDepthSurface)                                                             \
    X(10054, DestroyRenderSurface)                                                                 \
    X(10055, DiscardContents)                                                                      \
    X(10056, SetRenderTargets)                                                                     \
    X(10057, ResolveColorSurface)                                                                  \
    X(10058, ResolveDepthIntoTexture)                                                              \
    X(10059, NotifySurfaceRendered)                                                                \
    X(10060, RegisterNativeTexture)                                                                \
    X(10061, UnregisterNativeTexture)                                                              \
    X(10062, UploadTexture2D)                                                                      \
    X(10063, UploadTextureSubData2D)                                                               \
    X(10064, UploadTextureCube)                                                                    \
    X(10065, UploadTexture3D)                                                                      \
    X(10066, DeleteTexture)                                                                        \
    X(10067, TextureQueryHook)                                                                     \
    X(10068, TextureDataHook)                                                                      \
    X(10069, BeginFrame)                                                                           \
    X(10070, EndFrame)                                                                             \
    X(10073, FinishRendering)                                                                      \
    X(10071, PresentFrame)                                                                         \
    X(10074, InsertCPUFence)                                                                       \
    X(10075, ImmediateVertex)                                                                      \
    X(10076, ImmediateNormal)                                                                      \
    X(10077, ImmediateColor)                                                                       \
    X(10078, ImmediateTexCoordAll)                                                                 \
    X(10079, ImmediateTexCoord)                                                                    \
    X(10080, ImmediateBegin)                                                                       \
    X(10081, ImmediateEnd)                                                                         \
    X(10082, CaptureScreenshot)                                                                    \
    X(10083, ReadbackImage)                                                                        \
    X(10084, GrabIntoRenderTexture)                                                                \
    X(10085, RestoreBackendState)                                                                  \
    X(10086, ResetFrameStats)                                                                      \
    X(10087, BeginFrameStats)                                                                      \
    X(10088, EndFrameStats)                                                                        \
    X(10089, SaveFrameStats)                                                                       \
    X(10090, RestoreFrameStats)                                                                    \
    X(10091, SynchronizeStats)                                                                     \
    X(10092, SetGlobalDepthBias)                                                                   \
    X(10094, SetWireframe)                                                                         \
    X(10095, Quit)                                                                                 \
    X(10096, CreateIndexBuffer)                                                                    \
    X(10097, UpdateIndexBuffer)                                                                    \
    X(10098, EndIndexBufferWrite)                                                                  \
    X(10099, DeleteIndexBuffer)                                                                    \
    X(10100, CreateVertexBuffer)                                                                   \
    X(10101, UpdateVertexBuffer)                                                                   \
    X(10102, EndVertexBufferWrite)                                                                 \
    X(10103, DeleteVertexBuffer)                                                                   \
    X(10104, GetVertexDeclaration)                                                                 \
    X(10105, DrawBuffers)                                                                          \
    X(10106, EndDynamicChunk)                                                                      \
    X(10107, DrawDynamicChunk)                                                                     \
    X(10108, ResetDynamicResources)                                                                \
    X(10109, CallDisplayList)                                                                      \
    X(10110, EndDisplayList)                                                                       \
    X(10117, AllocRenderSurface)                                                                   \
    X(10118, CopyRenderSurface)                                                                    \
    X(10119, DeallocRenderSurface)                                                                 \
    X(10120, ReleaseThreadOwnership)                                                               \
    X(10121, AcquireThreadOwnership)                                                               \
    X(10131, IssuePluginEvent)                                                                     \
    X(10132, InvokeExternalRenderCallback)                                                         \
    X(10133, SetComputeBufferData)                                                                 \
    X(10134, GetComputeBufferData)                                                                 \
    X(10135, CopyComputeBufferCount)                                                               \
    X(10136, SetRandomWriteTargetTexture)                                                          \
    X(10137, SetRandomWriteTargetBuffer)                                                           \
    X(10138, ClearRandomWriteTargets)                                                              \
    X(10139, CreateComputeProgram)                                                                 \
    X(10140, DestroyComputeProgram)                                                                \
    X(10141, ResolveComputeProgramResources)                                                       \
    X(10142, CreateComputeConstantBuffers)                                                         \
    X(10143, DestroyComputeConstantBuffers)                                                        \
    X(10144, CreateComputeBuffer)                                                                  \
    X(10145, DestroyComputeBuffer)                                                                 \
    X(10146, UpdateComputeConstantBuffers)                                                         \
    X(10147, BindComputeProgram)                                                                   \
    X(10148, UpdateComputeResources)                                                               \
    X(10149, DispatchComputeProgram)                                                               \
    X(10150, DrawNullGeometry)                                                                     \
    X(10151, DrawNullGeometryIndirect)                                                             \
    X(10154, SetStereoTarget)                                                                      \
    X(10155, StereoDeviceCall10)                                                                   \
    X(10156, StereoDeviceCall12)                                                                   \
    X(10157, StereoDeviceCall11)                                                                   \
    X(10158, SetTextureName)                                                                       \
    X(10159, SetRenderSurfaceName)                                                                 \
    X(10160, SetVertexBufferName)                                                                  \
    X(10161, SetIndexBufferName)                                                                   \
    X(10162, SetGpuProgramName)                                                                    \
    X(10163, SetActiveDisplay)

// The command id is the tag by which the worker chooses how to read what comes next in the stream,
// so client and worker must be built from the same list. The fixed 32-bit underlying type matches
// the id parameters of RunDeviceCommand and ReportUnhandledCommand. It also lets any 32-bit value
// from the stream be converted to this type, even one that no enumerator names, so an unknown id
// can still be held and reported.
enum ThreadedCommandId : std::uint32_t
{
// Token pasting builds the name: X(10004, Clear) becomes kGfxCmd_Clear = 10004. A repeated name
// stops the build here, but a repeated number does not, since two enumerators may share a value;
// that clash shows up only where both are used as labels of one switch.
#define ORVIX_THREADED_COMMAND_ENUM(id, name) kGfxCmd_##name = id,
    ORVIX_THREADED_COMMANDS(ORVIX_THREADED_COMMAND_ENUM)
#undef ORVIX_THREADED_COMMAND_ENUM
};

// The same ids as plain numbers, for code that has to walk them, which an enum does not allow.
// They stand in list order, which is not fully ascending: 10073 comes before 10071. A binary
// search would therefore need a sorted copy. The comma left after the last expanded entry is legal
// in a braced list.
inline constexpr std::uint32_t kThreadedCommandIds[] = {
#define ORVIX_THREADED_COMMAND_ID(id, name) id,
    ORVIX_THREADED_COMMANDS(ORVIX_THREADED_COMMAND_ID)
#undef ORVIX_THREADED_COMMAND_ID
};

// Lowest and highest id in the list. They are written by hand and nothing ties them to the list,
// so adding an id outside the range means changing them too. Lying between them does not make a
// number a command, because the list has gaps: 10002, 10072 and 10111 to 10116 are inside the
// range but name nothing.
inline constexpr std::uint32_t kFirstThreadedCommand = 10001;
// A table indexed by id minus kFirstThreadedCommand needs 10163 - 10001 + 1 = 163 slots, more than
// there are commands, because the gaps take slots as well.
inline constexpr std::uint32_t kLastThreadedCommand = 10163;

// The record of PresentFrame: signal byte, has-region byte, two zero bytes,
// present count; a 36-byte region record follows when has-region is set.
struct PresentFrameRecord
{
    // One byte each for the two flags, at offsets 0 and 1, rather than bool, whose size the
    // language leaves to the compiler.
    std::uint8_t signal;
    std::uint8_t hasRegion;
    // Fills offsets 2 and 3 so that presentCount falls on its 4-byte boundary at offset 4. As a
    // named field it can be written as zeros, whereas bytes of compiler padding would have no
    // defined value.
    std::uint8_t reserved[2];
    std::int32_t presentCount;
};
// The stream carries no field names or record sizes, so the reader advances by exactly what the
// writer reserved. A record that changed size on one side would shift the reading of everything
// after it. The size checks in this header turn an accidental layout change into a build error.
static_assert(sizeof(PresentFrameRecord) == 8);
// Size of the optional region alone, not of the whole command data: with hasRegion set, 8 + 36 =
// 44 bytes belong to the present, without it only 8. The reader must test hasRegion before reading
// on, or it would take the next command for a region.
inline constexpr std::uint32_t kPresentRegionBytes = 36;

// Bulk data streamed in chunks of this many bytes, each followed by a marker.
inline constexpr std::uint32_t kBufferDataChunkBytes = 4096;

// Records of the device-operation commands; each is one reservation, placed
// at its own alignment (8 when it holds a pointer).
struct ClearRecord
{
    // The flags travel with all three clear values, whichever of them the clear uses, so the
    // record has one fixed size and needs no conditional reads.
    std::int32_t flags;
    ColorRGBAf color;
    float depth;
    std::int32_t stencil;
};
// 4 bytes of flags, 16 of color, 4 of depth and 4 of stencil. There is no pointer, so an alignment
// of 4 is enough and no padding arises.
static_assert(sizeof(ClearRecord) == 28);

struct TextureParamsRecord
{
    // Textures are named by a 32-bit integer in this record and in the uploads below, not by a
    // pointer, so these records stay free of 8-byte alignment.
    std::int32_t texture;
    std::int32_t dimension;
    std::int32_t filter;
    std::int32_t wrap;
    std::int32_t anisotropy;
    float mipBias;
    std::uint8_t hasMips;
    // Fills offsets 25 to 27 after the one-byte flag, so that colorSpace starts at offset 28 and
    // the record ends at 32.
    std::uint8_t reserved[3];
    std::int32_t colorSpace;
};
static_assert(sizeof(TextureParamsRecord) == 32);

// Followed, per stage with a size above 0, by that stage's prepared values.
struct SetShadersRecord
{
    // The three arrays run in parallel: index i means the same shader stage in each of them. The
    // programs and parameters are passed by address only, so what they point to must stay alive
    // until the worker has replayed the command.
    GpuProgram* programs[kShaderTypeCount];
    const GpuProgramParameters* params[kShaderTypeCount];
    // Tells the reader how many value blocks follow and how long each one is. With sizes 64, 128,
    // 0, 0, 0, 0 two blocks follow, for stages 0 and 1, and the other stages add nothing to the
    // stream. Writer and reader must go through the stages in the same order and skip the same
    // ones, or the blocks are matched to the wrong stage.
    std::int32_t valueSizes[kShaderTypeCount];
};
// Each stage costs 8 + 8 + 4 = 20 bytes, so 120 holds for six stages with 64-bit pointers. A new
// shader stage or a 32-bit build stops here.
static_assert(sizeof(SetShadersRecord) == 120);

// Update of an index or vertex buffer; the data follows when hasData is set.
struct BufferUpdateRecord
{
    // An untyped pointer, because index and vertex buffers share this record. Nothing in the
    // record says which kind it is, so the command id has to decide the type it is cast back to.
    void* proxy;
    std::int32_t first;
    std::int32_t second;
    // 64 bits wide, so the size is not cut at 4 GB. Two 4-byte integers come before it, which puts
    // it at offset 16 without padding.
    std::uint64_t sizeBytes;
    std::int32_t flags;
    // Kept apart from sizeBytes so that an update can state a size and yet stream no data. The
    // reader has to go by this field, not by a nonzero size, when it decides whether to read a
    // block. As a full 32-bit integer it also ends the record at 32 bytes with no tail padding.
    std::int32_t hasData;
};
static_assert(sizeof(BufferUpdateRecord) == 32);

struct BufferWriteRecord
{
    // Untyped for the same reason as in BufferUpdateRecord: the kind of buffer comes from the
    // command id, not from the record.
    void* proxy;
    std::uint64_t offset;
    // Offset and length are both 64-bit, which keeps the record at three 8-byte fields without
    // gaps.
    std::uint64_t bytesWritten;
};
static_assert(sizeof(BufferWriteRecord) == 24);

// Followed by the stream records and the ranges.
struct DrawBuffersRecord
{
    IndexBuffer* indexBuffer;
    // The two counts are the only measure of what follows the header. The reader must take
    // streamCount stream records first and then rangeCount ranges, in the order they were written.
    std::int32_t streamCount;
    std::int32_t rangeCount;
    VertexDeclaration* declaration;
    ChannelAssigns channels;
};
// The fields take 8 + 4 + 4 + 8 + 36 = 60 bytes, and the 8-byte alignment of the pointers rounds
// that up to 64. The limit is therefore already reached: one more 4-byte field would still fit
// into the padding, but a pointer would break the check.
static_assert(sizeof(DrawBuffersRecord) <= 64, "the draw header is one 64-byte reservation");

struct BeginBatchingRecord
{
    // Held by value, so the caller's own channel assignments may change or go away once the
    // command is written.
    ChannelAssigns channels;
    std::uint32_t channelMask;
    std::uint32_t stride;
    // The fields before it end at offset 44 (36 + 4 + 4), so the compiler leaves 4 bytes of
    // padding and the pointer starts at 48.
    VertexDeclaration* declaration;
    std::uint64_t maxVertices;
    std::uint64_t maxIndices;
    std::int32_t topology;
};

struct BatchMeshRecord
{
    // The matrix is copied into the record, so each mesh of a batch keeps its own transform even
    // if the client changes its matrix before the worker gets here.
    Matrix4x4f matrix;
    BatchVertexSource vertices;
    std::uint32_t firstVertex;
    std::uint32_t vertexCount;
    // Only the address is in the record, unlike the matrix. The indices must stay valid and
    // unchanged until the worker has run the command. They are 16-bit, so one index can reach no
    // further than 65535.
    const std::uint16_t* indices;
    std::uint32_t indexCount;
    std::uint32_t transformFlags;
};

struct BatchSpriteRecord
{
    Matrix4x4f matrix;
    // The sprite source and the indices below are passed by address as well, so both must outlive
    // the replay of this command.
    const SpriteBatchSource* sprite;
    std::uint32_t vertexCount;
    const std::uint16_t* indices;
    std::uint32_t indexCount;
    std::uint32_t flags;
};
// 64 bytes of matrix, 8 of pointer and 4 of vertex count, then 4 of padding before the index
// pointer at offset 80, and two 4-byte fields that end the record at 96.
static_assert(sizeof(BatchSpriteRecord) == 96);

struct SkinOnGPURecord
{
    VertexStreamSource source;
    VertexBuffer* skinData;
    GPUSkinPoseBuffer* pose;
    VertexBuffer* destination;
    std::int32_t vertexCount;
    std::int32_t bonesPerVertex;
    std::uint32_t channelMask;
    // The last field, at offset 52. Three bytes of padding follow it, because the pointers give
    // the record an alignment of 8 and its size must be a multiple of that.
    std::uint8_t executeNow;
};
static_assert(sizeof(SkinOnGPURecord) == 56);

struct ColorSurfaceRecord
{
    std::int32_t texture;
    std::int32_t width;
    std::int32_t height;
    std::int32_t samples;
    std::int32_t depthSlices;
    std::int32_t dimension;
    std::int32_t format;
    // The last of eight 4-byte fields, which make up the 32 bytes. DepthSurfaceRecord has one
    // field fewer, no depthSlices, and its format sits at another offset, so the two cannot be
    // read through one another.
    std::uint32_t createFlags;
};
static_assert(sizeof(ColorSurfaceRecord) == 32);

struct DepthSurfaceRecord
{
    std::int32_t texture;
    std::int32_t width;
    std::int32_t height;
    std::int32_t samples;
    std::int32_t dimension;
    std::int32_t depthFormat;
    std::uint32_t createFlags;
};
static_assert(sizeof(DepthSurfaceRecord) == 28);

// Three integers without names of their own. Their meaning depends on the command that carries
// them, so writer and reader must agree on the order, and the compiler cannot catch a swap.
struct ThreeValuesRecord
{
    std::int32_t values[3];
};

struct SurfaceRenderedRecord
{
    // Untyped, and the record holds nothing that tells the surface's real type, so the reader has
    // to know it from the command.
    void* surface;
    std::int32_t dimension;
    std::int32_t face;
};
static_assert(sizeof(SurfaceRenderedRecord) == 16);

struct NativeTextureRecord
{
    std::int32_t texture;
    // Fills offsets 4 to 7 so that the 8-byte handle starts at offset 8.
    std::int32_t reserved;
    // A 64-bit integer holds a pointer as well as a small integer name, so one record serves
    // backends with either kind of native handle.
    std::int64_t nativeHandle;
    std::int32_t further;
    std::int32_t unused;
};
static_assert(sizeof(NativeTextureRecord) == 24);

// The texture uploads; the data follows each record (by pointer when bit 0
// of the upload flags is set).
struct UploadTexture2DRecord
{
    std::int32_t texture;
    std::int32_t dimension;
    // Size of the data that follows the record. When bit 0 of uploadFlags is set only an address
    // travels, and the bytes behind it must stay valid until the worker has read them; otherwise
    // the bytes themselves are in the stream and the caller's copy is free once they are written.
    std::int32_t dataSize;
    std::int32_t width;
    std::int32_t height;
    std::int32_t format;
    std::int32_t mipCount;
    std::uint32_t uploadFlags;
    std::int32_t usageMode;
    std::int32_t colorSpace;
};
static_assert(sizeof(UploadTexture2DRecord) == 40);

// Unlike the three whole-texture uploads, this record has no flags field, so it cannot itself tell
// the reader that its data comes by pointer.
struct UploadSubData2DRecord
{
    std::int32_t texture;
    std::int32_t dataSize;
    std::int32_t mipLevel;
    std::int32_t x;
    std::int32_t y;
    std::int32_t width;
    std::int32_t height;
    std::int32_t format;
    std::int32_t colorSpace;
};
static_assert(sizeof(UploadSubData2DRecord) == 36);

struct UploadTextureCubeRecord
{
    std::int32_t texture;
    std::int32_t dataSize;
    std::int32_t faceDataSize;
    // One edge length is enough, because the faces of a cube texture are square.
    std::int32_t size;
    std::int32_t format;
    std::int32_t mipCount;
    std::uint32_t uploadFlags;
    std::int32_t colorSpace;
};
static_assert(sizeof(UploadTextureCubeRecord) == 32);

struct UploadTexture3DRecord
{
    std::int32_t texture;
    std::int32_t dataSize;
    std::int32_t width;
    std::int32_t height;
    std::int32_t depth;
    std::int32_t format;
    std::int32_t mipCount;
    std::uint32_t uploadFlags;
};
static_assert(sizeof(UploadTexture3DRecord) == 32);

// The worker stores the answer through the pointer before it signals.
struct TextureQueryRecord
{
    // Six 4-byte integers take 24 bytes, which leaves the pointer on an 8-byte boundary without
    // padding.
    std::int32_t arguments[6];
    // Points into the waiting side's memory. It must stay valid until the signal has been
    // received, and the answer may be read only after that.
    TextureQueryAnswer* result;
};
static_assert(sizeof(TextureQueryRecord) == 32);

// The data follows only when dataSize is not 0.
struct TextureDataRecord
{
    std::int32_t texture;
    std::int32_t words[3];
    // Not the last field: the record continues with one more integer, so any data starts after the
    // full 24 bytes and not directly behind the size.
    std::int32_t dataSize;
    std::int32_t further;
};
static_assert(sizeof(TextureDataRecord) == 24);

struct CaptureScreenshotRecord
{
    std::int32_t x;
    std::int32_t y;
    std::int32_t width;
    std::int32_t height;
    // Both pointers lead to memory outside the stream, so the image buffer and the result byte
    // must stay alive until the worker has finished the capture.
    std::uint8_t* destination;
    std::uint8_t* result;
};
static_assert(sizeof(CaptureScreenshotRecord) == 32);

class ImageReference;
struct ReadbackImageRecord
{
    ImageReference* image;
    std::int32_t x;
    std::int32_t y;
    std::int32_t width;
    std::int32_t height;
    std::int32_t destinationX;
    std::int32_t destinationY;
    // A single byte reached by address. The outcome cannot come back through the stream, which
    // runs only from client to worker.
    std::uint8_t* result;
};
static_assert(sizeof(ReadbackImageRecord) == 40);

struct GrabRecord
{
    // The pointers come first and the four integers after them, which gives 16 + 16 = 32 bytes
    // without padding.
    void* color;
    void* depth;
    std::int32_t x;
    std::int32_t y;
    std::int32_t width;
    std::int32_t height;
};
static_assert(sizeof(GrabRecord) == 32);

struct ImmediateTexCoordRecord
{
    std::int32_t unit;
    float x;
    float y;
    float z;
};
static_assert(sizeof(ImmediateTexCoordRecord) == 16);

// Followed by a copy of the channel assignments when hasChannels is 1.
struct ImmediateBeginRecord
{
    std::int32_t topology;
    // A flag for the reader: with 1, the 36 bytes of a ChannelAssigns follow, so 8 + 36 = 44 bytes
    // belong to the command; without it, only these 8.
    std::int32_t hasChannels;
};
static_assert(sizeof(ImmediateBeginRecord) == 8);
// Several records depend on this size. DrawBuffersRecord stays within 64 bytes because of it, and
// DynamicChunkDrawRecord fills exactly the 4 bytes that 36 lacks to the next multiple of 8.
static_assert(sizeof(ChannelAssigns) == 36);

// The worker gathers per-entry compute values into arrays of this many.
inline constexpr int kMaxComputeEntries = 16;

struct ExternalCallbackRecord
{
    // The function takes an int, but the record has no field for that argument, so its value has
    // to come from elsewhere when the callback is run.
    void (*callback)(int);
};

struct ResolveComputeRecord
{
    ThreadedComputeProgramCell* cell;
    ComputeKernelResources* kernel;
    // Pointers to the vectors themselves, not to their elements. The vector objects must neither
    // move nor be destroyed, nor be changed by another thread, while the worker may still use
    // them.
    std::vector<ComputeConstantBuffer>* constantBuffers;
    std::vector<ComputeParameter>* parameters;
    std::uint8_t merge;
    // Fills offsets 33 to 39 behind the one-byte merge flag, so the 8-byte alignment adds no
    // unnamed padding.
    std::uint8_t unused[7];
};
static_assert(sizeof(ResolveComputeRecord) == 40);

// Followed by the name's text with its zero, in a reservation rounded up to 4.
struct TextureNameRecord
{
    std::int32_t texture;
    // A name of five letters takes six bytes with its zero, so its reservation is 8 bytes. The
    // reader must round up in the same way as the writer, or it would start the next read inside
    // the leftover bytes.
    std::int32_t length;
};
static_assert(sizeof(TextureNameRecord) == 8);
// The counterpart for objects known by address instead of by a texture number. The pointer is
// untyped, so the command id has to tell what kind of object is being named.
struct ObjectNameRecord
{
    const void* object;
    std::int32_t length;
    // Fills the record to 16 bytes, the multiple of 8 that its pointer calls for.
    std::int32_t unused;
};
static_assert(sizeof(ObjectNameRecord) == 16);

// The caller's text and output record stay alive: the client waits for the
// worker, which stores the program in the client's slot.
struct CreateGpuProgramRecord
{
    // No length travels with the text, so its end has to be found in the text itself.
    const char* text;
    CreateGpuProgramOutput* output;
    GpuProgram** result;
};
static_assert(sizeof(CreateGpuProgramRecord) == 24);

// An ended dynamic chunk: followed by the vertex bytes (vertexCount x stride)
// streamed, then, when indexCount is not 0, the 16-bit indices streamed.
struct DynamicChunkEndRecord
{
    std::int32_t stride;
    std::int32_t vertexCount;
    // Both this and vertexCount set how much the reader takes from the stream. With a stride of
    // 32, 100 vertices and 150 indices, 3200 vertex bytes come first and then 300 index bytes.
    // With 0 indices no index block was written, and trying to read one would consume the next
    // command.
    std::int32_t indexCount;
    std::int32_t topology;
    ChunkRecord* record;
};
static_assert(sizeof(DynamicChunkEndRecord) == 24);

// A dynamic chunk's draw, with copies of the caller's channels and handle.
struct DynamicChunkDrawRecord
{
    ChannelAssigns channels;
    // The channels end at offset 36; these 4 bytes bring the declaration pointer to offset 40.
    std::uint8_t unused[4];
    VertexDeclaration* declaration;
    ChunkHandle chunk;
    std::int32_t stride;
    std::int32_t firstVertex;
    std::int32_t vertexCount;
    // Counted in bytes, not in indices: with 16-bit indices, index 30 starts at byte 60. The
    // neighbouring firstVertex carries no such unit and is scaled by the stride instead.
    std::int32_t firstIndexByte;
    std::int32_t indexCount;
    std::uint8_t unusedTail[4];
};
// 36 + 4 + 8 bytes lie before the chunk handle and 20 + 4 after it, which leaves 24 bytes for the
// handle. If the handle grows, this check fails and the layout has to be worked out again.
static_assert(sizeof(DynamicChunkDrawRecord) == 96);
