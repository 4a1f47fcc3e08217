// GPU skinning on OpenGL ES 3: a generated vertex shader blends each vertex's
// bone matrices and writes the skinned vertex into a destination buffer
// through transform feedback, rasterisation off. A pose buffer keeps one
// object's bone matrices in one of three stores (TFMethod), chosen by the
// bone count and the device limits. Requests are queued and run together,
// sorted by program. Program cache and queue are process-wide; used by the
// thread that owns the GL context, no locks.
#pragma once

#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/GLES/Internal/GLApiLayer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class DataBufferGLES;
class GfxDeviceGLES;
class Matrix4x4f;
struct DeviceCaps;

// Where one skinning program reads its bone rows from. Rows: per bone the
// first three rows of its column-major 4 x 4 matrix, 48 bytes per bone.
class TFMethod
{
public:
    enum Kind
    {
        kUniform = 0,
        kUniformBuffer = 1,
        kTexture = 2,
    };

    explicit TFMethod(Kind kind) : m_Kind(kind) {}
    virtual ~TFMethod() = default;
    TFMethod(const TFMethod&) = delete;
    TFMethod& operator=(const TFMethod&) = delete;

    // Where to write that many floats; null when no room could be had.
    virtual float* BeginUpdate(int floatCount) = 0;
    virtual void EndUpdate() = 0;
    // Location (uniform, texture kinds) or binding (uniform buffer).
    virtual void Bind(int locationOrBinding) = 0;
    virtual void EndUse() = 0;
    virtual bool CanHold(int boneCount) const = 0;

    Kind GetKind() const { return m_Kind; }

private:
    Kind m_Kind;
};

// A plain uniform array of vec4.
class UniformTFMethod final : public TFMethod
{
public:
    explicit UniformTFMethod(GLApiLayer& api) : TFMethod(kUniform), m_Api(api) {}
    float* BeginUpdate(int floatCount) override;
    void EndUpdate() override {}
    void Bind(int location) override;
    void EndUse() override {}
    bool CanHold(int boneCount) const override;
    static bool CanHold(const DeviceCaps& caps, int boneCount);

private:
    GLApiLayer& m_Api;
    std::vector<float> m_Data;
};

// A uniform block in a pool buffer, a fresh one per update.
class UniformBufferTFMethod final : public TFMethod
{
public:
    explicit UniformBufferTFMethod(GLApiLayer& api) : TFMethod(kUniformBuffer), m_Api(api) {}
    ~UniformBufferTFMethod() override;
    float* BeginUpdate(int floatCount) override;
    void EndUpdate() override;
    void Bind(int binding) override;
    void EndUse() override;
    bool CanHold(int boneCount) const override;
    static bool CanHold(const DeviceCaps& caps, int boneCount);

    DataBufferGLES* GetBuffer() const { return m_Buffer; }

private:
    GLApiLayer& m_Api;
    DataBufferGLES* m_Buffer = nullptr;
    bool m_Mapped = false;
};

// A float RGBA texture 3 texels wide, one row per bone; three textures used
// in turn so that one is not rewritten while an earlier draw may read it.
class TextureTFMethod final : public TFMethod
{
public:
    explicit TextureTFMethod(GLApiLayer& api);
    ~TextureTFMethod() override;
    float* BeginUpdate(int floatCount) override;
    void EndUpdate() override;
    void Bind(int location) override;
    void EndUse() override;
    bool CanHold(int boneCount) const override;

    static constexpr int kTextureCount = 3;
    GLuint GetCurrentTexture() const { return m_Textures[m_Current]; }
    int GetCurrentHeight() const { return m_Heights[m_Current]; }

private:
    GLApiLayer& m_Api;
    GLuint m_Textures[kTextureCount] = {};
    int m_Heights[kTextureCount] = {};
    int m_Current = 0;
    int m_Rows = 0;
    std::vector<float> m_Data;
};

// The pose buffer of the GLES device.
class TransformFeedbackSkinPoseBuffer final : public GPUSkinPoseBuffer
{
public:
    int GetBoneCapacity() const override { return m_BoneCapacity; }

    TFMethod* GetMethod() const { return m_Method.get(); }

private:
    friend void UpdateTFSkinPoseBuffer(GLApiLayer& api, TransformFeedbackSkinPoseBuffer& buffer,
                                       const Matrix4x4f* matrices, int boneCount);
    std::int32_t m_BoneCapacity = 0;
    std::unique_ptr<TFMethod> m_Method;
};

// Capacity = bone count rounded up to 8; the method is replaced when it
// cannot hold a changed capacity; then the bones are written.
void UpdateTFSkinPoseBuffer(GLApiLayer& api, TransformFeedbackSkinPoseBuffer& buffer,
                            const Matrix4x4f* matrices, int boneCount);

// Queues one request and, when executeNow is set, runs the queue.
void SkinWithTransformFeedback(GfxDeviceGLES& device, const VertexStreamSource& source,
                               VertexBuffer* skinData, GPUSkinPoseBuffer* pose,
                               VertexBuffer* destination, int vertexCount, int bonesPerVertex,
                               std::uint32_t channelMask, bool executeNow);

// Deletes the shared fragment shader and every cached program; the next
// request builds them again. Also after a lost context, so that no program
// outlives the context that made it.
void ReleaseTFSkinningPrograms(GLApiLayer& api);

// The program-cache key and the generated shader texts.
std::uint64_t TFSkinningProgramKey(std::uint32_t channelMask, int bonesPerVertex, int methodKind,
                                   int boneCapacity);
std::string GenerateTFSkinningVertexShader(std::uint32_t channelMask, int bonesPerVertex,
                                           int methodKind, int boneCapacity);
extern const char kTFSkinningFragmentShader[];
// Requests waiting for the next run (tests).
int GetQueuedTFSkinningJobCount();
int GetCachedTFSkinningProgramCount();
