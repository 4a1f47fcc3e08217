// [SECTION] Bone stores
// [SECTION] Pose buffer update
// [SECTION] Shader texts and program cache
// [SECTION] Skinning requests
// [SECTION] Device slots
#include "Runtime/GfxDevice/GLES/Internal/GPUSkinningGLES.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/VertexDeclaration.h"
#include "Runtime/GfxDevice/GLES/Internal/BufferGLES.h"
#include "Runtime/GfxDevice/GLES/Internal/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/Internal/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/GLES/Internal/VertexDeclarationGLES.h"
#include "Runtime/GfxDevice/TextureFormats/TextureFormat.h"

#include <algorithm>
#include <map>
#include <new>

namespace
{
// Skins vertices on the GPU by drawing them through generated vertex shaders and capturing the
// results with transform feedback. UpdateTFSkinPoseBuffer packs the bone matrices into one of
// three stores: plain uniforms, a uniform buffer or a float texture. SkinWithTransformFeedback
// then finds or builds the program matching that store, the channels and the bone capacity, and
// queues a job; a request with executeNow runs the whole queue. A pose needs an update before its
// first skinning request, since the update creates the store. Programs, the common fragment shader
// and the queue live in one static state, not per device.
constexpr std::uint32_t kTFChannelPosition = 1u << 0;
constexpr std::uint32_t kTFChannelNormal = 1u << 1;
constexpr std::uint32_t kTFChannelTangent = 1u << 7;
// Floats per bone: three rows of four.
constexpr int kTFFloatsPerBone = 12;
constexpr int kTFTextureDimension = 2;

// Four components make one vec4 and a bone takes three. Ten vec4 stay free for other uses. With
// 1024 components: 256 - 10 = 246, and 246 / 3 = 82 bones.
int UniformTFBoneLimit(const DeviceCaps& caps)
{
    return (caps.gles.maxVertexUniformComponents / 4 - 10) / 3;
}

// The device's own cache of texture unit 0 and the active unit no longer
// matches GL after the skinning code bound textures through the GL layer.
void ForgetDeviceTextureUnitZero(GLApiLayer& api)
{
    // The cached state is touched only if it belongs to this GL layer; with no current device, or
    // another one, there is nothing to correct.
    if (g_CurrentDeviceState == nullptr || g_CurrentDeviceState->api != &api)
        return;
    g_CurrentDeviceState->activeTextureUnit = api.GetActiveTextureUnit();
    g_CurrentDeviceState->textureUnits[0].name = -1;
    g_CurrentDeviceState->textureUnits[0].samplerKind = -1;
}
} // namespace

// [SECTION] Bone stores

float* UniformTFMethod::BeginUpdate(int floatCount)
{
    // Sizes the array to exactly the requested count, because Bind derives the number of uploaded
    // vectors from it.
    m_Data.resize(static_cast<std::size_t>(floatCount), 0.0f);
    return m_Data.data();
}

void UniformTFMethod::Bind(int location)
{
    // The count is in vec4 units: a capacity of 80 bones is 960 floats and so 240 vectors.
    m_Api.Functions().Uniform4fv(location, static_cast<GLsizei>(m_Data.size() / 4), m_Data.data());
}

bool UniformTFMethod::CanHold(const DeviceCaps& caps, int boneCount)
{
    // The comparison is strict. With a limit of 82 and capacities in steps of eight, 80 is the
    // largest that fits.
    return boneCount < UniformTFBoneLimit(caps);
}

bool UniformTFMethod::CanHold(int boneCount) const
{
    return CanHold(m_Api.Caps(), boneCount);
}

UniformBufferTFMethod::~UniformBufferTFMethod()
{
    if (m_Buffer == nullptr)
        return;
    // A buffer still mapped, because EndUpdate did not run, is unmapped before it is released.
    if (m_Mapped)
        m_Buffer->Unmap();
    m_Buffer->Release();
}

float* UniformBufferTFMethod::BeginUpdate(int floatCount)
{
    const int bytes = floatCount * 4;
    // A buffer that is in flight is given up instead of being mapped, so bones an earlier draw may
    // still read are not overwritten. One that is too small is replaced the same way.
    if (m_Buffer != nullptr && (m_Buffer->IsInFlight() || m_Buffer->GetSize() < bytes))
    {
        m_Buffer->Release();
        m_Buffer = nullptr;
    }
    if (m_Buffer == nullptr)
        m_Buffer = GetBufferPool().AcquireBuffer(bytes, kDataBufferUniform);
    // Invalidating discards the old contents, so the update has to write the bones it needs and
    // cannot rely on earlier ones.
    void* mapped = m_Buffer->Map(0, bytes, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
    // When mapping fails, the caller gets null and m_Mapped stays false, which turns EndUpdate
    // into a no-op.
    m_Mapped = mapped != nullptr;
    return static_cast<float*>(mapped);
}

void UniformBufferTFMethod::EndUpdate()
{
    if (m_Buffer == nullptr || !m_Mapped)
        return;
    m_Buffer->Unmap();
    m_Mapped = false;
    m_Buffer->MarkWritten();
}

void UniformBufferTFMethod::Bind(int binding)
{
    m_Api.BindUniformBufferBase(binding, m_Buffer != nullptr ? m_Buffer->GetGLName() : 0);
}

void UniformBufferTFMethod::EndUse()
{
    // Marks the buffer as used after the draw; BeginUpdate asks IsInFlight before writing to it
    // again.
    if (m_Buffer != nullptr)
        m_Buffer->MarkUsed();
}

bool UniformBufferTFMethod::CanHold(const DeviceCaps& caps, int boneCount)
{
    // A bone takes three vec4 of 16 bytes, 48 in all. A block limit of 16384 bytes holds 341
    // bones, so the largest capacity in steps of eight is 336.
    return caps.gles.useUniformBufferSkinning && caps.gles.maxUniformBlockSize / 48 >= boneCount;
}

bool UniformBufferTFMethod::CanHold(int boneCount) const
{
    return CanHold(m_Api.Caps(), boneCount);
}

TextureTFMethod::TextureTFMethod(GLApiLayer& api) : TFMethod(kTexture), m_Api(api)
{
    for (GLuint& texture : m_Textures)
        texture = m_Api.GenTexture(kTFTextureDimension);
}

TextureTFMethod::~TextureTFMethod()
{
    for (GLuint& texture : m_Textures)
        m_Api.DeleteTexture(texture);
}

float* TextureTFMethod::BeginUpdate(int floatCount)
{
    // One texture row per bone: 12 floats fill three RGBA texels. The array only grows, so m_Rows
    // and not its size tells how much is uploaded.
    m_Rows = floatCount / kTFFloatsPerBone;
    if (m_Data.size() < static_cast<std::size_t>(floatCount))
        m_Data.resize(static_cast<std::size_t>(floatCount), 0.0f);
    return m_Data.data();
}

void TextureTFMethod::EndUpdate()
{
    GLuint& texture = m_Textures[m_Current];
    // The shader finds a bone's row at (index + 0.5) / rows: a taller texture
    // left from a larger capacity would put every row in the wrong place.
    if (m_Heights[m_Current] != m_Rows)
    {
        m_Api.DeleteTexture(texture);
        texture = m_Api.AllocateTexture(kTFTextureDimension, 1, kTexFormatRGBAFloat, false, 3, m_Rows, 1, false);
        // Point sampling from texel centres; float textures need not filter.
        m_Api.BindTexture(texture, kTFTextureDimension);
        m_Api.SetTextureSampling(kTFTextureDimension, 0, 1, 0, false);
        m_Api.BindTexture(0, kTFTextureDimension);
        // The binds above went through the GL layer, past the device's cache, which would
        // otherwise take its old texture for still bound.
        ForgetDeviceTextureUnitZero(m_Api);
        // The binding went to whichever unit was active, which need not be unit 0, so that unit's
        // cached name is dropped as well. A negative unit is clamped to 0 to stay inside the
        // array.
        if (g_CurrentDeviceState != nullptr && g_CurrentDeviceState->api == &m_Api)
            g_CurrentDeviceState->textureUnits[std::max(m_Api.GetActiveTextureUnit(), 0)].name = -1;
    }
    // The byte count covers the rows in use: 88 rows of 12 floats are 4224 bytes.
    m_Api.UpdateTextureRegion(texture, kTFTextureDimension, 0, kTexFormatRGBAFloat, false, 0, 0, 3, m_Rows,
                              static_cast<std::size_t>(m_Rows) * kTFFloatsPerBone * sizeof(float), m_Data.data());
    m_Heights[m_Current] = m_Rows;
}

void TextureTFMethod::Bind(int)
{
    // Unit 0 is fixed because the sampler uniform was set to 0 when the program was built. The
    // location argument is therefore not needed.
    m_Api.SetActiveTextureUnit(0);
    m_Api.BindTexture(m_Textures[m_Current], kTFTextureDimension);
    // A sampler object left on the unit would override the point sampling.
    if (m_Api.Caps().gles.hasSamplerObjects)
        m_Api.BindSampler(0, 0);
}

void TextureTFMethod::EndUse()
{
    m_Api.BindTexture(0, kTFTextureDimension);
    m_Current = (m_Current + 1) % kTextureCount;
}

bool TextureTFMethod::CanHold(int boneCount) const
{
    // The texture is only three texels wide, so its height, one row per bone, is what the size
    // limit applies to.
    return m_Api.Caps().maxTextureSize >= boneCount;
}

// [SECTION] Pose buffer update

void UpdateTFSkinPoseBuffer(GLApiLayer& api, TransformFeedbackSkinPoseBuffer& buffer, const Matrix4x4f* matrices,
                            int boneCount)
{
    ORVIX_CHECK_VOID(boneCount > 0 && matrices != nullptr, "UpdateSkinPoseBuffer: %d bones without matrices",
                     boneCount);
    // Rounds up to a multiple of eight: 8 stays 8, and 9 becomes 16. The capacity is part of the
    // program key and the shader text, so poses of 9 to 16 bones can share a program.
    const int capacity = (boneCount + 7) / 8 * 8;
    // The store is replaced only when it cannot hold the new capacity. A pose that shrinks keeps
    // its store, even if a new pose of that size would get another kind.
    if (capacity != buffer.m_BoneCapacity && buffer.m_Method != nullptr && !buffer.m_Method->CanHold(capacity))
        buffer.m_Method.reset();
    buffer.m_BoneCapacity = capacity;
    if (buffer.m_Method == nullptr)
    {
        const DeviceCaps& caps = api.Caps();
        // The order is the preference: plain uniforms for small poses, then a uniform buffer if
        // the device uses them for skinning, and the texture for the rest.
        if (UniformTFMethod::CanHold(caps, capacity))
            buffer.m_Method = std::make_unique<UniformTFMethod>(api);
        else if (UniformBufferTFMethod::CanHold(caps, capacity))
            buffer.m_Method = std::make_unique<UniformBufferTFMethod>(api);
        else
            buffer.m_Method = std::make_unique<TextureTFMethod>(api);
    }
    float* rows = buffer.m_Method->BeginUpdate(capacity * kTFFloatsPerBone);
    // Happens when the uniform buffer cannot be mapped; nothing is written, and EndUpdate is not
    // needed.
    if (rows == nullptr)
        return;
    // Slots from boneCount up to the capacity are not written here, so bone indices in the skin
    // data must stay below boneCount.
    for (int bone = 0; bone < boneCount; ++bone)
    {
        float* out = rows + bone * kTFFloatsPerBone;
        // Copies the matrix row by row and drops the fourth row, which the shader supplies as 0,
        // 0, 0, 1.
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 4; ++column)
                out[row * 4 + column] = matrices[bone].Get(row, column);
    }
    buffer.m_Method->EndUpdate();
}

// [SECTION] Shader texts and program cache

const char kTFSkinningFragmentShader[] =
    "#version 300 es\n\nprecision lowp float;\nout vec4 outcol;\nvoid main(void) { outcol = vec4(1.0, 1.0, 1.0, 1.0); }\n";

// Packs the fields into separate bit ranges: the mask below bit 16, bones per vertex in bits 16 to
// 18, the method in 19 to 24 and the capacity from 25 up. A mask reaching bit 16 would collide
// with other keys. Mask 0x83 with four bones gives 131 + 262144, and capacity 8 adds 268435456.
std::uint64_t TFSkinningProgramKey(std::uint32_t channelMask, int bonesPerVertex, int methodKind, int boneCapacity)
{
    return std::uint64_t(channelMask) + std::uint64_t(bonesPerVertex) * (1ull << 16) +
           std::uint64_t(methodKind) * (1ull << 19) + std::uint64_t(boneCapacity) * (1ull << 25);
}

std::string GenerateTFSkinningVertexShader(std::uint32_t channelMask, int bonesPerVertex, int methodKind,
                                           int boneCapacity)
{
    const bool normals = (channelMask & kTFChannelNormal) != 0;
    const bool tangents = (channelMask & kTFChannelTangent) != 0;
    // The capacity is compiled in as a constant, so it has to equal the one the pose was filled
    // with, which is why it is in the program key.
    std::string text = "#version 300 es\n\nconst int max_bone_count = ";
    text += std::to_string(boneCapacity);
    // half_texel moves the lookup to the middle of a row. With a capacity of 8, bone 2 samples at
    // 2/8 + 0.0625 = 0.3125, which is 2.5/8.
    text += ";\nconst highp float max_bone_count_inv = 1.0 / float(max_bone_count); \n"
            "const highp float half_texel = 0.5 * max_bone_count_inv; \nlayout(location=0) in vec3 in_vertex;\n";
    if (normals)
        text += "layout(location=2) in vec3 in_normal;\n";
    if (tangents)
        text += "layout(location=3) in vec4 in_tangent;\n";
    if (bonesPerVertex == 2)
        text += "layout(location=4) in ivec2 in_boneIndices;\nlayout(location=5) in vec2  in_boneWeights;\n";
    else if (bonesPerVertex == 4)
        text += "layout(location=4) in ivec4 in_boneIndices;\nlayout(location=5) in vec4  in_boneWeights;\n";
    else
        text += "layout(location=4) in int in_boneIndices;\n";
    text += "out vec3 out_pos;\n";
    if (normals)
        text += "out vec3 out_normal;\n";
    if (tangents)
        text += "out vec4 out_tangent;\n";
    text += "\n";
    // The variants of GET_MATRIX differ only in where the three vectors come from. Each leaves the
    // mat4 parenthesis open, and the text added after the switch supplies the last vector and
    // closes it.
    switch (methodKind)
    {
    case TFMethod::kUniformBuffer:
        text += "uniform MtxBlock { vec4 bones[max_bone_count*3]; } Matrices;\n#define GET_MATRIX(idx) "
               "mat4( Matrices.bones[int(idx)*3 + 0], Matrices.bones[int(idx)*3 + 1], "
               "Matrices.bones[int(idx)*3 + 2]";
        break;
    case TFMethod::kTexture:
        // A vertex-stage sampler defaults to low precision, which would
        // round the bone matrices far below what the float texture holds.
        text += "uniform highp sampler2D bones;\n#define GET_MATRIX(idx) mat4("
               "textureLod(bones, vec2(0.166, (float(idx) * max_bone_count_inv) + half_texel), 0.0), "
               "textureLod(bones, vec2(0.5, (float(idx) * max_bone_count_inv) + half_texel), 0.0), "
               "textureLod(bones, vec2(0.833, (float(idx) * max_bone_count_inv) + half_texel), 0.0) ";
        break;
    default:
        text += "uniform vec4 bones[max_bone_count*3];\n#define GET_MATRIX(idx) "
               "mat4( bones[int(idx)*3 + 0], bones[int(idx)*3 + 1], bones[int(idx)*3 + 2]";
        break;
    }
    text += ", vec4(0.0, 0.0, 0.0, 1.0))\n\nvoid main(void)\n{\n\tvec4 inpos = vec4(in_vertex.xyz, 1.0);\n";
    if (bonesPerVertex == 2 || bonesPerVertex == 4)
    {
        // The first influence is applied unconditionally, while the others are skipped at weight
        // zero. The weights are not normalised here, so the skin data must provide weights that
        // add up to one.
        text += " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices.x) * in_boneWeights[0];\n"
                "\tif(in_boneWeights[1] > 0.0)\n"
                "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.y) * in_boneWeights[1] ;\n ";
        if (bonesPerVertex == 4)
            text += "\tif(in_boneWeights[2] > 0.0)\n"
                    "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.z) * in_boneWeights[2] ;\n "
                    "\tif(in_boneWeights[3] > 0.0)\n"
                    "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.w) * in_boneWeights[3] ;\n ";
    }
    else
    {
        text += " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices);\n";
    }
    // mat4 takes columns but is given the stored rows, so the matrix is transposed. That is why
    // the vector stands on the left; swapping the operands would give wrong positions.
    text += "\tout_pos = (inpos * localToWorldMatrix).xyz;\n\tgl_Position = vec4(out_pos.xyz, 1.0);\n";
    // A w of 0 keeps the bone's translation out of directions. The blended result is normalised
    // because mixing matrices or scaling changes its length.
    if (normals)
        text += "\tout_normal = normalize( ( vec4(in_normal.xyz, 0.0) * localToWorldMatrix)).xyz;\n";
    // The tangent's w is passed on unchanged, since only its xyz is a direction to transform.
    if (tangents)
        text += "\tout_tangent = vec4( normalize( ( vec4(in_tangent.xyz, 0.0) * localToWorldMatrix)).xyz, "
                "in_tangent.w);\n";
    text += "}\n";
    return text;
}

namespace
{
// One cached program; program 0 after its build failed, so the failure is
// reported once and its requests are dropped.
struct TFSkinningProgram
{
    // Also the sort key when the queue runs.
    GLuint program = 0;
    GLuint vertexShader = 0;
    // A uniform location for plain uniforms and textures, but a block binding point for uniform
    // buffers; the pose's Bind receives it.
    GLint locationOrBinding = -1;
};

// Holds plain pointers and owns nothing, so the buffers must outlive the queue. The bones are read
// when the job runs, not when it is queued.
struct TFSkinningJob
{
    VertexStreamSource source;
    VertexBuffer* skinData = nullptr;
    TransformFeedbackSkinPoseBuffer* pose = nullptr;
    VertexBuffer* destination = nullptr;
    int vertexCount = 0;
    int bonesPerVertex = 0;
    std::uint32_t channelMask = 0;
    const TFSkinningProgram* program = nullptr;
};

struct TFSkinningState
{
    std::map<std::uint64_t, TFSkinningProgram> programs;
    GLuint fragmentShader = 0;
    std::vector<TFSkinningJob> queue;
};

// Never destroyed: a device that a static owns is destroyed at exit, after a
// function-local state would be, and still releases its programs here.
TFSkinningState& TFSkinning()
{
    alignas(TFSkinningState) static unsigned char s_Storage[sizeof(TFSkinningState)];
    static TFSkinningState* const s_State = new (s_Storage) TFSkinningState();
    return *s_State;
}

bool IsLiveGLName(GLuint name)
{
    return name != 0 && name != kGLDeletedName;
}

TFSkinningProgram BuildTFSkinningProgram(GLApiLayer& api, std::uint32_t channelMask, int bonesPerVertex,
                                         int methodKind, int boneCapacity)
{
    TFSkinningState& state = TFSkinning();
    TFSkinningProgram entry;
    // The fragment shader is shared by the programs and compiled on first need; later builds reuse
    // it while its name is live.
    if (!IsLiveGLName(state.fragmentShader))
    {
        state.fragmentShader = api.CompileShader(kGLStageFragment, kTFSkinningFragmentShader);
        if (!api.CheckShader(state.fragmentShader))
        {
            state.fragmentShader = 0;
            ConsolePrint("ERROR: Unable to compile Transform Feedback fragment shader!\n");
            return entry;
        }
    }
    const std::string vertexText = GenerateTFSkinningVertexShader(channelMask, bonesPerVertex, methodKind, boneCapacity);
    GLuint vertexShader = api.CompileShader(kGLStageVertex, vertexText.c_str());
    if (!api.CheckShader(vertexShader))
    {
        ConsolePrint("ERROR: Unable to compile Transform Feedback vertex shader!\n");
        return entry;
    }
    GLuint program = api.CreateProgram(vertexShader, 0, 0, 0, state.fragmentShader);
    // The capture order is position, normal, tangent, and it has to match the destination's vertex
    // layout. With the three present, a vertex takes 12 + 12 + 16 = 40 bytes.
    const char* varyings[3];
    int varyingCount = 0;
    if ((channelMask & kTFChannelPosition) != 0)
        varyings[varyingCount++] = "out_pos";
    if ((channelMask & kTFChannelNormal) != 0)
        varyings[varyingCount++] = "out_normal";
    if ((channelMask & kTFChannelTangent) != 0)
        varyings[varyingCount++] = "out_tangent";
    // Varyings take effect at link time, so they must be set before LinkProgram.
    api.Functions().TransformFeedbackVaryings(program, varyingCount, varyings, GL_INTERLEAVED_ATTRIBS);
    api.LinkProgram(program);
    if (!api.CheckProgram(program))
    {
        api.DeleteShader(vertexShader);
        ConsolePrint("ERROR: Unable to link Transform Feedback shader!\n");
        return entry;
    }
    const GLFunctions& f = api.Functions();
    if (methodKind == TFMethod::kUniformBuffer)
    {
        const GLuint block = f.GetUniformBlockIndex(program, "MtxBlock");
        f.UniformBlockBinding(program, block, 0);
        entry.locationOrBinding = 0;
    }
    else
    {
        entry.locationOrBinding = f.GetUniformLocation(program, "bones");
        if (methodKind == TFMethod::kTexture)
        {
            // glUniform1i writes to the program in use, so the program has to be bound before its
            // sampler is pointed at unit 0.
            BindProgram(program, false, 0);
            f.Uniform1i(entry.locationOrBinding, 0);
        }
    }
    entry.program = program;
    entry.vertexShader = vertexShader;
    return entry;
}

void RunTFSkinningJob(GfxDeviceGLES& device, const TFSkinningJob& job)
{
    GLApiLayer& api = device.GetApi();
    auto* destination = static_cast<VertexBufferGLES*>(job.destination);
    // Sizes the destination's buffer to the full vertex buffer before it becomes the capture
    // target.
    destination->PrepareDataBuffer(static_cast<int>(destination->GetSizeBytes()));
    api.BindTransformFeedbackBase(0, destination->GetGLBuffer());
    BindProgram(job.program->program, false, 0);
    job.pose->GetMethod()->Bind(job.program->locationOrBinding);

    const bool normals = (job.channelMask & kTFChannelNormal) != 0;
    const bool tangents = (job.channelMask & kTFChannelTangent) != 0;
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, 0);
    if (normals)
        channels.Bind(kShaderChannelNormal, 2);
    if (tangents)
        channels.Bind(kShaderChannelTangent, 4);
    channels.Bind(kShaderChannelTexCoord1, 5);
    if (job.bonesPerVertex > 1)
        channels.Bind(kShaderChannelTexCoord2, 6);

    VertexChannelLayout layout;
    layout.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 3};
    // Source vertices are tightly packed floats: position at 0, normal at 12, and the tangent at
    // 24, or at 12 if there are no normals.
    if (normals)
        layout.channels[kShaderChannelNormal] = {0, 12, kVertexFormatFloat, 3};
    if (tangents)
        layout.channels[kShaderChannelTangent] = {0, std::uint8_t(normals ? 24 : 12), kVertexFormatFloat, 4};
    // With one bone the skin data is a single 4-byte index and has no weights. Two bones take two
    // float weights and then two indices, 16 bytes; four bones take 32, with the indices starting
    // at byte 16.
    std::uint32_t skinStride = 4;
    if (job.bonesPerVertex == 2)
    {
        skinStride = 16;
        layout.channels[kShaderChannelTexCoord2] = {1, 0, kVertexFormatFloat, 2};
        layout.channels[kShaderChannelTexCoord1] = {1, 8, kVertexFormatUInt32, 2};
    }
    else if (job.bonesPerVertex == 4)
    {
        skinStride = 32;
        layout.channels[kShaderChannelTexCoord2] = {1, 0, kVertexFormatFloat, 4};
        layout.channels[kShaderChannelTexCoord1] = {1, 16, kVertexFormatUInt32, 4};
    }
    else
    {
        layout.channels[kShaderChannelTexCoord1] = {1, 0, kVertexFormatUInt32, 1};
    }
    // Stream 0 is the source geometry and stream 1 the skin data, as the first number in each
    // layout entry says.
    const VertexStreamSource streams[2] = {job.source, {job.skinData, skinStride}};
    SetupVertexAttributes(device, channels, layout, streams, 0, 2, 0);

    api.DrawTransformFeedback(job.vertexCount);
    job.pose->GetMethod()->EndUse();
    if (DataBufferGLES* written = destination->GetDataBuffer())
        written->MarkWritten();
}

void RunTFSkinningQueue(GfxDeviceGLES& device)
{
    GLApiLayer& api = device.GetApi();
    std::vector<TFSkinningJob>& queue = TFSkinning().queue;
    // Groups jobs by program to save switches. The sort is stable, so jobs sharing a program keep
    // their order, but others may change places; a job must not depend on the output of one with
    // another program.
    std::stable_sort(queue.begin(), queue.end(), [](const TFSkinningJob& a, const TFSkinningJob& b) {
        return a.program->program < b.program->program;
    });
    // Only the captured vertices matter, so rasterization is off for the whole queue. It must be
    // switched on again below, or later draws would produce no pixels.
    api.Enable(kGLCapRasterizerDiscard);
    bool usedTexture = false;
    for (const TFSkinningJob& job : queue)
    {
        usedTexture |= job.pose->GetMethod()->GetKind() == TFMethod::kTexture;
        RunTFSkinningJob(device, job);
    }
    queue.clear();
    api.Disable(kGLCapRasterizerDiscard);
    if (api.Caps().gles.maxUniformBufferBindings >= 1)
        api.BindUniformBufferBase(0, 0);
    // Detaches the last destination, so it can be used as an ordinary vertex buffer again.
    api.BindTransformFeedbackBase(0, 0);
    // The skinning programs are not the device's: the next program is
    // applied in full.
    DeviceStateGLES& state = device.GetState();
    // Clearing the cached program keeps the device from skipping the next program change as
    // redundant.
    state.activeProgram = nullptr;
    state.activeProgramParams = nullptr;
    if (usedTexture)
        ForgetDeviceTextureUnitZero(api);
}
} // namespace

// [SECTION] Skinning requests

void SkinWithTransformFeedback(GfxDeviceGLES& device, const VertexStreamSource& source, VertexBuffer* skinData,
                               GPUSkinPoseBuffer* pose, VertexBuffer* destination, int vertexCount,
                               int bonesPerVertex, std::uint32_t channelMask, bool executeNow)
{
    auto* tfPose = static_cast<TransformFeedbackSkinPoseBuffer*>(pose);
    // The pose must already have a method, which it gets from its first update.
    ORVIX_CHECK_VOID(source.buffer != nullptr && skinData != nullptr && destination != nullptr && tfPose != nullptr &&
                         tfPose->GetMethod() != nullptr,
                     "SkinOnGPU: a buffer or the bone matrices are missing");
    ORVIX_CHECK_VOID(bonesPerVertex == 1 || bonesPerVertex == 2 || bonesPerVertex == 4,
                     "SkinOnGPU: %d bones per vertex", bonesPerVertex);
    // Zero vertices pass the check, and the job is queued like others.
    ORVIX_CHECK_VOID(vertexCount >= 0, "SkinOnGPU: %d vertices", vertexCount);
    GLApiLayer& api = device.GetApi();
    TFSkinningState& state = TFSkinning();
    const int methodKind = tfPose->GetMethod()->GetKind();
    const std::uint64_t key = TFSkinningProgramKey(channelMask, bonesPerVertex, methodKind, tfPose->GetBoneCapacity());
    auto found = state.programs.find(key);
    if (found == state.programs.end())
    {
        TFSkinningProgram entry =
            BuildTFSkinningProgram(api, channelMask, bonesPerVertex, methodKind, tfPose->GetBoneCapacity());
        found = state.programs.emplace(key, entry).first;
    }
    // A request whose program could not be built does not run; its
    // destination keeps what it held.
    if (found->second.program != 0)
    {
        TFSkinningJob job;
        job.source = source;
        job.skinData = skinData;
        job.pose = tfPose;
        job.destination = destination;
        job.vertexCount = vertexCount;
        job.bonesPerVertex = bonesPerVertex;
        job.channelMask = channelMask;
        // The pointer stays valid while other programs are added, because inserting into a
        // std::map does not move its elements.
        job.program = &found->second;
        state.queue.push_back(job);
    }
    // Runs the earlier queued jobs too, even if this request was dropped because its program
    // failed to build.
    if (executeNow && !state.queue.empty())
        RunTFSkinningQueue(device);
}

void ReleaseTFSkinningPrograms(GLApiLayer& api)
{
    TFSkinningState& state = TFSkinning();
    // Jobs point into the program map, so the queue is emptied before the programs go.
    state.queue.clear();
    if (IsLiveGLName(state.fragmentShader))
        api.DeleteShader(state.fragmentShader);
    // Zero is not a live name, so the next build compiles the fragment shader again.
    state.fragmentShader = 0;
    for (auto& entry : state.programs)
    {
        api.DeleteProgram(entry.second.program);
        api.DeleteShader(entry.second.vertexShader);
    }
    state.programs.clear();
}

int GetQueuedTFSkinningJobCount()
{
    return static_cast<int>(TFSkinning().queue.size());
}

int GetCachedTFSkinningProgramCount()
{
    return static_cast<int>(TFSkinning().programs.size());
}

// [SECTION] Device slots

GPUSkinPoseBuffer* GfxDeviceGLES::CreateGPUSkinPoseBuffer()
{
    // Returns null without transform feedback, so callers have to check the result. The caller
    // owns the buffer and gives it back through DeleteGPUSkinPoseBuffer.
    return m_Api.Caps().hasTransformFeedback ? new TransformFeedbackSkinPoseBuffer() : nullptr;
}

void GfxDeviceGLES::DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    // Requests still queued must not reach the freed bones.
    std::vector<TFSkinningJob>& queue = TFSkinning().queue;
    queue.erase(std::remove_if(queue.begin(), queue.end(),
                               [buffer](const TFSkinningJob& job) { return job.pose == buffer; }),
                queue.end());
    delete buffer;
}

void GfxDeviceGLES::UpdateSkinPoseBuffer(GPUSkinPoseBuffer* buffer, const Matrix4x4f* poses, int boneCount)
{
    ORVIX_CHECK_VOID(buffer != nullptr, "UpdateSkinPoseBuffer without a pose buffer");
    // The cast is unchecked, so the buffer must be one that CreateGPUSkinPoseBuffer made.
    UpdateTFSkinPoseBuffer(m_Api, *static_cast<TransformFeedbackSkinPoseBuffer*>(buffer), poses, boneCount);
}

void GfxDeviceGLES::SkinOnGPU(const VertexStreamSource& source, VertexBuffer* skinData, GPUSkinPoseBuffer* pose,
                              VertexBuffer* destination, int vertexCount, int bonesPerVertex,
                              std::uint32_t channelMask, bool executeNow)
{
    SkinWithTransformFeedback(*this, source, skinData, pose, destination, vertexCount, bonesPerVertex, channelMask,
                              executeNow);
}
