// The GPU framework's objects and calls the engine's second device makes,
// executed on Vulkan (Mesa's software driver on this system) so that what is
// encoded is drawn and can be read back. Beside the execution every encoder
// call is kept in the device's command log, and misuse the framework would
// reject is reported into its validation log instead of being executed.
//
// Objects are held through strong references (std::shared_ptr). A device and
// what is made from it are used by one thread at a time; completion handlers
// run on the device's own completion thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace mtl
{
struct Context;
struct ShaderModule;
struct PipelineObjects;

enum class PixelFormat : std::uint32_t
{
    Invalid = 0,
    A8Unorm = 1,
    R8Unorm = 10,
    R8Unorm_sRGB = 11,
    R16Unorm = 20,
    R16Float = 25,
    RG8Unorm = 30,
    B5G6R5Unorm = 40,
    A1BGR5Unorm = 41,
    ABGR4Unorm = 42,
    R32Uint = 53,
    R32Float = 55,
    RG16Float = 65,
    RGBA8Unorm = 70,
    RGBA8Unorm_sRGB = 71,
    BGRA8Unorm = 80,
    BGRA8Unorm_sRGB = 81,
    RGB10A2Unorm = 90,
    RG11B10Float = 92,
    RG32Uint = 103,
    RG32Float = 105,
    RGBA16Float = 115,
    RGBA32Uint = 123,
    RGBA32Float = 125,
    PVRTC_RGB_2BPP = 160,
    PVRTC_RGB_2BPP_sRGB = 161,
    PVRTC_RGB_4BPP = 162,
    PVRTC_RGB_4BPP_sRGB = 163,
    PVRTC_RGBA_2BPP = 164,
    PVRTC_RGBA_2BPP_sRGB = 165,
    PVRTC_RGBA_4BPP = 166,
    PVRTC_RGBA_4BPP_sRGB = 167,
    EAC_R11Unorm = 170,
    EAC_R11Snorm = 172,
    EAC_RG11Unorm = 174,
    EAC_RG11Snorm = 176,
    EAC_RGBA8 = 178,
    EAC_RGBA8_sRGB = 179,
    ETC2_RGB8 = 180,
    ETC2_RGB8_sRGB = 181,
    ETC2_RGB8A1 = 182,
    ETC2_RGB8A1_sRGB = 183,
    Depth32Float = 252,
    Stencil8 = 253,
    Depth32Float_Stencil8 = 260,
};

// Bytes of one texel; 0 for a format this layer cannot create.
std::size_t BytesPerPixel(PixelFormat format);
bool IsDepthFormat(PixelFormat format);
bool IsStencilFormat(PixelFormat format);

enum class TextureType : std::uint32_t
{
    Type2D = 2,
    Type2DMultisample = 4,
    TypeCube = 5,
    Type3D = 7,
};

enum class LoadAction : std::uint32_t
{
    DontCare = 0,
    Load = 1,
    Clear = 2,
};

enum class StoreAction : std::uint32_t
{
    DontCare = 0,
    Store = 1,
    MultisampleResolve = 2,
};

enum class VertexFormat : std::uint32_t
{
    Invalid = 0,
    UChar2 = 1,
    UChar3 = 2,
    UChar4 = 3,
    UChar4Normalized = 9,
    Char2Normalized = 10,
    Char3Normalized = 11,
    Char4Normalized = 12,
    Half2 = 25,
    Half3 = 26,
    Half4 = 27,
    Float = 28,
    Float2 = 29,
    Float3 = 30,
    Float4 = 31,
};

enum class VertexStepFunction : std::uint32_t
{
    Constant = 0,
    PerVertex = 1,
};

struct ClearColor
{
    double red = 0.0, green = 0.0, blue = 0.0, alpha = 1.0;
};

struct Viewport
{
    double originX = 0.0, originY = 0.0, width = 0.0, height = 0.0, znear = 0.0, zfar = 1.0;
    bool operator==(const Viewport&) const = default;
};

struct ScissorRect
{
    std::uint64_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const ScissorRect&) const = default;
};

// A box of texels: origin and size.
struct Region
{
    std::uint32_t x = 0, y = 0, z = 0;
    std::uint32_t width = 0, height = 0, depth = 1;
};

class Object
{
public:
    virtual ~Object() = default;
    void setLabel(std::string_view label) { m_Label = label; }
    const std::string& label() const { return m_Label; }

private:
    std::string m_Label;
};

// A descriptor class found by name; alloc_init makes a fresh object of it.
class Class
{
public:
    const char* name() const { return m_Name; }
    std::shared_ptr<Object> alloc_init() const { return m_Make(); }

    Class(const char* name, std::shared_ptr<Object> (*make)()) : m_Name(name), m_Make(make) {}

private:
    const char* m_Name;
    std::shared_ptr<Object> (*m_Make)();
};
// The class of that name, null when the framework has none.
const Class* ClassNamed(std::string_view name);
// A fresh object of a class looked up before, as the type the caller expects
// (null when the class is null or of another type).
template <typename T> std::shared_ptr<T> New(const Class* cls)
{
    return cls != nullptr ? std::dynamic_pointer_cast<T>(cls->alloc_init()) : nullptr;
}

class Texture;

class Buffer : public Object
{
public:
    ~Buffer() override;
    void* contents() { return m_Contents; }
    std::size_t length() const { return m_Length; }
    std::uint64_t objectID() const { return m_ID; }

private:
    friend struct Context;
    friend class Device;
    friend class Texture;
    friend class BlitCommandEncoder;
    friend class RenderCommandEncoder;
    std::shared_ptr<Context> m_Context;
    std::uint64_t m_ID = 0;
    std::uint64_t m_Buffer = 0;
    std::uint64_t m_Memory = 0;
    void* m_Contents = nullptr;
    std::size_t m_Length = 0;
};

// What a call that can fail reports beside its null result.
class Error : public Object
{
public:
    Error(std::string description, std::string failureReason)
        : m_Description(std::move(description)), m_FailureReason(std::move(failureReason))
    {
    }
    const std::string& localizedDescription() const { return m_Description; }
    const std::string& localizedFailureReason() const { return m_FailureReason; }

private:
    std::string m_Description, m_FailureReason;
};

// Nothing on this system compiles the framework's shading language. A program
// text therefore carries, after its source, the SPIR-V built from the same
// program at build time, in sections between these two markers (a comment to
// the shading language): 32-bit words in hexadecimal separated by white
// space, one SPIR-V module per section. cmake/MetalPrograms.cmake writes them.
inline constexpr std::string_view kSpirvSectionBegin = "/*@spirv";
inline constexpr std::string_view kSpirvSectionEnd = "@*/";

enum class FunctionType : std::uint32_t
{
    Vertex = 1,
    Fragment = 2,
};

// One SPIR-V section of a program text: its words and its entry points.
struct ProgramEntryPoint
{
    std::string name;
    FunctionType type;
};
struct ProgramSection
{
    std::vector<std::uint32_t> words;
    std::vector<ProgramEntryPoint> entries;
};
// Reads every section of a program text (it comes with outside data, so
// every word and count is checked). False, with the compile error's reason
// in *problem, for a text without a section, an unclosed section, a token
// that is no 32-bit hexadecimal word, words that are no SPIR-V module or a
// truncated one, or an entry point that is neither a vertex nor a fragment
// function; the words are not otherwise validated.
bool ReadProgramSections(std::string_view source, std::vector<ProgramSection>& sections,
                         std::string* problem);

class Function : public Object
{
public:
    const std::string& name() const { return m_Name; }
    FunctionType functionType() const { return m_Type; }

private:
    friend class Library;
    friend class Device;
    std::string m_Name;
    FunctionType m_Type = FunctionType::Vertex;
    std::shared_ptr<ShaderModule> m_Module;
};

class Library : public Object
{
public:
    // The text it was made from, whole.
    const std::string& source() const { return m_Source; }
    // The entry points of its SPIR-V sections, in the order they appear.
    std::vector<std::string> functionNames() const;
    // Null when the library has no function of that name.
    std::shared_ptr<Function> newFunctionWithName(std::string_view name) const;

private:
    friend class Device;
    std::string m_Source;
    std::vector<std::shared_ptr<Function>> m_Functions;
};

class TextureDescriptor : public Object
{
public:
    TextureType textureType = TextureType::Type2D;
    PixelFormat pixelFormat = PixelFormat::RGBA8Unorm;
    std::uint32_t width = 1, height = 1, depth = 1;
    std::uint32_t mipmapLevelCount = 1;
    std::uint32_t sampleCount = 1;
};

// Shared from its own pointer: the engine keeps a texture's address in its
// native texture map.
class Texture : public Object, public std::enable_shared_from_this<Texture>
{
public:
    ~Texture() override;
    TextureType textureType() const { return m_Type; }
    PixelFormat pixelFormat() const { return m_Format; }
    std::uint32_t width() const { return m_Width; }
    std::uint32_t height() const { return m_Height; }
    std::uint32_t depth() const { return m_Depth; }
    std::uint32_t mipmapLevelCount() const { return m_Levels; }
    std::uint32_t sampleCount() const { return m_Samples; }
    // Six for a cube, else one.
    std::uint32_t sliceCount() const { return m_Type == TextureType::TypeCube ? 6u : 1u; }
    std::uint64_t objectID() const { return m_ID; }

    // Writes the region of one level and slice (a cube face) from the CPU,
    // at once. Rows are bytesPerRow apart and the region's depth slices
    // bytesPerImage apart. Formats this layer cannot create reject it.
    void replaceRegion(const Region& region, std::uint32_t level, std::uint32_t slice,
                       const void* bytes, std::size_t bytesPerRow, std::size_t bytesPerImage);
    void replaceRegion(const Region& region, std::uint32_t level, const void* bytes,
                       std::size_t bytesPerRow)
    {
        replaceRegion(region, level, 0, bytes, bytesPerRow, 0);
    }
    // Reads the region of a level of slice 0 into the CPU (GPU work that
    // writes the texture must have completed).
    void getBytes(void* bytes, std::size_t bytesPerRow, const Region& region, std::uint32_t level);

private:
    friend struct Context;
    friend class Device;
    friend class CommandBuffer;
    friend class RenderCommandEncoder;
    friend class BlitCommandEncoder;
    // Checks a region of a level and slice against the texture ("call: why"
    // into the validation log when it does not fit).
    bool CheckRegion(const char* call, const Region& region, std::uint32_t level,
                     std::uint32_t slice, std::size_t bytesPerRow);
    // The view of one level and slice, made on first use.
    std::uint64_t AttachmentView(std::uint32_t level, std::uint32_t slice);
    // The view of every level and slice for sampling, made on first use.
    std::uint64_t SampledView();

    std::shared_ptr<Context> m_Context;
    std::uint64_t m_ID = 0;
    std::uint64_t m_Image = 0;
    std::uint64_t m_Memory = 0;
    std::vector<std::pair<std::uint32_t, std::uint64_t>> m_Views;
    TextureType m_Type = TextureType::Type2D;
    PixelFormat m_Format = PixelFormat::Invalid;
    std::uint32_t m_Width = 0, m_Height = 0, m_Depth = 1, m_Levels = 1, m_Samples = 1;
};

class RenderPassAttachmentDescriptor : public Object
{
public:
    std::shared_ptr<Texture> texture;
    std::uint32_t level = 0;
    std::uint32_t slice = 0;
    LoadAction loadAction = LoadAction::DontCare;
    StoreAction storeAction = StoreAction::DontCare;
    std::shared_ptr<Texture> resolveTexture;
};
class RenderPassColorAttachmentDescriptor : public RenderPassAttachmentDescriptor
{
public:
    ClearColor clearColor;
};
class RenderPassDepthAttachmentDescriptor : public RenderPassAttachmentDescriptor
{
public:
    double clearDepth = 1.0;
};
class RenderPassStencilAttachmentDescriptor : public RenderPassAttachmentDescriptor
{
public:
    std::uint32_t clearStencil = 0;
};

constexpr int kMaxColorAttachments = 8;

class RenderPassDescriptor : public Object
{
public:
    std::array<std::shared_ptr<RenderPassColorAttachmentDescriptor>, kMaxColorAttachments>
        colorAttachments;
    std::shared_ptr<RenderPassDepthAttachmentDescriptor> depthAttachment;
    std::shared_ptr<RenderPassStencilAttachmentDescriptor> stencilAttachment;
};

class VertexAttributeDescriptor : public Object
{
public:
    VertexFormat format = VertexFormat::Invalid;
    std::uint32_t offset = 0;
    std::uint32_t bufferIndex = 0;
};
class VertexBufferLayoutDescriptor : public Object
{
public:
    std::uint32_t stride = 0;
    VertexStepFunction stepFunction = VertexStepFunction::PerVertex;
    std::uint32_t stepRate = 1;
};
constexpr int kMaxVertexAttributes = 31;
constexpr int kMaxBufferArguments = 31;
class VertexDescriptor : public Object
{
public:
    std::array<std::shared_ptr<VertexAttributeDescriptor>, kMaxVertexAttributes> attributes;
    std::array<std::shared_ptr<VertexBufferLayoutDescriptor>, kMaxBufferArguments> layouts;
};

// Descriptors of the state objects; the layer keeps their values for the
// device's pipelines. Compare functions: 0 never, 1 less, 2 equal, 3 less or
// equal, 4 greater, 5 not equal, 6 greater or equal, 7 always; stencil
// operations: 0 keep, 1 zero, 2 replace, 3 increment clamp, 4 decrement
// clamp, 5 invert, 6 increment wrap, 7 decrement wrap.
class StencilDescriptor : public Object
{
public:
    std::uint32_t stencilCompareFunction = 7;
    std::uint32_t stencilFailureOperation = 0, depthFailureOperation = 0,
                  depthStencilPassOperation = 0;
    std::uint32_t readMask = 0xFF, writeMask = 0xFF;
};
class DepthStencilDescriptor : public Object
{
public:
    std::uint32_t depthCompareFunction = 7;
    bool depthWriteEnabled = false;
    std::shared_ptr<StencilDescriptor> frontFaceStencil, backFaceStencil;
};
// Blend factors: 0 zero, 1 one, 2 source colour, 3 one minus source colour,
// 4 source alpha, 5 one minus source alpha, 6 destination colour, 7 one
// minus destination colour, 8 destination alpha, 9 one minus destination
// alpha, 10 source alpha saturated. Operations: 0 add, 1 subtract, 2 reverse
// subtract, 3 min, 4 max.
// An immutable depth-stencil state made from a descriptor (its stencil
// descriptors copied; a face without one has no stencil test).
class DepthStencilState : public Object
{
public:
    std::uint64_t objectID() const { return m_ID; }
    std::uint32_t depthCompareFunction() const { return m_Depth.depthCompareFunction; }
    bool depthWriteEnabled() const { return m_Depth.depthWriteEnabled; }
    const StencilDescriptor* frontFaceStencil() const { return m_HasFront ? &m_Front : nullptr; }
    const StencilDescriptor* backFaceStencil() const { return m_HasBack ? &m_Back : nullptr; }

private:
    friend class Device;
    std::uint64_t m_ID = 0;
    DepthStencilDescriptor m_Depth;
    StencilDescriptor m_Front, m_Back;
    bool m_HasFront = false, m_HasBack = false;
};

class RenderPipelineColorAttachmentDescriptor : public Object
{
public:
    PixelFormat pixelFormat = PixelFormat::Invalid;
    bool blendingEnabled = false;
    std::uint32_t writeMask = 0xF;
    std::uint32_t rgbBlendOperation = 0, alphaBlendOperation = 0;
    std::uint32_t sourceRGBBlendFactor = 1, sourceAlphaBlendFactor = 1;
    std::uint32_t destinationRGBBlendFactor = 0, destinationAlphaBlendFactor = 0;
};
class RenderPipelineDescriptor : public Object
{
public:
    std::array<std::shared_ptr<RenderPipelineColorAttachmentDescriptor>, kMaxColorAttachments>
        colorAttachments;
    PixelFormat depthAttachmentPixelFormat = PixelFormat::Invalid;
    PixelFormat stencilAttachmentPixelFormat = PixelFormat::Invalid;
    std::uint32_t sampleCount = 1;
    std::shared_ptr<VertexDescriptor> vertexDescriptor;
    std::shared_ptr<Function> vertexFunction, fragmentFunction;
};

// An immutable pipeline made from a descriptor; only depth and stencil tests
// are not part of it yet (they are off).
class RenderPipelineState : public Object
{
public:
    std::uint64_t objectID() const { return m_ID; }

private:
    friend class Device;
    friend class RenderCommandEncoder;
    std::uint64_t m_ID = 0;
    std::shared_ptr<PipelineObjects> m_Objects;
    std::array<PixelFormat, kMaxColorAttachments> m_ColorFormats{};
    PixelFormat m_DepthFormat = PixelFormat::Invalid, m_StencilFormat = PixelFormat::Invalid;
    std::uint32_t m_SampleCount = 1;
    // Vertex buffer indices the vertex descriptor reads.
    std::uint32_t m_VertexBufferMask = 0;
};

enum class PrimitiveType : std::uint32_t
{
    Point = 0,
    Line = 1,
    LineStrip = 2,
    Triangle = 3,
    TriangleStrip = 4,
};
class SamplerDescriptor : public Object
{
public:
    std::uint32_t minFilter = 0, magFilter = 0, mipFilter = 0;
    std::uint32_t sAddressMode = 0, tAddressMode = 0, rAddressMode = 0;
    std::uint32_t maxAnisotropy = 1;
};
// An immutable sampler made from a descriptor.
class SamplerState : public Object
{
public:
    ~SamplerState() override;
    std::uint64_t objectID() const { return m_ID; }
    const SamplerDescriptor& descriptor() const { return m_Descriptor; }

private:
    friend class Device;
    friend class RenderCommandEncoder;
    std::shared_ptr<Context> m_Context;
    std::uint64_t m_ID = 0;
    std::uint64_t m_Sampler = 0;
    SamplerDescriptor m_Descriptor;
};

// The command log: one typed record per encoder call, in call order.
struct AttachmentRecord
{
    std::uint64_t texture = 0;
    std::uint64_t resolveTexture = 0;
    std::uint32_t level = 0, slice = 0;
    LoadAction loadAction = LoadAction::DontCare;
    StoreAction storeAction = StoreAction::DontCare;
};
struct BeginRenderPassRecord
{
    std::uint64_t commandBuffer = 0;
    std::array<AttachmentRecord, kMaxColorAttachments> color{};
    std::uint32_t colorMask = 0;
    ClearColor clearColor[kMaxColorAttachments];
    bool hasDepth = false, hasStencil = false;
    AttachmentRecord depth, stencil;
    double clearDepth = 1.0;
    std::uint32_t clearStencil = 0;
};
struct SetViewportRecord
{
    Viewport viewport;
};
struct SetScissorRecord
{
    ScissorRect rect;
};
struct EndEncodingRecord
{
    bool render = true;
};
struct GenerateMipmapsRecord
{
    std::uint64_t texture = 0;
};
struct CopyTextureToBufferRecord
{
    std::uint64_t texture = 0, buffer = 0;
    std::uint32_t slice = 0, level = 0, x = 0, y = 0, width = 0, height = 0;
};
struct CommitRecord
{
    std::uint64_t commandBuffer = 0;
};
struct SetRenderPipelineStateRecord
{
    std::uint64_t pipeline = 0;
};
struct SetVertexBufferRecord
{
    std::uint64_t buffer = 0;
    std::size_t offset = 0;
    std::uint32_t index = 0;
};
struct SetDepthStencilStateRecord
{
    std::uint64_t state = 0;
    std::uint32_t stencilReference = 0;
};
// Cull: 0 none, 1 front, 2 back; winding: 0 clockwise, 1 counter-clockwise;
// fill: 0 fill, 1 lines.
struct SetRasterRecord
{
    std::uint32_t cullMode = 0, winding = 0, fillMode = 0;
    float depthBias = 0.0f, slopeScale = 0.0f, clamp = 0.0f;
};
struct DrawIndexedPrimitivesRecord
{
    PrimitiveType primitiveType = PrimitiveType::Triangle;
    std::uint32_t indexCount = 0;
    std::uint64_t indexBuffer = 0;
    std::size_t indexBufferOffset = 0;
};
struct ReplaceRegionRecord
{
    std::uint64_t texture = 0;
    Region region;
    std::uint32_t level = 0, slice = 0;
    std::size_t bytesPerRow = 0, bytesPerImage = 0;
};
struct CopyTextureToTextureRecord
{
    std::uint64_t source = 0, destination = 0;
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
};
// A texture or sampler bound for one stage (1 vertex, 2 fragment).
struct SetTextureRecord
{
    std::uint32_t stage = 0;
    std::uint64_t texture = 0;
    std::uint32_t index = 0;
};
struct SetSamplerStateRecord
{
    std::uint32_t stage = 0;
    std::uint64_t sampler = 0;
    std::uint32_t index = 0;
};
struct SetFragmentBufferRecord
{
    std::uint64_t buffer = 0;
    std::size_t offset = 0;
    std::uint32_t index = 0;
};
struct DrawPrimitivesRecord
{
    PrimitiveType primitiveType = PrimitiveType::Triangle;
    std::uint32_t vertexStart = 0, vertexCount = 0;
};
using CommandRecord =
    std::variant<BeginRenderPassRecord, SetViewportRecord, SetScissorRecord, EndEncodingRecord,
                 GenerateMipmapsRecord, CopyTextureToBufferRecord, CommitRecord,
                 SetRenderPipelineStateRecord, SetVertexBufferRecord, DrawPrimitivesRecord,
                 ReplaceRegionRecord, CopyTextureToTextureRecord, SetTextureRecord,
                 SetSamplerStateRecord, SetFragmentBufferRecord, SetDepthStencilStateRecord,
                 SetRasterRecord, DrawIndexedPrimitivesRecord>;

class CommandBuffer;

class RenderCommandEncoder : public Object
{
public:
    ~RenderCommandEncoder() override;
    void setViewport(const Viewport& viewport);
    void setScissorRect(const ScissorRect& rect);
    void setRenderPipelineState(const std::shared_ptr<RenderPipelineState>& pipeline);
    void setVertexBuffer(const std::shared_ptr<Buffer>& buffer, std::size_t offset,
                         std::uint32_t index);
    // Textures, samplers and fragment buffers are checked, kept alive for the
    // command buffer and logged. Fragment textures 0 to 3 with the sampler of
    // the same index (linear and clamped without one) are what shaders
    // sample; vertex buffer 0 (when the pipeline reads no stream from it)
    // and fragment buffer 0 are their uniform buffers (set 0, bindings 8 and
    // 9). Vertex textures are not read by shaders yet.
    void setFragmentBuffer(const std::shared_ptr<Buffer>& buffer, std::size_t offset,
                           std::uint32_t index);
    void setVertexTexture(const std::shared_ptr<Texture>& texture, std::uint32_t index);
    void setFragmentTexture(const std::shared_ptr<Texture>& texture, std::uint32_t index);
    void setVertexSamplerState(const std::shared_ptr<SamplerState>& sampler, std::uint32_t index);
    void setFragmentSamplerState(const std::shared_ptr<SamplerState>& sampler,
                                 std::uint32_t index);
    // Depth-stencil and raster state apply to the draws that follow (each
    // call logs the encoder's whole raster state).
    void setDepthStencilState(const std::shared_ptr<DepthStencilState>& state);
    void setStencilReferenceValue(std::uint32_t value);
    void setCullMode(std::uint32_t mode);
    void setFrontFacingWinding(std::uint32_t winding);
    void setDepthBias(float depthBias, float slopeScale, float clamp);
    // Lines (1) are reported when drawn: this layer fills triangles only.
    void setTriangleFillMode(std::uint32_t mode);
    // Checked against the pipeline and the pass; a point or line type is
    // reported, this layer draws triangles only.
    void drawPrimitives(PrimitiveType primitiveType, std::uint32_t vertexStart,
                        std::uint32_t vertexCount);
    // 16-bit indices (index type 0) from the buffer at the byte offset.
    void drawIndexedPrimitives(PrimitiveType primitiveType, std::uint32_t indexCount,
                               std::uint32_t indexType, const std::shared_ptr<Buffer>& indexBuffer,
                               std::size_t indexBufferOffset);
    void endEncoding();

private:
    friend class CommandBuffer;
    bool Usable(const char* call);
    // Checks a draw against the pipeline and the pass; binds the vertex
    // buffers and the dynamic state.
    bool PrepareDraw(const char* call, PrimitiveType primitiveType);
    void LogRaster();
    void Bind(const char* call, std::uint32_t stage, const std::shared_ptr<Object>& object,
              std::uint64_t id, std::uint32_t index, bool texture);
    std::shared_ptr<Context> m_Context;
    CommandBuffer* m_CommandBuffer = nullptr;
    std::uint32_t m_Width = 0, m_Height = 0;
    // The pass's attachments, which the pipeline must match.
    std::array<PixelFormat, kMaxColorAttachments> m_ColorFormats{};
    PixelFormat m_DepthFormat = PixelFormat::Invalid, m_StencilFormat = PixelFormat::Invalid;
    std::uint32_t m_SampleCount = 1;
    std::shared_ptr<RenderPipelineState> m_Pipeline;
    std::array<std::pair<std::shared_ptr<Buffer>, std::size_t>, kMaxBufferArguments> m_Buffers;
    std::uint32_t m_BoundBufferMask = 0;
    std::shared_ptr<DepthStencilState> m_DepthStencil;
    std::uint32_t m_StencilReference = 0;
    std::array<std::shared_ptr<Texture>, 4> m_FragmentTextures;
    std::pair<std::shared_ptr<Buffer>, std::size_t> m_FragmentBuffer;
    std::array<std::shared_ptr<SamplerState>, 4> m_FragmentSamplers;
    SetRasterRecord m_Raster;
    bool m_Ended = false;
};

class BlitCommandEncoder : public Object
{
public:
    ~BlitCommandEncoder() override;
    void generateMipmapsForTexture(const std::shared_ptr<Texture>& texture);
    void copyFromTexture(const std::shared_ptr<Texture>& texture, std::uint32_t slice,
                         std::uint32_t level, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                         std::uint32_t height, const std::shared_ptr<Buffer>& buffer,
                         std::size_t offset, std::size_t bytesPerRow);
    // Texture to texture: slice 0, level 0 of both, formats equal, neither
    // multisampled; the region starts at (x, y) in the source and at (0, 0)
    // in the destination.
    void copyFromTexture(const std::shared_ptr<Texture>& source, std::uint32_t x, std::uint32_t y,
                         std::uint32_t width, std::uint32_t height,
                         const std::shared_ptr<Texture>& destination);
    void endEncoding();

private:
    friend class CommandBuffer;
    bool Usable(const char* call);
    std::shared_ptr<Context> m_Context;
    CommandBuffer* m_CommandBuffer = nullptr;
    bool m_Ended = false;
};

enum class CommandBufferStatus
{
    NotEnqueued = 0,
    Committed = 2,
    Completed = 4,
};

class CommandBuffer : public Object, public std::enable_shared_from_this<CommandBuffer>
{
public:
    ~CommandBuffer() override;
    // Null (and a validation record) while another encoder is still open.
    std::shared_ptr<RenderCommandEncoder>
    renderCommandEncoderWithDescriptor(const RenderPassDescriptor& pass);
    std::shared_ptr<BlitCommandEncoder> blitCommandEncoder();
    void addCompletedHandler(std::function<void(CommandBuffer&)> handler);
    void commit();
    // Returns once the GPU finished (held completion handlers do not delay it).
    void waitUntilCompleted();
    CommandBufferStatus status() const;
    std::uint64_t objectID() const { return m_ID; }

private:
    friend struct Context;
    friend class CommandQueue;
    friend class RenderCommandEncoder;
    friend class BlitCommandEncoder;
    // The Vulkan command buffer, begun on first use.
    std::uint64_t Recording();
    bool OpenEncoder(const char* call);

    std::shared_ptr<Context> m_Context;
    std::uint64_t m_ID = 0;
    std::uint64_t m_CommandBuffer = 0;
    std::uint64_t m_Fence = 0;
    bool m_Open = false;
    bool m_EncoderOpen = false;
    // Kept alive until the GPU is done with them.
    std::vector<std::shared_ptr<Object>> m_Resources;
    std::vector<std::function<void(CommandBuffer&)>> m_Handlers;
    CommandBufferStatus m_Status = CommandBufferStatus::NotEnqueued;
};

class CommandQueue : public Object
{
public:
    std::shared_ptr<CommandBuffer> commandBuffer();

private:
    friend class Device;
    std::shared_ptr<Context> m_Context;
};

class Device : public Object
{
public:
    // The system's GPU, or null when there is none (reported once on stderr).
    static std::shared_ptr<Device> CreateSystemDefaultDevice();
    ~Device() override;

    const std::string& name() const;
    std::shared_ptr<CommandQueue> newCommandQueue();
    std::shared_ptr<Buffer> newBufferWithLength(std::size_t length, std::uint32_t options);
    std::shared_ptr<Buffer> newBufferWithBytes(const void* bytes, std::size_t length,
                                               std::uint32_t options);
    // Null (and a validation record) for a descriptor the framework rejects.
    std::shared_ptr<Texture> newTextureWithDescriptor(const TextureDescriptor& descriptor);
    std::shared_ptr<SamplerState> newSamplerStateWithDescriptor(const SamplerDescriptor& descriptor);
    std::shared_ptr<DepthStencilState>
    newDepthStencilStateWithDescriptor(const DepthStencilDescriptor& descriptor);
    // Runs the text's SPIR-V sections (kSpirvSectionBegin); a text without
    // one fails as a compile error: null, and *error says this layer
    // compiles no Metal source. "#warning" lines of the source before the
    // sections are warnings: the library comes back with *error set.
    std::shared_ptr<Library> newLibraryWithSource(std::string_view source,
                                                  std::shared_ptr<Error>* error);
    // Null, and *error set, for a descriptor the framework rejects.
    std::shared_ptr<RenderPipelineState>
    newRenderPipelineStateWithDescriptor(const RenderPipelineDescriptor& descriptor,
                                         std::shared_ptr<Error>* error);

    // Test and tool access to what was encoded and what was rejected.
    std::vector<CommandRecord> commandLog() const;
    void clearCommandLog();
    std::vector<std::string> validationLog() const;
    void clearValidationLog();
    // While held, completion handlers wait (the GPU still finishes) until
    // released; release runs them on the completion thread and returns
    // after they ran.
    void holdCompletionHandlers(bool hold);
    void releaseHeldCompletionHandlers();
    std::size_t heldCompletionCount() const;

private:
    std::shared_ptr<Context> m_Context;
};
} // namespace mtl
