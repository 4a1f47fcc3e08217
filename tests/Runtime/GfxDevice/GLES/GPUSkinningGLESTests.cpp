// GPU skinning through transform feedback: the generated shader texts (also
// through the reference GLSL compiler), and on a headless Mesa context the
// skinned vertices read back from the destination buffer and compared with
// the CPU kernels, for each bone store the capabilities select.
#include "Runtime/GfxDevice/GLES/Internal/GPUSkinningGLES.h"

#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/Internal/BufferGLES.h"
#include "Runtime/GfxDevice/Threaded/ThreadedProxies.h"
#include "Runtime/GfxDevice/simd/VertexKernels.h"
#include "tests/Runtime/GfxDevice/GLES/TextureTestSupport.h"
#include "tests/Support/MesaClientDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
// Bit 0 stands for positions, bit 1 for normals and bit 7 for tangents, so 0x83 is 0x80 + 0x2 +
// 0x1.
constexpr std::uint32_t kMaskP = 0x1;
constexpr std::uint32_t kMaskPN = 0x3;
constexpr std::uint32_t kMaskPNT = 0x83;

// [SECTION] Texts

TEST(GPUSkinningGLESTexts, ProgramKeyPacksMaskBonesMethodAndCapacity)
{
    // The fields must not overlap. The mask lies below bit 16, a bone count up to 4 fits bits 16
    // to 18, the method starts at bit 19 and the capacity at bit 25.
    EXPECT_EQ(TFSkinningProgramKey(0x83, 4, 1, 24), 0x83ull + (4ull << 16) + (1ull << 19) + (24ull << 25));
    // Capacity has to be part of the key because the shader compiles it in as max_bone_count; a
    // program for 16 bones cannot serve 24.
    EXPECT_NE(TFSkinningProgramKey(0x3, 2, 2, 16), TFSkinningProgramKey(0x3, 2, 2, 24));
}

// A bone is stored as three rows, which GET_MATRIX places as matrix columns, so the shader
// multiplies vector times matrix to get the usual transform. In the texture form the rows are
// three texels side by side, with centres at 1/6, 1/2 and 5/6. Bone 2 of 16 is sampled at 2/16 +
// 1/32 = 0.15625, the centre of texel row 2, so neighbouring bones do not mix.
TEST(GPUSkinningGLESTexts, GeneratedVertexShadersMatchByteForByte)
{
    EXPECT_EQ(GenerateTFSkinningVertexShader(kMaskPN, 2, TFMethod::kUniform, 24),
              "#version 300 es\n\nconst int max_bone_count = 24;\n"
              "const highp float max_bone_count_inv = 1.0 / float(max_bone_count); \n"
              "const highp float half_texel = 0.5 * max_bone_count_inv; \n"
              "layout(location=0) in vec3 in_vertex;\nlayout(location=2) in vec3 in_normal;\n"
              "layout(location=4) in ivec2 in_boneIndices;\nlayout(location=5) in vec2  in_boneWeights;\n"
              "out vec3 out_pos;\nout vec3 out_normal;\n\nuniform vec4 bones[max_bone_count*3];\n"
              "#define GET_MATRIX(idx) mat4( bones[int(idx)*3 + 0], bones[int(idx)*3 + 1], bones[int(idx)*3 + 2], "
              "vec4(0.0, 0.0, 0.0, 1.0))\n\nvoid main(void)\n{\n\tvec4 inpos = vec4(in_vertex.xyz, 1.0);\n"
              " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices.x) * in_boneWeights[0];\n"
              "\tif(in_boneWeights[1] > 0.0)\n"
              "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.y) * in_boneWeights[1] ;\n "
              "\tout_pos = (inpos * localToWorldMatrix).xyz;\n\tgl_Position = vec4(out_pos.xyz, 1.0);\n"
              "\tout_normal = normalize( ( vec4(in_normal.xyz, 0.0) * localToWorldMatrix)).xyz;\n}\n");
    // One bone, position only: one integer index, no weights, no normal or
    // tangent inputs and outputs.
    EXPECT_EQ(GenerateTFSkinningVertexShader(kMaskP, 1, TFMethod::kTexture, 16),
              "#version 300 es\n\nconst int max_bone_count = 16;\n"
              "const highp float max_bone_count_inv = 1.0 / float(max_bone_count); \n"
              "const highp float half_texel = 0.5 * max_bone_count_inv; \n"
              "layout(location=0) in vec3 in_vertex;\nlayout(location=4) in int in_boneIndices;\n"
              "out vec3 out_pos;\n\nuniform highp sampler2D bones;\n#define GET_MATRIX(idx) mat4("
              "textureLod(bones, vec2(0.166, (float(idx) * max_bone_count_inv) + half_texel), 0.0), "
              "textureLod(bones, vec2(0.5, (float(idx) * max_bone_count_inv) + half_texel), 0.0), "
              "textureLod(bones, vec2(0.833, (float(idx) * max_bone_count_inv) + half_texel), 0.0) "
              ", vec4(0.0, 0.0, 0.0, 1.0))\n\nvoid main(void)\n{\n\tvec4 inpos = vec4(in_vertex.xyz, 1.0);\n"
              " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices);\n"
              "\tout_pos = (inpos * localToWorldMatrix).xyz;\n\tgl_Position = vec4(out_pos.xyz, 1.0);\n}\n");
    // Only the parts that differ from the two texts above are searched for: the tangent, four
    // indices and weights, and the uniform block.
    const std::string fourBones = GenerateTFSkinningVertexShader(kMaskPNT, 4, TFMethod::kUniformBuffer, 96);
    for (const char* part :
         {"layout(location=3) in vec4 in_tangent;\n", "layout(location=4) in ivec4 in_boneIndices;\n",
          "layout(location=5) in vec4  in_boneWeights;\n", "out vec4 out_tangent;\n",
          "uniform MtxBlock { vec4 bones[max_bone_count*3]; } Matrices;\n",
          "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.w) * in_boneWeights[3] ;\n ",
          "\tout_tangent = vec4( normalize( ( vec4(in_tangent.xyz, 0.0) * localToWorldMatrix)).xyz, in_tangent.w);\n"})
        EXPECT_NE(fourBones.find(part), std::string::npos) << part;
}

// Three methods, three bone counts and three masks give 27 vertex shaders, and the shared fragment
// shader makes 28 runs of the compiler.
TEST(GPUSkinningGLESTexts, TheReferenceCompilerAcceptsEveryVariant)
{
    // A writable array, because mkdtemp replaces the trailing X characters in place.
    char directory[] = "/tmp/orvix-tfskin-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::string base = directory;
    std::vector<std::pair<std::string, std::string>> stages = {{base + "/skin.frag", kTFSkinningFragmentShader}};
    for (int method = 0; method < 3; ++method)
        for (int bones : {1, 2, 4})
            for (std::uint32_t mask : {kMaskP, kMaskPN, kMaskPNT})
                stages.push_back({base + "/skin" + std::to_string(method) + std::to_string(bones) +
                                      std::to_string(mask) + ".vert",
                                  GenerateTFSkinningVertexShader(mask, bones, method, 32)});
    for (const auto& stage : stages)
    {
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before the compiler opens it.
        std::ofstream(stage.first) << stage.second;
        // glslangValidator picks the shader stage from the file extension, hence .vert and .frag.
        // The output file is overwritten on each run.
        const std::string command = "glslangValidator " + stage.first + " > " + base + "/out.txt 2>&1";
        const int status = std::system(command.c_str());
        std::ifstream output(base + "/out.txt");
        const std::string text((std::istreambuf_iterator<char>(output)), std::istreambuf_iterator<char>());
        // The status is also non-zero when the tool is not installed, and the captured text then
        // holds the shell's message.
        EXPECT_EQ(status, 0) << stage.first << ": " << text;
        std::remove(stage.first.c_str());
    }
    std::remove((base + "/out.txt").c_str());
    // rmdir removes only an empty directory, so the shaders and out.txt have to be gone by now.
    rmdir(directory);
}

// [SECTION] Mesa

constexpr int kSkinTargetSize = 32;

// Rotation about z and a translation, different per bone.
Matrix4x4f MakeBone(int index)
{
    // Bone 0 turns by 0.35 radians and bone 5 by 2.1, so a vertex skinned with the wrong bone
    // lands somewhere else.
    const float angle = 0.35f * static_cast<float>(index + 1);
    Matrix4x4f m;
    m.SetIdentity();
    m.Get(0, 0) = std::cos(angle);
    m.Get(0, 1) = -std::sin(angle);
    m.Get(1, 0) = std::sin(angle);
    m.Get(1, 1) = std::cos(angle);
    // Column 3 holds the translation. Bone 0 stays at x and y 0, and the z shift of 0.25 is the
    // same for each bone.
    m.Get(0, 3) = 0.1f * static_cast<float>(index);
    m.Get(1, 3) = -0.05f * static_cast<float>(index);
    m.Get(2, 3) = 0.25f;
    return m;
}

std::vector<Matrix4x4f> MakeBones(int count)
{
    std::vector<Matrix4x4f> bones;
    for (int i = 0; i < count; ++i)
        bones.push_back(MakeBone(i));
    return bones;
}

int FloatsPerVertex(std::uint32_t mask)
{
    // Counts are 3 for a position, 3 more for a normal and 4 more for a tangent with its sign. Any
    // other mask is treated as the full 10 floats.
    return mask == kMaskP ? 3 : (mask == kMaskPN ? 6 : 10);
}

SkinVerticesFunc CpuSkinKernel(int bonesPerVertex, std::uint32_t mask)
{
    // Rows go by bones per vertex, columns by channels. A bone count other than 1 or 2 falls into
    // the four-bone row, and a mask other than the first two into the tangent column.
    const SkinVerticesFunc kernels[3][3] = {{SkinVertices1P, SkinVertices1PN, SkinVertices1PNT},
                                            {SkinVertices2P, SkinVertices2PN, SkinVertices2PNT},
                                            {SkinVertices4P, SkinVertices4PN, SkinVertices4PNT}};
    return kernels[bonesPerVertex == 1 ? 0 : (bonesPerVertex == 2 ? 1 : 2)][mask == kMaskP ? 0 : (mask == kMaskPN ? 1 : 2)];
}

// Vertices, influences and their CPU-skinned result for one mesh.
struct SkinMesh
{
    int vertexCount = 0;
    int bonesPerVertex = 0;
    std::uint32_t mask = 0;
    std::vector<float> vertices;
    std::vector<std::uint8_t> influences;

    // Builds interleaved vertices and a separate influence stream from the vertex index alone, so
    // the CPU and GPU paths get identical input. boneCount must not be zero, as the bone indices
    // are taken modulo it.
    SkinMesh(int count, int bones, std::uint32_t channelMask, int boneCount)
        : vertexCount(count), bonesPerVertex(bones), mask(channelMask)
    {
        const int floats = FloatsPerVertex(mask);
        for (int i = 0; i < count; ++i)
        {
            const float f = static_cast<float>(i);
            // Position, then the unit normal (0.6, 0.8, 0), then the unit tangent (0, 0.6, 0.8)
            // with a sign that alternates between vertices. The next line copies only the leading
            // floats the mask asks for.
            const float v[10] = {0.3f * f - 0.7f, 0.2f - 0.1f * f, 0.05f * f, 0.6f, 0.8f, 0.0f, 0.0f, 0.6f, 0.8f,
                                 i % 2 == 0 ? 1.0f : -1.0f};
            vertices.insert(vertices.end(), v, v + floats);
            // With 6 bones, vertex 4 gets bone 4 first, 7 % 6 = 1 second, and for four influences
            // also 9 % 6 = 3 and 5 % 6 = 5.
            const std::int32_t first = i % boneCount;
            const std::int32_t second = (i + 3) % boneCount;
            // One influence is a bare 4-byte index with no weight, matching the one-bone shader,
            // which has no weight input.
            if (bones == 1)
                Append(&first, 4);
            else if (bones == 2)
            {
                // Weights come before indices in the stream, and they sum to 1. A record is 16
                // bytes here and 32 with four bones.
                const float weights[2] = {0.7f, 0.3f};
                const std::int32_t indices[2] = {first, second};
                Append(weights, 8);
                Append(indices, 8);
            }
            else
            {
                const float weights[4] = {0.4f, 0.3f, 0.2f, 0.1f};
                const std::int32_t indices[4] = {first, second, (i + 5) % boneCount, (i + 1) % boneCount};
                Append(weights, 16);
                Append(indices, 16);
            }
        }
    }
    void Append(const void* data, std::size_t bytes)
    {
        const auto* p = static_cast<const std::uint8_t*>(data);
        influences.insert(influences.end(), p, p + bytes);
    }
    int Stride() const { return FloatsPerVertex(mask) * 4; }

    // The CPU kernel's result with directions normalised, as the shader
    // writes them.
    std::vector<float> SkinOnCpu(const std::vector<Matrix4x4f>& bones) const
    {
        std::vector<float> out(vertices.size());
        // The kernel takes the end of the source vertices as a pointer one past the last float,
        // and writes as many floats as it reads.
        CpuSkinKernel(bonesPerVertex, mask)(bones.data(), vertices.data(), vertices.data() + vertices.size(),
                                             influences.data(), out.data());
        const int floats = FloatsPerVertex(mask);
        for (int i = 0; i < vertexCount; ++i)
        {
            // Directions start at float 3 (normal) and float 6 (tangent). Normalising is needed
            // because a weighted sum of different rotations shortens a vector. The tangent's sign
            // at float 9 is left alone, as in the shader.
            for (int start : {3, 6})
            {
                // Skips what the mask does not include: a position-only vertex has neither
                // direction, and one with 6 floats has no tangent.
                if (start + 3 > floats)
                    continue;
                float* d = &out[static_cast<std::size_t>(i * floats + start)];
                const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                for (int k = 0; k < 3; ++k)
                    d[k] /= length;
            }
        }
        return out;
    }
};

class GPUSkinningGLESTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Device = m_Mesa.Create(kSkinTargetSize);
        ASSERT_NE(m_Device, nullptr);
        // Saved before any test edits the shared capabilities. ForceMethod also takes the driver's
        // real limits from this copy.
        m_SavedCaps = GetDeviceCaps();
        if (!GetDeviceCaps().hasTransformFeedback)
            GTEST_SKIP() << "no transform feedback";
    }
    // Pose and buffers belong to the device, so they are deleted before Mesa is shut down. This
    // also runs after a skip or a failed creation, which is why both pointers are checked.
    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            if (m_Pose != nullptr)
                m_Device->DeleteGPUSkinPoseBuffer(m_Pose);
            for (VertexBuffer* buffer : m_Buffers)
                m_Device->DeleteVertexBuffer(buffer);
            GetDeviceCaps() = m_SavedCaps;
        }
        m_Mesa.Destroy();
    }

    // Scripted limits that make UpdateSkinPoseBuffer choose the method.
    void ForceMethod(int kind)
    {
        DeviceCaps& caps = GetDeviceCaps();
        // 16 components are 4 vectors, too few for the 18 rows of six bones, so the uniform method
        // drops out. When that method is wanted, the driver's own limit is kept.
        caps.gles.maxVertexUniformComponents = kind == TFMethod::kUniform ? m_SavedCaps.gles.maxVertexUniformComponents : 16;
        // With uniforms ruled out, this flag decides between the uniform block and the texture.
        caps.gles.useUniformBufferSkinning = kind == TFMethod::kUniformBuffer;
        caps.gles.maxUniformBlockSize = m_SavedCaps.gles.maxUniformBlockSize;
    }
    VertexBuffer* MakeBuffer(int usage, std::size_t bytes, const void* data)
    {
        VertexBuffer* buffer = m_Device->CreateVertexBuffer();
        m_Device->UpdateVertexBuffer(buffer, usage, 1, bytes, data, 0);
        // Buffers stay alive until TearDown, so a test may create as many as it likes without
        // deleting them itself.
        m_Buffers.push_back(buffer);
        return buffer;
    }
    // Creates the pose on first use. Setting m_Pose to null after a deletion therefore makes the
    // next call start with a fresh pose and a new choice of method.
    TransformFeedbackSkinPoseBuffer& Pose()
    {
        if (m_Pose == nullptr)
            m_Pose = m_Device->CreateGPUSkinPoseBuffer();
        return *static_cast<TransformFeedbackSkinPoseBuffer*>(m_Pose);
    }
    static std::vector<float> ReadBack(VertexBuffer* buffer)
    {
        DataBufferGLES* data = static_cast<VertexBufferGLES*>(buffer)->GetDataBuffer();
        const int size = static_cast<int>(buffer->GetSizeBytes());
        // The size is in bytes, and 4 bytes make a float.
        std::vector<float> floats(static_cast<std::size_t>(size) / 4);
        const void* mapped = data->Map(0, size, GL_MAP_READ_BIT);
        // An empty result makes the size check in ExpectNear fail, so a failed map cannot pass as
        // a match.
        if (mapped == nullptr)
            return {};
        std::memcpy(floats.data(), mapped, floats.size() * 4);
        data->Unmap();
        return floats;
    }
    // Skins the mesh into a fresh destination with the current pose and
    // answers what the destination holds.
    std::vector<float> SkinOnGpu(const SkinMesh& mesh)
    {
        VertexBuffer* source = MakeBuffer(kGfxBufferUsageStatic, mesh.vertices.size() * 4, mesh.vertices.data());
        VertexBuffer* skin = MakeBuffer(kGfxBufferUsageStatic, mesh.influences.size(), mesh.influences.data());
        // Null data reserves the destination without filling it.
        VertexBuffer* destination = MakeBuffer(3, mesh.vertices.size() * 4, nullptr);
        const VertexStreamSource stream{source, static_cast<std::uint32_t>(mesh.Stride())};
        // The final true runs the queue at once. Without it the read-back could see the
        // destination before any vertex was written.
        m_Device->SkinOnGPU(stream, skin, m_Pose, destination, mesh.vertexCount, mesh.bonesPerVertex, mesh.mask, true);
        return ReadBack(destination);
    }
    // Every bone store is read at full float precision, so the GPU path
    // matches the CPU kernels up to float rounding.
    static void ExpectNear(const std::vector<float>& actual, const std::vector<float>& expected,
                           const char* what)
    {
        // This assertion leaves only the helper, not the calling test, and keeps the loop from
        // reading past a shorter result.
        ASSERT_EQ(actual.size(), expected.size()) << what;
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR(actual[i], expected[i], 1e-5f) << what << " float " << i;
    }

    MesaDrawingDevice m_Mesa;
    GfxDeviceGLES* m_Device = nullptr;
    DeviceCaps m_SavedCaps;
    GPUSkinPoseBuffer* m_Pose = nullptr;
    std::vector<VertexBuffer*> m_Buffers;
};

TEST_F(GPUSkinningGLESTest, BoneCountsAndLimitsChooseTheMethod)
{
    struct Case
    {
        int bones;
        bool uniformBufferSkinning;
        int capacity;
        int kind;
    };
    // 1024 components are 256 vectors. 20 bones get capacity 24 and need 72 rows, which fit. 90
    // bones get capacity 96 and need 288, which do not. As a block those rows take 288 * 16 = 4608
    // bytes, below the 16384 limit, so the flag decides between block and texture.
    const Case cases[] = {{20, true, 24, TFMethod::kUniform},
                          {90, true, 96, TFMethod::kUniformBuffer},
                          {90, false, 96, TFMethod::kTexture}};
    for (const Case& c : cases)
    {
        // The limits are set before the update, because UpdateSkinPoseBuffer is where the method
        // is chosen.
        DeviceCaps& caps = GetDeviceCaps();
        caps.gles.maxVertexUniformComponents = 1024;
        caps.gles.maxUniformBlockSize = 16384;
        caps.gles.useUniformBufferSkinning = c.uniformBufferSkinning;
        GPUSkinPoseBuffer* pose = m_Device->CreateGPUSkinPoseBuffer();
        ASSERT_NE(pose, nullptr);
        const std::vector<Matrix4x4f> bones = MakeBones(c.bones);
        m_Device->UpdateSkinPoseBuffer(pose, bones.data(), c.bones);
        EXPECT_EQ(pose->GetBoneCapacity(), c.capacity) << c.bones;
        // A new pose per case keeps one case's method from carrying over into the next.
        const TFMethod* method = static_cast<TransformFeedbackSkinPoseBuffer*>(pose)->GetMethod();
        ASSERT_NE(method, nullptr);
        EXPECT_EQ(method->GetKind(), c.kind) << c.bones << " " << c.uniformBufferSkinning;
        m_Device->DeleteGPUSkinPoseBuffer(pose);
    }
    // Without the capability no pose buffer is made, and callers get null. TearDown restores the
    // flag with the other saved capabilities.
    GetDeviceCaps().hasTransformFeedback = false;
    EXPECT_EQ(m_Device->CreateGPUSkinPoseBuffer(), nullptr);
}

TEST_F(GPUSkinningGLESTest, EveryMethodWritesTheCpuKernelsVerticesIntoTheDestination)
{
    // Three methods, three bone counts and two masks give 18 runs, each with its own pose.
    for (int kind : {TFMethod::kUniform, TFMethod::kUniformBuffer, TFMethod::kTexture})
    {
        for (int bonesPerVertex : {1, 2, 4})
        {
            for (std::uint32_t mask : {kMaskP, kMaskPNT})
            {
                ForceMethod(kind);
                // The old pose is dropped so that the method is chosen anew under the limits just
                // forced.
                if (m_Pose != nullptr)
                    m_Device->DeleteGPUSkinPoseBuffer(m_Pose);
                m_Pose = nullptr;
                const std::vector<Matrix4x4f> bones = MakeBones(6);
                m_Device->UpdateSkinPoseBuffer(&Pose(), bones.data(), 6);
                // Confirms the forced method was really taken. Otherwise the comparison could pass
                // while testing another bone store.
                ASSERT_EQ(Pose().GetMethod()->GetKind(), kind);
                // Seven vertices on six bones, so the last vertex wraps round to bone 0.
                const SkinMesh mesh(7, bonesPerVertex, mask, 6);
                const std::string what = "method " + std::to_string(kind) + ", " + std::to_string(bonesPerVertex) +
                                         " bones, mask " + std::to_string(mask);
                ExpectNear(SkinOnGpu(mesh), mesh.SkinOnCpu(bones), what.c_str());
            }
        }
    }
    EXPECT_EQ(GetQueuedTFSkinningJobCount(), 0);
    // The pass leaves nothing of its own bound.
    GLApiLayer& api = m_Device->GetApi();
    // Later rendering relies on these: discard left on would suppress its pixels, and a leftover
    // capture or uniform buffer would still be referenced after the pass.
    EXPECT_FALSE(api.IsEnabled(kGLCapRasterizerDiscard));
    EXPECT_EQ(api.GetBinding(kGLBindingTransformFeedbackBase), 0u);
    EXPECT_EQ(api.GetBinding(kGLBindingUniformBase), 0u);
}

TEST_F(GPUSkinningGLESTest, TheTextureMethodFollowsABoneCountThatDrops)
{
    ForceMethod(TFMethod::kTexture);
    // Nine vertices with bones i and i + 3 reach index 11 at most, so the same mesh is valid for
    // 64 bones and for 16.
    const SkinMesh mesh(9, 2, kMaskPN, 16);
    // 64 bones through all three textures, then 16.
    const std::vector<Matrix4x4f> many = MakeBones(64);
    // One update for each of the method's textures, so that each has held 64 bones before the
    // count drops.
    for (int frame = 0; frame < TextureTFMethod::kTextureCount; ++frame)
    {
        m_Device->UpdateSkinPoseBuffer(&Pose(), many.data(), 64);
        ExpectNear(SkinOnGpu(mesh), mesh.SkinOnCpu(many), "64 bones");
    }
    std::vector<Matrix4x4f> few = MakeBones(16);
    // Moves the new bones to z -0.5 where the old ones had 0.25, so a stale row read from an
    // earlier texture shows up in the result.
    for (Matrix4x4f& bone : few)
        bone.Get(2, 3) = -0.5f;
    for (int frame = 0; frame < TextureTFMethod::kTextureCount; ++frame)
    {
        m_Device->UpdateSkinPoseBuffer(&Pose(), few.data(), 16);
        ASSERT_EQ(Pose().GetMethod()->GetKind(), TFMethod::kTexture);
        // The height must follow the capacity, because the shader divides by it. In a texture
        // still 64 rows high, bone 1 of 16 would be sampled at 1.5 / 16, which is row 6.
        EXPECT_EQ(static_cast<TextureTFMethod*>(Pose().GetMethod())->GetCurrentHeight(), 16);
        ExpectNear(SkinOnGpu(mesh), mesh.SkinOnCpu(few), "16 bones");
    }
}

TEST_F(GPUSkinningGLESTest, ARequestWhoseProgramFailsLeavesTheDestinationUntouched)
{
    // Limits that promise far more uniforms than the driver has: the
    // uniform program for 4,000 bones cannot be built.
    DeviceCaps& caps = GetDeviceCaps();
    // This comes to 49240 components or 12310 vectors. The 4000 bones need 12000 rows, so the
    // uniform method is chosen on paper.
    caps.gles.maxVertexUniformComponents = 4 * (10 + 3 * 4100);
    const std::vector<Matrix4x4f> bones = MakeBones(4000);
    m_Device->UpdateSkinPoseBuffer(&Pose(), bones.data(), 4000);
    ASSERT_EQ(Pose().GetMethod()->GetKind(), TFMethod::kUniform);

    const SkinMesh mesh(4, 1, kMaskP, 4000);
    // The destination starts filled with 42, so any captured vertex would be visible in the
    // read-back.
    const std::vector<float> before(mesh.vertices.size(), 42.0f);
    VertexBuffer* source = MakeBuffer(kGfxBufferUsageStatic, mesh.vertices.size() * 4, mesh.vertices.data());
    VertexBuffer* skin = MakeBuffer(kGfxBufferUsageStatic, mesh.influences.size(), mesh.influences.data());
    VertexBuffer* destination = MakeBuffer(3, before.size() * 4, before.data());
    // Capturing starts before the request, as the program is built and its error reported inside
    // SkinOnGPU.
    ConsoleCapture console;
    m_Device->SkinOnGPU({source, 12}, skin, m_Pose, destination, mesh.vertexCount, 1, kMaskP, true);
    // Either message is accepted, since drivers differ in whether they reject too many uniforms
    // when compiling or when linking.
    const bool reported = console.Text().find("ERROR: Unable to link Transform Feedback shader!\n") != std::string::npos ||
                          console.Text().find("ERROR: Unable to compile Transform Feedback vertex shader!\n") !=
                              std::string::npos;
    EXPECT_TRUE(reported) << console.Text();
    // The failed request must still leave the queue, or it would be tried again with the next run.
    EXPECT_EQ(GetQueuedTFSkinningJobCount(), 0);
    EXPECT_EQ(ReadBack(destination), before);
}

TEST_F(GPUSkinningGLESTest, DeletingAPoseBufferDropsItsQueuedRequests)
{
    const std::vector<Matrix4x4f> bones = MakeBones(2);
    m_Device->UpdateSkinPoseBuffer(&Pose(), bones.data(), 2);
    const SkinMesh mesh(3, 1, kMaskP, 2);
    VertexBuffer* source = MakeBuffer(kGfxBufferUsageStatic, mesh.vertices.size() * 4, mesh.vertices.data());
    VertexBuffer* skin = MakeBuffer(kGfxBufferUsageStatic, mesh.influences.size(), mesh.influences.data());
    VertexBuffer* destination = MakeBuffer(3, mesh.vertices.size() * 4, nullptr);
    // Passing false leaves the request in the queue, where it still refers to the pose deleted
    // below.
    m_Device->SkinOnGPU({source, 12}, skin, m_Pose, destination, 3, 1, kMaskP, false);
    EXPECT_EQ(GetQueuedTFSkinningJobCount(), 1);
    m_Device->DeleteGPUSkinPoseBuffer(m_Pose);
    // Cleared so that TearDown does not delete the pose a second time.
    m_Pose = nullptr;
    EXPECT_EQ(GetQueuedTFSkinningJobCount(), 0);
}

// Plays the platform's state check and reports a new context. The real Mesa context stays the
// same, so the test can still ask GL about the old program and shader names afterwards.
bool ReportRecreatedContext(bool& recreated)
{
    recreated = true;
    return true;
}

TEST_F(GPUSkinningGLESTest, ARecreatedContextDeletesTheSkinningPrograms)
{
    const std::vector<Matrix4x4f> bones = MakeBones(2);
    m_Device->UpdateSkinPoseBuffer(&Pose(), bones.data(), 2);
    // The result is not needed here. The call is made so that a skinning program gets built and
    // cached.
    SkinOnGpu(SkinMesh(3, 1, kMaskP, 2));
    // The skinning pass leaves its program current.
    const GLFunctions& gl = m_Device->GetApi().Functions();
    GLint program = 0;
    gl.GetIntegerv(GL_CURRENT_PROGRAM, &program);
    ASSERT_EQ(GL_TRUE, gl.IsProgram(static_cast<GLuint>(program)));
    GLuint shaders[2] = {};
    GLsizei shaderCount = 0;
    // The shader names are collected now, because they cannot be queried from the program once it
    // is deleted.
    gl.GetAttachedShaders(static_cast<GLuint>(program), 2, &shaderCount, shaders);
    // Both names must be real. A zero left in the array would make glIsShader answer false and the
    // later check pass for nothing.
    ASSERT_EQ(2, shaderCount);

    const GLESPlatformHooks saved = GetGLESPlatformHooks();
    GLESPlatformHooks hooks = saved;
    hooks.checkState = &ReportRecreatedContext;
    SetGLESPlatformHooks(hooks);
    const bool recovered = m_Device->HandleInvalidState();
    // The hooks go back before the assertion, which could leave the test early with the scripted
    // check still installed.
    SetGLESPlatformHooks(saved);
    ASSERT_TRUE(recovered);

    EXPECT_EQ(GetCachedTFSkinningProgramCount(), 0);
    // GL keeps a deleted program alive while it is current, so this also shows that it was taken
    // out of use. Shaders likewise live on while attached to a program, so the loop below fails if
    // either one was merely detached or left behind.
    EXPECT_EQ(GL_FALSE, gl.IsProgram(static_cast<GLuint>(program)));
    for (GLuint shader : shaders)
        EXPECT_EQ(GL_FALSE, gl.IsShader(shader)) << shader;
    // The next request builds its program again and skins as before.
    const SkinMesh mesh(3, 1, kMaskP, 2);
    ExpectNear(SkinOnGpu(mesh), mesh.SkinOnCpu(bones), "after the new context");
}

TEST_F(GPUSkinningGLESTest, TheSkinnedBufferDrawsWhereTheBoneMovedIt)
{
    // A triangle in the left half with up-pointing normals, moved right by
    // one bone; drawn with its normals as colours it lights the right half
    // green.
    const float vertices[3][6] = {{-0.9f, -0.6f, 0.0f, 0.0f, 1.0f, 0.0f},
                                  {-0.1f, -0.6f, 0.0f, 0.0f, 1.0f, 0.0f},
                                  {-0.5f, 0.6f, 0.0f, 0.0f, 1.0f, 0.0f}};
    const std::int32_t influences[3] = {0, 0, 0};
    Matrix4x4f move;
    move.SetIdentity();
    // Shifts x by 1. Normals are transformed with w = 0, so the translation leaves them at (0, 1,
    // 0), which reads as green.
    move.Get(0, 3) = 1.0f;
    m_Device->UpdateSkinPoseBuffer(&Pose(), &move, 1);
    VertexBuffer* source = MakeBuffer(kGfxBufferUsageStatic, sizeof(vertices), vertices);
    VertexBuffer* skin = MakeBuffer(kGfxBufferUsageStatic, sizeof(influences), influences);
    VertexBuffer* destination = MakeBuffer(3, sizeof(vertices), nullptr);
    m_Device->SkinOnGPU({source, 24}, skin, m_Pose, destination, 3, 1, kMaskPN, true);

    BeginBlueFrame(*m_Device, kSkinTargetSize);
    m_Mesa.Program().Bind(*m_Device);
    IndexBuffer* indices = m_Device->CreateIndexBuffer();
    const std::uint16_t triangle[3] = {0, 1, 2};
    m_Device->UpdateIndexBuffer(indices, kGfxBufferUsageStatic, 1, sizeof(triangle), triangle, 0);
    VertexChannelLayout layout;
    // Both channels come from stream 0 with a stride of 24 bytes: positions at offset 0, and the
    // normals at offset 12 fed in as a three-float colour.
    layout.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 3};
    layout.channels[kShaderChannelColor] = {0, 12, kVertexFormatFloat, 3};
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, 0);
    channels.Bind(kShaderChannelColor, 1);
    const VertexStreamSource stream{destination, 24};
    DrawBuffersRange range;
    range.indexCount = 3;
    range.vertexCount = 3;
    m_Device->DrawBuffers(indices, &stream, 1, &range, 1, m_Device->GetVertexDeclaration(layout), channels);
    std::vector<std::uint8_t> pixels(kSkinTargetSize * kSkinTargetSize * 4);
    // The pixels are read before EndFrame, while the frame just drawn is still the one being
    // rendered.
    ASSERT_TRUE(m_Device->CaptureScreenshot(0, 0, kSkinTargetSize, kSkinTargetSize, pixels.data()));
    m_Device->EndFrame();
    m_Device->DeleteIndexBuffer(indices);

    auto pixel = [&](int x, int y) {
        // Four bytes per pixel: (24, 16) starts at (16 * 32 + 24) * 4 = 2144.
        const std::size_t at = static_cast<std::size_t>((y * kSkinTargetSize + x) * 4);
        return std::vector<int>{pixels[at], pixels[at + 1], pixels[at + 2]};
    };
    // Mid-height the triangle spanned x -0.7 to -0.3; it now spans 0.3 to 0.7.
    EXPECT_EQ(pixel(24, 16), (std::vector<int>{0, 255, 0}));
    EXPECT_EQ(pixel(8, 16), (std::vector<int>{0, 0, 255}));
}
// The same skinning through the threaded client, whose worker thread owns the
// device: the destination reads back the vertices the direct device writes.
class GPUSkinningGLESClientTest : public GPUSkinningGLESTest
{
protected:
    // Both overrides are empty so that the base fixture creates no device of its own. The test
    // makes one per pass and is responsible for its whole cleanup.
    void SetUp() override {}
    void TearDown() override {}
};

TEST_F(GPUSkinningGLESClientTest, SkinnedThroughTheClientReadsBackTheDirectVertices)
{
    const std::vector<Matrix4x4f> bones = MakeBones(6);
    const SkinMesh mesh(7, 2, kMaskPNT, 6);
    std::vector<float> results[2];
    // The direct pass runs first and fills results[0], the threaded pass fills results[1], and
    // both use the same mesh and bones.
    for (const bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded ? "threaded" : "direct");
        MesaClientDevice mesa;
        GfxDevice* device = mesa.Create(kSkinTargetSize, threaded);
        ASSERT_NE(device, nullptr);
        if (!GetDeviceCaps().hasTransformFeedback)
        {
            // Destroyed by hand before the skip, as the empty TearDown will not do it.
            mesa.Destroy();
            GTEST_SKIP() << "no transform feedback";
        }
        GPUSkinPoseBuffer* pose = device->CreateGPUSkinPoseBuffer();
        device->UpdateSkinPoseBuffer(pose, bones.data(), 6);
        // The proxy answers the bone count of its last update at once.
        if (threaded)
        {
            // This is the plain bone count, without the rounding up to a capacity that the real
            // pose applies.
            EXPECT_EQ(pose->GetBoneCapacity(), 6);
        }
        VertexBuffer* buffers[3] = {device->CreateVertexBuffer(), device->CreateVertexBuffer(),
                                    device->CreateVertexBuffer()};
        device->UpdateVertexBuffer(buffers[0], kGfxBufferUsageStatic, 1, mesh.vertices.size() * 4,
                                   mesh.vertices.data(), 0);
        device->UpdateVertexBuffer(buffers[1], kGfxBufferUsageStatic, 1, mesh.influences.size(),
                                   mesh.influences.data(), 0);
        device->UpdateVertexBuffer(buffers[2], 3, 1, mesh.vertices.size() * 4, nullptr, 0);
        device->SkinOnGPU({buffers[0], static_cast<std::uint32_t>(mesh.Stride())}, buffers[1], pose,
                          buffers[2], mesh.vertexCount, mesh.bonesPerVertex, mesh.mask, true);
        // The worker has run everything once the test's thread holds the device.
        mesa.OnRealDevice(
            [&](GfxDeviceGLES&)
            {
                // Behind the client a buffer is a proxy, and ReadBack casts to the GLES buffer
                // class, so the real buffer has to be fetched first.
                VertexBuffer* real = threaded ? RealBufferOf(buffers[2]) : buffers[2];
                results[threaded ? 1 : 0] = ReadBack(real);
            });
        // The pose and buffers are released through the same device that made them, before it is
        // destroyed.
        device->DeleteGPUSkinPoseBuffer(pose);
        for (VertexBuffer* buffer : buffers)
            device->DeleteVertexBuffer(buffer);
        mesa.Destroy();
        ExpectNear(results[threaded ? 1 : 0], mesh.SkinOnCpu(bones), "skinned");
    }
    // Compared exactly, without a tolerance: both passes run the same skinning on the same driver,
    // so the worker thread must not change a single float.
    EXPECT_EQ(results[1], results[0]);
}
} // namespace
