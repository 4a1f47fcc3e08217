// A threadable back end that writes each device operation it receives, with
// its arguments, as one line; the objects it makes are named in creation
// order, so a scene drawn directly and one drawn through the threaded client
// give the same lines when the client forwards every call unchanged.
#pragma once

#include "Runtime/Base/Strings/StringFormat.h"
#include "Runtime/GfxDevice/Core/DynamicBatching.h"
#include "Runtime/GfxDevice/Core/SkinningJobs.h"
#include "Runtime/GfxDevice/Core/StateMap.h"
#include "Runtime/GfxDevice/Images/Image.h"
#include "Runtime/GfxDevice/ShaderProperties/ShaderPropertyBlock.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "tests/Support/RecordingThreadableDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Overrides append a line to the log, and objects appear in it under names kept by address, not as
// raw pointers. Most of them do not call the base class, so little happens beyond the logging. No
// lock guards the log or the names: a reader must first wait for the thread that makes the calls,
// as ExpectSameCallsAsDirect does with a fence.
class CallLogDevice : public RecordingThreadableDevice
{
public:
    // Public so that tests can read, slice or clear it; lines stand in the order in which the
    // calls arrived.
    std::vector<std::string> log;

    // Remembers the newest device, because a client that creates its back end through the
    // registered creator gives the test no other way to reach it. Ownership goes to the caller.
    static GfxDevice* Create(int) { return s_Made = new CallLogDevice(); }
    static CallLogDevice* Made() { return s_Made; }
    // Has to run before a client is created, so that asking for this renderer yields a log device.
    static void Install() { RegisterGfxDeviceCreator(kGfxRendererOpenGLES3x, Create); }

    CallLogDevice() { m_ThreadableShaders = true; }
    ~CallLogDevice() override
    {
        // An older device may be destroyed after a newer one was made; the pointer to the newer
        // one must then survive.
        if (s_Made == this)
            s_Made = nullptr;
    }

    // Lines from the first whose text starts with the prefix on.
    std::vector<std::string> From(const std::string& prefix) const
    {
        // rfind with position 0 can match at the start of the line and nowhere else, which makes
        // it a starts-with test.
        for (std::size_t i = 0; i < log.size(); ++i)
            if (log[i].rfind(prefix, 0) == 0)
                return std::vector<std::string>(log.begin() + long(i), log.end());
        // No line has the prefix, which looks the same to the caller as an empty log.
        return {};
    }

    void InvalidateState() override { Add("InvalidateState"); }
    void SetIntegerHint(int hint) override { Add(FormatString("SetIntegerHint %d", hint)); }
    void Clear(int flags, const ColorRGBAf& c, float depth, int stencil) override
    {
        Add(FormatString("Clear %d %g %g %g %g %g %d", flags, c.r, c.g, c.b, c.a, depth, stencil));
    }
    void SetInvertProjectionMatrix(bool invert) override
    {
        // Goes directly to GfxThreadableDevice, passing over any override in
        // RecordingThreadableDevice.
        GfxThreadableDevice::SetInvertProjectionMatrix(invert);
        Add(FormatString("SetInvertProjectionMatrix %d", invert));
    }
    void BlendBarrier() override { Add("BlendBarrier"); }
    // Creating a state writes no line, but a new one takes a number from the count shared by all
    // named objects. An extra or missing creation therefore still shows, in the names of whatever
    // is made later. Equal descriptors give back the same object and the same name.
    const DeviceBlendState* CreateBlendState(const GfxBlendState& state) override
    {
        return FindOrMake(m_BlendStates, state, "blend");
    }
    const DeviceDepthState* CreateDepthState(GfxDepthState state) override
    {
        return FindOrMake(m_DepthStates, state, "depth");
    }
    const DeviceStencilState* CreateStencilState(const GfxStencilState& state) override
    {
        return FindOrMake(m_StencilStates, state, "stencil");
    }
    const DeviceRasterState* CreateRasterState(const GfxRasterState& state) override
    {
        return FindOrMake(m_RasterStates, state, "raster");
    }
    // A null state is logged as "null", and one this device did not create as "unknown".
    void SetBlendState(const DeviceBlendState* s) override { Add("SetBlendState " + Name(s)); }
    void SetRasterState(const DeviceRasterState* s) override { Add("SetRasterState " + Name(s)); }
    void SetDepthState(const DeviceDepthState* s) override { Add("SetDepthState " + Name(s)); }
    void SetStencilState(const DeviceStencilState* s, int ref) override
    {
        Add(FormatString("SetStencilState %s %d", Name(s).c_str(), ref));
    }
    void SetSRGBWrite(bool v) override { Add(FormatString("SetSRGBWrite %d", v)); }
    void SetUserBackfaceMode(bool v) override { Add(FormatString("SetUserBackfaceMode %d", v)); }
    void SetForceCullMode(int v) override { Add(FormatString("SetForceCullMode %d", v)); }
    void SetWireframe(bool v) override { Add(FormatString("SetWireframe %d", v)); }
    void SetWorldMatrix(const Matrix4x4f& m) override { Add("SetWorldMatrix " + Text(m)); }
    void SetViewMatrix(const Matrix4x4f& m) override { Add("SetViewMatrix " + Text(m)); }
    void SetProjectionMatrix(const Matrix4x4f& m) override
    {
        Add("SetProjectionMatrix " + Text(m));
    }
    void SetLODFade(float fade) override { Add(FormatString("SetLODFade %g", fade)); }
    void SetInvertFrontFace(bool v) override { Add(FormatString("SetInvertFrontFace %d", v)); }
    void SetViewport(const GfxRectInt& r) override { Add("SetViewport " + Text(r)); }
    void SetScissorRect(const GfxRectInt& r) override { Add("SetScissorRect " + Text(r)); }
    void DisableScissor() override { Add("DisableScissor"); }
    // The bindings are written as unit:texture pairs in the order given, so a reordered list
    // counts as a difference.
    void SetTextures(ShaderType stage, int count, const GfxTextureBinding* b) override
    {
        std::string line = FormatString("SetTextures %d %d", stage, count);
        for (int i = 0; i < count; ++i)
            line += FormatString(" %d:%d", b[i].unit, b[i].texture);
        Add(line);
    }
    void SetTextureParams(TextureID t, int dim, int filter, int wrap, int aniso, float bias,
                          bool mips, int space) override
    {
        Add(FormatString("SetTextureParams %d %d %d %d %d %g %d %d", t, dim, filter, wrap, aniso,
                         bias, mips, space));
    }
    void ApplyShaderPropertyBlock(const ShaderPropertyBlock& block) override
    {
        std::string line = FormatString("ApplyShaderPropertyBlock %d", block.GetDescCount());
        // Values are printed as unsigned words, which compares them bit for bit: 1.0f appears as
        // 1065353216. Of the descriptors only the count is logged.
        for (int i = 0; i < block.GetValueCount(); ++i)
            line += FormatString(" %u", block.GetValues()[i]);
        Add(line);
    }
    // Programs and parameters are logged as present or absent, without an address. A stage that
    // has both and whose values begin with 1.0f adds " program/params=3f800000"; an empty stage
    // adds " -/-".
    void SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount],
                              const GpuProgramParameters* const params[kShaderTypeCount],
                              const std::uint8_t* const values[kShaderTypeCount]) override
    {
        std::string line = "SetShadersThreadable";
        for (int i = 0; i < kShaderTypeCount; ++i)
        {
            line += programs[i] != nullptr ? " program" : " -";
            line += params[i] != nullptr ? "/params" : "/-";
            // Only the first four bytes stand for the value block, so a block that is not null
            // must hold at least that many.
            if (values[i] != nullptr)
                line += FormatString("=%08x", Word(values[i]));
        }
        Add(line);
    }
    void DestroySubProgram(Glintform::SubProgram* p) override
    {
        // Prints the address itself, so a compared scene has to pass the same pointer on each run.
        Add(FormatString("DestroySubProgram %p", static_cast<void*>(p)));
    }
    void RegisterConstantBuffer(int name, int size) override
    {
        Add(FormatString("RegisterConstantBuffer %d %d", name, size));
    }
    IndexBuffer* CreateIndexBuffer() override
    {
        // No line is written here; the buffer first appears in the log when it is used.
        // DeleteIndexBuffer frees it.
        auto* buffer = new LogIndexBuffer();
        Name(buffer, "ib");
        return buffer;
    }
    void UpdateIndexBuffer(IndexBuffer* b, int u, int c, std::size_t size, const void* data,
                           std::uint32_t flags) override
    {
        // Sizes the storage and clears it to zero. The data goes into the line but is not copied
        // to the buffer, so a later EndIndexBufferWrite shows just the bytes written through the
        // mapped pointer since then.
        static_cast<LogIndexBuffer*>(b)->Resize(size);
        Add(FormatString("UpdateIndexBuffer %s %d %d %zu %s %u", Name(b).c_str(), u, c, size,
                         Bytes(data, size).c_str(), flags));
    }
    void* BeginIndexBufferWrite(IndexBuffer* b, std::size_t offset, std::size_t size) override
    {
        Add(FormatString("BeginIndexBufferWrite %s %zu %zu", Name(b).c_str(), offset, size));
        // Points into the buffer's own storage and is good until the next update or delete. Only
        // the offset is checked, giving null at or past the end; the caller must keep offset +
        // size within the buffer.
        return static_cast<LogIndexBuffer*>(b)->At(offset);
    }
    void EndIndexBufferWrite(IndexBuffer* b, std::size_t n) override
    {
        // Logs the whole buffer and not just the n bytes reported, so data written at a wrong
        // offset is visible too.
        Add(FormatString("EndIndexBufferWrite %s %zu %s", Name(b).c_str(), n,
                         static_cast<LogIndexBuffer*>(b)->Text().c_str()));
    }
    void DeleteIndexBuffer(IndexBuffer* b) override
    {
        // The name is looked up before the object goes. Its entry stays in the table, and a new
        // object at the same address simply overwrites it.
        Add("DeleteIndexBuffer " + Name(b));
        delete static_cast<LogIndexBuffer*>(b);
    }
    VertexBuffer* CreateVertexBuffer() override
    {
        auto* buffer = new LogVertexBuffer();
        // Every vertex buffer is linked with the base class on creation, which DeleteVertexBuffer
        // has to undo before freeing it.
        LinkVertexBuffer(*buffer);
        Name(buffer, "vb");
        return buffer;
    }
    void UpdateVertexBuffer(VertexBuffer* b, int u, int c, std::size_t size, const void* data,
                            std::uint32_t flags) override
    {
        // As for index buffers, the storage ends up zeroed and the data is only logged.
        static_cast<LogVertexBuffer*>(b)->Resize(size);
        Add(FormatString("UpdateVertexBuffer %s %d %d %zu %s %u", Name(b).c_str(), u, c, size,
                         Bytes(data, size).c_str(), flags));
    }
    void* BeginVertexBufferWrite(VertexBuffer* b, std::size_t offset, std::size_t size) override
    {
        Add(FormatString("BeginVertexBufferWrite %s %zu %zu", Name(b).c_str(), offset, size));
        // Null when the offset is at or past the end, which includes any offset into a buffer that
        // has not been sized yet.
        return static_cast<LogVertexBuffer*>(b)->At(offset);
    }
    void EndVertexBufferWrite(VertexBuffer* b, std::size_t n) override
    {
        Add(FormatString("EndVertexBufferWrite %s %zu %s", Name(b).c_str(), n,
                         static_cast<LogVertexBuffer*>(b)->Text().c_str()));
    }
    void DeleteVertexBuffer(VertexBuffer* b) override
    {
        Add("DeleteVertexBuffer " + Name(b));
        // Must come before the delete, as it takes the buffer by reference.
        UnlinkVertexBuffer(*b);
        delete static_cast<LogVertexBuffer*>(b);
    }
    VertexDeclaration* GetVertexDeclaration(const VertexChannelLayout& layout) override
    {
        // Makes a new declaration on each call, even for a layout seen before, unlike the state
        // objects. Asking twice thus yields two names, so a client that asks more or less often
        // than the scene changes the log.
        m_Declarations.push_back(std::make_unique<VertexDeclaration>(layout));
        Name(m_Declarations.back().get(), "decl");
        return m_Declarations.back().get();
    }
    void DrawBuffers(IndexBuffer* ib, const VertexStreamSource* streams, int n,
                     const DrawBuffersRange* ranges, int r, VertexDeclaration* decl,
                     const ChannelAssigns& channels) override
    {
        // Streams follow as name/stride, then the ranges as [topology first count], then the
        // declaration and the channel source map. One triangle might read "DrawBuffers ib1 1
        // vb2/16 [0 0 3] decl3" before the map. Other fields of a range are not logged.
        std::string line = FormatString("DrawBuffers %s %d", Name(ib).c_str(), n);
        for (int i = 0; i < n; ++i)
            line += FormatString(" %s/%u", Name(streams[i].buffer).c_str(), streams[i].stride);
        for (int i = 0; i < r; ++i)
            line += FormatString(" [%d %u %u]", ranges[i].topology, ranges[i].firstVertex,
                                 ranges[i].vertexCount);
        line += FormatString(" %s %u", Name(decl).c_str(), channels.GetSourceMap());
        Add(line);
    }
    // The jobs are not run. A record is logged as fence:buffer, and the function by its presence
    // alone.
    void ScheduleSkinningJobs(SkinningJobFunction f, SkinningJobRecord* records, int n) override
    {
        std::string line = FormatString("ScheduleSkinningJobs %d", n);
        for (int i = 0; i < n; ++i)
            line += FormatString(" %u:%s", records[i].fence, Name(records[i].vertexBuffer).c_str());
        Add(line + (f != nullptr ? " function" : ""));
    }
    void ScheduleSkinningJobsWithArg(SkinningJobFunction, SkinningJobRecord* records, int n,
                                     GfxPrimitiveType topology, ChunkHandle& chunk) override
    {
        // The first record's fence stands for the array; the check on n avoids reading it when
        // there are no records.
        Add(FormatString("ScheduleSkinningJobsWithArg %d %u %d %s", n,
                         n > 0 ? records[0].fence : 0u, topology,
                         chunk.record != nullptr ? "record" : "none"));
    }
    void CompleteAllSkinningJobs() override { Add("CompleteAllSkinningJobs"); }
    void ResetDynamicResources() override { Add("ResetDynamicResources"); }
    void AddBatchStats(int a, int b, int c) override
    {
        Add(FormatString("AddBatchStats %d %d %d", a, b, c));
    }
    void BeginDynamicBatching(const ChannelAssigns& channels, std::uint32_t mask,
                              std::uint32_t stride, VertexDeclaration* decl, std::size_t vertices,
                              std::size_t indices, GfxPrimitiveType topology) override
    {
        // The declaration is logged by name; the two sizes are the vertex and index totals
        // announced for the batch.
        Add(FormatString("BeginDynamicBatching %u %u %u %s %zu %zu %d", channels.GetSourceMap(),
                         mask, stride, Name(decl).c_str(), vertices, indices, topology));
    }
    void DynamicBatchMesh(const Matrix4x4f& m, const BatchVertexSource& source, std::uint32_t first,
                          std::uint32_t count, const std::uint16_t* indices,
                          std::uint32_t indexCount, std::uint32_t flags) override
    {
        // The source is logged by the address of its data, so a compared scene must reuse the same
        // memory. Null indices print as 0; otherwise the first index stands for the array, which
        // must then hold at least one.
        Add(FormatString("DynamicBatchMesh %s %p %u %u %u %u %u", Text(m).c_str(),
                         static_cast<const void*>(source.data), first, count,
                         indices != nullptr ? indices[0] : 0u, indexCount, flags));
    }
    void EndDynamicBatching(TransformType type) override
    {
        Add(FormatString("EndDynamicBatching %u", type));
    }
    void DynamicBatchVertexGroups(const BatchVertexGroup* groups, int n, const std::uint32_t* words,
                                  std::size_t w, std::size_t v, std::size_t i) override
    {
        // Groups are written as kind/vertexCount, followed by all w words and the two totals. The
        // words are printed in full, so a list cut short in transit is noticed.
        std::string line = FormatString("DynamicBatchVertexGroups %d", n);
        for (int g = 0; g < n; ++g)
            line += FormatString(" %u/%u", groups[g].kind, groups[g].vertexCount);
        for (std::size_t k = 0; k < w; ++k)
            line += FormatString(" %u", words[k]);
        Add(line + FormatString(" %zu %zu", v, i));
    }
    void DynamicBatchSprite(const Matrix4x4f* m, const SpriteBatchSource* sprite,
                            std::uint32_t count, const std::uint16_t* indices,
                            std::uint32_t indexCount, std::uint32_t flags) override
    {
        // The matrix is dereferenced without a check and must not be null; the sprite may be,
        // since just its address is printed.
        Add(FormatString("DynamicBatchSprite %s %p %u %u %u %u", Text(*m).c_str(),
                         static_cast<const void*>(sprite), count,
                         indices != nullptr ? indices[0] : 0u, indexCount, flags));
    }
    void AddDrawStats(int a, int b, int c) override
    {
        Add(FormatString("AddDrawStats %d %d %d", a, b, c));
    }
    void IncrementSetPassCalls() override { Add("IncrementSetPassCalls"); }
    GPUSkinPoseBuffer* CreateGPUSkinPoseBuffer() override
    {
        // Starts with a capacity of 0 bones until UpdateSkinPoseBuffer sets it.
        auto* pose = new LogPoseBuffer();
        Name(pose, "pose");
        return pose;
    }
    void DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer* b) override
    {
        Add("DeleteGPUSkinPoseBuffer " + Name(b));
        delete static_cast<LogPoseBuffer*>(b);
    }
    void UpdateSkinPoseBuffer(GPUSkinPoseBuffer* b, const Matrix4x4f* poses, int n) override
    {
        // Kept so that GetBoneCapacity answers the count of the last update.
        static_cast<LogPoseBuffer*>(b)->bones = n;
        // The last matrix is logged because a copy that is too short goes wrong at its end. With
        // no matrices a dash is written, which avoids reading index -1.
        Add(FormatString("UpdateSkinPoseBuffer %s %d %s", Name(b).c_str(), n,
                         n > 0 ? Text(poses[n - 1]).c_str() : "-"));
    }
    void SkinOnGPU(const VertexStreamSource& source, VertexBuffer* skin, GPUSkinPoseBuffer* pose,
                   VertexBuffer* destination, int count, int bones, std::uint32_t mask,
                   bool now) override
    {
        // The source prints as buffer/stride, followed by the skin, pose and destination names;
        // the final number is the now flag as 0 or 1.
        Add(FormatString("SkinOnGPU %s/%u %s %s %s %d %d %u %d", Name(source.buffer).c_str(),
                         source.stride, Name(skin).c_str(), Name(pose).c_str(),
                         Name(destination).c_str(), count, bones, mask, now));
    }
    void SetRenderTargets(const RenderTargetSetup& setup) override
    {
        std::string line = FormatString("SetRenderTargets %d", setup.colorCount);
        // Exactly colorCount colour surfaces are listed, null ones included, so that a target in
        // the wrong slot is noticed.
        for (int i = 0; i < setup.colorCount; ++i)
            line += " " + Name(setup.color[i]);
        Add(line + FormatString(" %s %d %d", Name(setup.depth).c_str(), setup.mipLevel,
                                setup.cubemapFace));
    }
    RenderSurfaceBase* CreateRenderColorSurface(TextureID t, int w, int h, int s, int d, int dim,
                                                int format, std::uint32_t flags) override
    {
        // Surface adds the name and writes the line, for example "Create surface1 color ..."
        // followed by the arguments in their order here.
        return Surface(
            FormatString("color %d %d %d %d %d %d %d %u", t, w, h, s, d, dim, format, flags));
    }
    RenderSurfaceBase* CreateRenderDepthSurface(TextureID t, int w, int h, int s, int dim,
                                                int format, std::uint32_t flags) override
    {
        return Surface(FormatString("depth %d %d %d %d %d %d %u", t, w, h, s, dim, format, flags));
    }
    void DestroyRenderSurface(RenderSurfaceBase*& s) override
    {
        Add("DestroyRenderSurface " + Name(s));
        // Clears the caller's pointer, but the object lives on in m_Surfaces until the device is
        // destroyed. A stale copy of the pointer is therefore still logged under its old name.
        s = nullptr;
    }
    void ResolveColorSurface(RenderSurfaceBase* a, RenderSurfaceBase* b) override
    {
        Add("ResolveColorSurface " + Name(a) + " " + Name(b));
    }
    void ResolveDepthIntoTexture(RenderSurfaceBase* a, RenderSurfaceBase* b) override
    {
        Add("ResolveDepthIntoTexture " + Name(a) + " " + Name(b));
    }
    // Takes the pointer by reference like DestroyRenderSurface, but leaves it as it was.
    void DiscardContents(RenderSurfaceBase*& s) override { Add("DiscardContents " + Name(s)); }
    RenderSurfaceBase* AllocRenderSurface(bool color) override
    {
        // Numbered together with the colour and depth surfaces, as it goes through the same
        // helper.
        return Surface(FormatString("alloc %d", color));
    }
    void CopyRenderSurface(RenderSurfaceBase* d, const RenderSurfaceBase* s) override
    {
        Add("CopyRenderSurface " + Name(d) + " " + Name(s));
    }
    void DeallocRenderSurface(RenderSurfaceBase* s) override
    {
        // The memory is not released here; m_Surfaces keeps owning it.
        Add("DeallocRenderSurface " + Name(s));
    }
    void NotifySurfaceRendered(RenderSurfaceBase* s, int dim, int face) override
    {
        Add(FormatString("NotifySurfaceRendered %s %d %d", Name(s).c_str(), dim, face));
    }
    void RegisterNativeTexture(TextureID t, std::intptr_t handle, int further) override
    {
        Add(FormatString("RegisterNativeTexture %d %lld %d", t, static_cast<long long>(handle),
                         further));
    }
    void UnregisterNativeTexture(TextureID t) override
    {
        Add(FormatString("UnregisterNativeTexture %d", t));
    }
    // Large uploads are logged by size and a checksum of their bytes.
    void UploadTexture2D(TextureID t, int dim, const std::uint8_t* data, std::size_t size, int w,
                         int h, int format, int mips, std::uint32_t flags, int usage,
                         int space) override
    {
        Add(FormatString("UploadTexture2D %d %d %s %d %d %d %d %u %d %d", t, dim,
                         Data(data, size).c_str(), w, h, format, mips, flags, usage, space));
    }
    void UploadTextureSubData2D(TextureID t, const std::uint8_t* data, std::size_t size, int mip,
                                int x, int y, int w, int h, int format, int space) override
    {
        Add(FormatString("UploadTextureSubData2D %d %s %d %d %d %d %d %d %d", t,
                         Data(data, size).c_str(), mip, x, y, w, h, format, space));
    }
    void UploadTextureCube(TextureID t, const std::uint8_t* data, std::size_t size,
                           std::size_t face, int edge, int format, int mips, std::uint32_t flags,
                           int space) override
    {
        Add(FormatString("UploadTextureCube %d %s %zu %d %d %d %u %d", t, Data(data, size).c_str(),
                         face, edge, format, mips, flags, space));
    }
    void UploadTexture3D(TextureID t, const std::uint8_t* data, std::size_t size, int w, int h,
                         int d, int format, int mips, std::uint32_t flags) override
    {
        Add(FormatString("UploadTexture3D %d %s %d %d %d %d %d %u", t, Data(data, size).c_str(), w,
                         h, d, format, mips, flags));
    }
    void DeleteTexture(TextureID t) override { Add(FormatString("DeleteTexture %d", t)); }
    TextureQueryAnswer TextureQueryHook(TextureID t, int a, int b, int c, int d, int e) override
    {
        Add(FormatString("TextureQueryHook %d %d %d %d %d %d", t, a, b, c, d, e));
        // The answer is built from the arguments, so an argument lost on the way also spoils the
        // result: t = 5 and a = 2 give 7 first.
        return TextureQueryAnswer{t + a, e};
    }
    void TextureDataHook(TextureID t, int a, int b, int c, const void* data, int size,
                         int further) override
    {
        // Null data is logged as "nodata" whatever the size says.
        Add(FormatString("TextureDataHook %d %d %d %d %s %d %d", t, a, b, c,
                         Data(data, static_cast<std::size_t>(size)).c_str(), size, further));
    }
    void ImmediateVertex(float x, float y, float z) override
    {
        Add(FormatString("ImmediateVertex %g %g %g", x, y, z));
    }
    void ImmediateNormal(float x, float y, float z) override
    {
        Add(FormatString("ImmediateNormal %g %g %g", x, y, z));
    }
    void ImmediateColor(float r, float g, float b, float a) override
    {
        Add(FormatString("ImmediateColor %g %g %g %g", r, g, b, a));
    }
    void ImmediateTexCoordAll(float x, float y, float z) override
    {
        Add(FormatString("ImmediateTexCoordAll %g %g %g", x, y, z));
    }
    void ImmediateTexCoord(int unit, float x, float y, float z) override
    {
        Add(FormatString("ImmediateTexCoord %d %g %g %g", unit, x, y, z));
    }
    void ImmediateBegin(GfxPrimitiveType topology, const ChannelAssigns* channels) override
    {
        // With channels given, both maps are printed in hex together with the source assigned to
        // target 1; a null pointer is logged as "defaults" and is not read.
        Add(channels != nullptr ? FormatString("ImmediateBegin %d %08x/%08x %d", int(topology),
                                               channels->GetTargetMap(), channels->GetSourceMap(),
                                               channels->GetSourceForTarget(1))
                                : FormatString("ImmediateBegin %d defaults", int(topology)));
    }
    void ImmediateEnd() override { Add("ImmediateEnd"); }
    void SetGlobalDepthBias(float bias, float slope) override
    {
        Add(FormatString("SetGlobalDepthBias %g %g", bias, slope));
    }
    void EndFrame() override
    {
        Add("EndFrame");
        // The line is written before the base class does its own end-of-frame work, so anything
        // logged from there would follow it.
        RecordingThreadableDevice::EndFrame();
    }
    void FinishRendering() override { Add("FinishRendering"); }
    // Fills the destination with x + the byte index and answers whether x is even.
    bool CaptureScreenshot(int x, int y, int w, int h, std::uint8_t* rgba32) override
    {
        Add(FormatString("CaptureScreenshot %d %d %d %d", x, y, w, h));
        // The destination must have room for w * h * 4 bytes. Values wrap at 256, so x = 250 gives
        // 250 to 255 and then 0. An odd x fills the buffer too, though the answer is false.
        for (int i = 0; i < w * h * 4; ++i)
            rgba32[i] = static_cast<std::uint8_t>(x + i);
        return x % 2 == 0;
    }
    bool ReadbackImage(ImageReference& image, int x, int y, int w, int h, int dx, int dy) override
    {
        Add(FormatString("ReadbackImage %dx%d %d %d %d %d %d %d", image.GetWidth(),
                         image.GetHeight(), x, y, w, h, dx, dy));
        // Marks the first byte alone, with 0x40 + x, so x = 2 leaves 0x42. An image without data
        // is logged and otherwise left alone.
        if (image.HasData())
            image.GetImageData()[0] = static_cast<std::uint8_t>(0x40 + x);
        return x % 2 == 0;
    }
    void GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth, int x, int y,
                               int w, int h) override
    {
        Add(FormatString("GrabIntoRenderTexture %s %s %d %d %d %d", Name(color).c_str(),
                         Name(depth).c_str(), x, y, w, h));
    }
    void RestoreBackendState(void* handle) override
    {
        Add(FormatString("RestoreBackendState %p", handle));
    }
    void ResetFrameStats() override
    {
        Add("ResetFrameStats");
        // Both the line and the base class's own reset are needed: the override adds to the
        // statistics handling and does not replace it.
        RecordingThreadableDevice::ResetFrameStats();
    }
    void SaveFrameStats() override
    {
        Add("SaveFrameStats");
        RecordingThreadableDevice::SaveFrameStats();
    }
    void RestoreFrameStats() override
    {
        Add("RestoreFrameStats");
        RecordingThreadableDevice::RestoreFrameStats();
    }
    void IssuePluginEvent(int id) override { Add(FormatString("IssuePluginEvent %d", id)); }
    void InvokeExternalRenderCallback(void (*callback)(int), int id) override
    {
        Add(FormatString("InvokeExternalRenderCallback %s %d", callback != nullptr ? "fn" : "null",
                         id));
        // Called after the line is written and on the calling thread, so lines caused by the
        // callback come after this one.
        if (callback != nullptr)
            callback(id);
    }
    void SetComputeBufferData(ComputeBufferID b, const void* data, std::size_t size) override
    {
        // Up to 32 bytes appear in full, larger data as size and checksum.
        Add(FormatString("SetComputeBufferData %d %s", b, Data(data, size).c_str()));
    }
    // Fills the destination with the buffer ID + the byte index.
    void GetComputeBufferData(ComputeBufferID b, void* destination, std::size_t size) override
    {
        Add(FormatString("GetComputeBufferData %d %zu", b, size));
        // A pattern tied to the buffer makes a swapped or shortened reply visible: buffer 3 gives
        // 3, 4, 5 and so on.
        for (std::size_t i = 0; i < size; ++i)
            static_cast<std::uint8_t*>(destination)[i] = static_cast<std::uint8_t>(b + int(i));
    }
    void CopyComputeBufferCount(ComputeBufferID a, ComputeBufferID b, std::uint32_t o) override
    {
        Add(FormatString("CopyComputeBufferCount %d %d %u", a, b, o));
    }
    void SetRandomWriteTargetTexture(int i, TextureID t) override
    {
        Add(FormatString("SetRandomWriteTargetTexture %d %d", i, t));
    }
    void SetRandomWriteTargetBuffer(int i, ComputeBufferID b) override
    {
        Add(FormatString("SetRandomWriteTargetBuffer %d %d", i, b));
    }
    void ClearRandomWriteTargets() override { Add("ClearRandomWriteTargets"); }
    ComputeProgramHandle CreateComputeProgram(const std::uint8_t* code, std::size_t size) override
    {
        // The char is there for its address alone, which serves as a unique handle and is not read
        // through the handle type.
        m_Objects.push_back(std::make_unique<char>());
        auto* program = reinterpret_cast<ComputeProgramHandle>(m_Objects.back().get());
        // Has to come before the line below, which looks the name up.
        Name(program, "cs");
        Add(FormatString("CreateComputeProgram %s %s", Data(code, size).c_str(),
                         Name(program).c_str()));
        return program;
    }
    void DestroyComputeProgram(ComputeProgramHandle& p) override
    {
        Add("DestroyComputeProgram " + Name(p));
        // Clears the caller's handle. The char behind it stays allocated until the device is
        // destroyed, so its address cannot be given to a later program.
        p = nullptr;
    }
    // Adds one parameter named after the program's first byte count.
    void ResolveComputeProgramResources(ComputeProgramHandle p, ComputeKernelResources& kernel,
                                        std::vector<ComputeConstantBuffer>& buffers,
                                        std::vector<ComputeParameter>& parameters,
                                        bool merge) override
    {
        // Logs the sizes of the lists as they arrive, before the parameter is added.
        Add(FormatString("ResolveComputeProgramResources %s %zu %zu %d", Name(p).c_str(),
                         kernel.buffers.size(), buffers.size(), merge));
        ComputeParameter parameter;
        parameter.nameID = 77;
        // Appends and so keeps what the list already held. The nameID is 77 whichever program is
        // asked about.
        parameters.push_back(parameter);
    }
    void CreateComputeConstantBuffers(int count, const int* sizes,
                                      ComputeConstantBufferHandle* handles) override
    {
        std::string line = FormatString("CreateComputeConstantBuffers %d", count);
        for (int i = 0; i < count; ++i)
        {
            m_Objects.push_back(std::make_unique<char>());
            // Fills the caller's array, which must have room for count handles; each handle is
            // then named in turn, so the numbers follow the array order.
            handles[i] = reinterpret_cast<ComputeConstantBufferHandle>(m_Objects.back().get());
            Name(handles[i], "cb");
            line += FormatString(" %d:%s", sizes[i], Name(handles[i]).c_str());
        }
        Add(line);
    }
    void DestroyComputeConstantBuffers(int count, ComputeConstantBufferHandle* handles) override
    {
        std::string line = FormatString("DestroyComputeConstantBuffers %d", count);
        // Only logs: the array is left as it was, unlike the handle passed to
        // DestroyComputeProgram.
        for (int i = 0; i < count; ++i)
            line += " " + Name(handles[i]);
        Add(line);
    }
    void CreateComputeBuffer(ComputeBufferID b, std::size_t count, std::size_t stride,
                             std::uint32_t flags) override
    {
        Add(FormatString("CreateComputeBuffer %d %zu %zu %u", b, count, stride, flags));
    }
    void DestroyComputeBuffer(ComputeBufferID b) override
    {
        Add(FormatString("DestroyComputeBuffer %d", b));
    }
    void UpdateComputeConstantBuffers(int count, ComputeConstantBufferHandle* handles,
                                      std::uint32_t dirty, std::size_t size,
                                      const std::uint8_t* data, const int* sizes,
                                      const int* offsets, const int* binds) override
    {
        std::string line = FormatString("UpdateComputeConstantBuffers %d %u %s", count, dirty,
                                        Data(data, size).c_str());
        for (int i = 0; i < count; ++i)
            line += FormatString(" %s/%d/%d/%d", Name(handles[i]).c_str(), sizes[i], offsets[i],
                                 binds[i]);
        Add(line);
    }
    void UpdateComputeResources(const ComputeTextureList& t, const ComputeReadBufferList& r,
                                const ComputeWriteTargetList& w) override
    {
        // Stands in when a list has no counters, so the line keeps the same fields whether or not
        // the pointer is null.
        const ComputeCounterBinding none;
        std::string line = FormatString("UpdateComputeResources %d", t.count);
        for (int i = 0; i < t.count; ++i)
            line += FormatString(" %d/%d/%u/%u", t.textures[i], t.dimensions[i], t.unitWords[i],
                                 t.samplerWords[i]);
        // Bars separate textures, read buffers and write targets, so an entry that moved from one
        // list to another cannot go unnoticed.
        line += FormatString(" | %d", r.count);
        for (int i = 0; i < r.count; ++i)
        {
            const ComputeCounterBinding& c = r.counters != nullptr ? r.counters[i] : none;
            line += FormatString(" %d/%d/%d/%d", r.buffers[i], r.bindings[i], c.binding, c.offset);
        }
        line += FormatString(" | %d", w.count);
        for (int i = 0; i < w.count; ++i)
        {
            // Write targets print both the buffer and the texture ID along with the index word in
            // hex, so either kind of target is covered by one format.
            const ComputeCounterBinding& c = w.counters != nullptr ? w.counters[i] : none;
            line += FormatString(" %d/%d/%08x/%d/%d", w.buffers[i], w.textures[i], w.indexWords[i],
                                 c.binding, c.offset);
        }
        Add(line);
    }
    void BindComputeProgram(ComputeProgramHandle& p) override
    {
        Add("BindComputeProgram " + Name(p));
    }
    void DispatchComputeProgram(ComputeProgramHandle& p, std::uint32_t x, std::uint32_t y,
                                std::uint32_t z) override
    {
        // The handle is taken by reference but not changed.
        Add(FormatString("DispatchComputeProgram %s %u %u %u", Name(p).c_str(), x, y, z));
    }
    void DrawNullGeometry(GfxPrimitiveType topology, int vertices, int instances) override
    {
        Add(FormatString("DrawNullGeometry %d %d %d", int(topology), vertices, instances));
    }
    void DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID b,
                                  std::uint32_t offset) override
    {
        Add(FormatString("DrawNullGeometryIndirect %d %d %u", int(topology), b, offset));
    }
    void SetStereoTarget(int eye) override { Add(FormatString("SetStereoTarget %d", eye)); }
    void StereoDeviceCall10(int v) override { Add(FormatString("StereoDeviceCall10 %d", v)); }
    void StereoDeviceCall12(int v) override { Add(FormatString("StereoDeviceCall12 %d", v)); }
    void StereoDeviceCall11(int v) override { Add(FormatString("StereoDeviceCall11 %d", v)); }
    void SetTextureName(TextureID t, const char* name) override
    {
        Add(FormatString("SetTextureName %d \"%s\"", t, name));
    }
    void SetRenderSurfaceName(RenderSurfaceBase* s, const char* name) override
    {
        // Surfaces are logged by their table name, and the text given here does not replace it:
        // later lines still say surfaceN.
        Add(FormatString("SetRenderSurfaceName %s \"%s\"", Name(s).c_str(), name));
    }
    void SetVertexBufferName(VertexBuffer* b, const char* name) override
    {
        Add(FormatString("SetVertexBufferName %s \"%s\"", Name(b).c_str(), name));
    }
    void SetIndexBufferName(IndexBuffer* b, const char* name) override
    {
        Add(FormatString("SetIndexBufferName %s \"%s\"", Name(b).c_str(), name));
    }
    void SetGpuProgramName(GpuProgram* p, const char* name) override
    {
        Add(FormatString("SetGpuProgramName %p \"%s\"", static_cast<void*>(p), name));
    }
    // Answers a value the client must not pass on.
    int SetActiveDisplay(int display) override
    {
        Add(FormatString("SetActiveDisplay %d", display));
        return 7;
    }
    // Writes no line, so how often a caller asks does not disturb a log comparison.
    bool IsValidState() override { return valid; }
    bool HandleInvalidState() override
    {
        Add("HandleInvalidState");
        // A test that sets recovers to false keeps the device invalid after this call, and gets
        // false back.
        valid = recovers;
        return recovers;
    }
    // Answers an object named after the text, on whichever thread asks.
    GpuProgram* CreateGpuProgram(const std::string& text, CreateGpuProgramOutput&) override
    {
        // Recorded so a test can tell whether a program was made on the calling thread or another
        // one.
        programThread = std::this_thread::get_id();
        m_Objects.push_back(std::make_unique<char>());
        // A handle without an object behind it; nothing may call methods on it. The output
        // argument is left untouched.
        auto* program = reinterpret_cast<GpuProgram*>(m_Objects.back().get());
        Name(program, "gpu");
        Add(FormatString("CreateGpuProgram \"%s\" %s", text.c_str(), Name(program).c_str()));
        return program;
    }
    void DestroyGpuProgram(GpuProgram* program) override
    {
        // Nothing is freed here, as m_Objects owns the memory behind the handle.
        Add("DestroyGpuProgram " + Name(program));
    }
    // Holds the default id, which belongs to no thread, until the first program is created.
    std::thread::id programThread;
    bool valid = true;
    // What HandleInvalidState answers, and what valid becomes when it runs.
    bool recovers = true;

    // A member with a fixed name, so asking for it neither takes a number nor adds a line.
    RenderSurfaceBase* GetBackBufferColorSurface() override { return &m_BackColor; }
    RenderSurfaceBase* GetBackBufferDepthSurface() override { return &m_BackDepth; }

    // Turns an address into the text used in the log. Back buffer surfaces are compared first, as
    // they are not in the table. "unknown" means this device did not create the object, which is
    // how a client wrapper passed on in place of the real object would show.
    std::string Name(const void* object) const
    {
        if (object == nullptr)
            return "null";
        if (object == &m_BackColor)
            return "backColor";
        if (object == &m_BackDepth)
            return "backDepth";
        auto found = m_Names.find(object);
        return found != m_Names.end() ? found->second : "unknown";
    }

private:
    // Adds real memory to a buffer class, so that mapped writes have somewhere to go and can be
    // logged afterwards.
    template <typename Base> class LogBuffer : public Base
    {
    public:
        void Resize(std::size_t size)
        {
            // The this-> is required: the member belongs to a base class that depends on the
            // template parameter.
            this->m_SizeBytes = size;
            // Replaces all contents with zeros, even when the size stays the same, and may move
            // the storage, which ends pointers from At.
            bytes.assign(size, 0);
        }
        void* At(std::size_t offset) { return offset < bytes.size() ? &bytes[offset] : nullptr; }
        std::string Text() const { return Bytes(bytes.data(), bytes.size()); }
        std::vector<std::uint8_t> bytes;
    };
    using LogIndexBuffer = LogBuffer<IndexBuffer>;
    using LogVertexBuffer = LogBuffer<VertexBuffer>;
    class LogPoseBuffer : public GPUSkinPoseBuffer
    {
    public:
        int GetBoneCapacity() const override { return bones; }
        int bones = 0;
    };
    // This and the next three structs add nothing to their bases; the objects exist to have
    // distinct addresses that can carry names.
    struct LogBlend : DeviceBlendState
    {
    };
    struct LogDepth : DeviceDepthState
    {
    };
    struct LogStencil : DeviceStencilState
    {
    };
    struct LogRaster : DeviceRasterState
    {
    };

    void Add(const std::string& line) { log.push_back(line); }
    // One state per descriptor, as the real devices keep them.
    template <typename Map, typename Descriptor>
    const typename Map::mapped_type::element_type* FindOrMake(Map& map, const Descriptor& d,
                                                              const char* kind)
    {
        auto found = map.find(d);
        if (found == map.end())
        {
            // The map owns the object through a unique_ptr, so the pointer handed out stays good
            // when the map grows.
            found =
                map.emplace(d, std::make_unique<typename Map::mapped_type::element_type>()).first;
            // Naming happens on creation alone, so a descriptor seen again keeps its number.
            Name(found->second.get(), kind);
        }
        return found->second.get();
    }
    RenderSurfaceBase* Surface(const std::string& what)
    {
        m_Surfaces.push_back(std::make_unique<RenderSurfaceBase>());
        // The surface is named before the line is written, because the line contains the name.
        Name(m_Surfaces.back().get(), "surface");
        Add("Create " + Name(m_Surfaces.back().get()) + " " + what);
        return m_Surfaces.back().get();
    }
    void Name(const void* object, const char* kind)
    {
        // Counting starts at 1 and runs across all kinds: an index buffer, a vertex buffer and a
        // declaration made in that order are ib1, vb2 and decl3. Assigning replaces the name left
        // by a freed object at the same address.
        m_Names[object] = FormatString("%s%d", kind, ++m_Count);
    }
    // Two lower-case hex digits per byte, so 1 and 255 give "01ff". Null prints "nodata", which
    // keeps it apart from an empty range that prints nothing.
    static std::string Bytes(const void* data, std::size_t size)
    {
        if (data == nullptr)
            return "nodata";
        std::string text;
        for (std::size_t i = 0; i < size; ++i)
            text += FormatString("%02x", static_cast<const std::uint8_t*>(data)[i]);
        return text;
    }
    static std::string Data(const void* data, std::size_t size)
    {
        // Null is passed on here too, so the checksum loop below does not meet it.
        if (data == nullptr || size <= 32)
            return Bytes(data, size);
        std::uint32_t sum = 0;
        for (std::size_t i = 0; i < size; ++i)
            sum = sum * 31 + static_cast<const std::uint8_t*>(data)[i];
        return FormatString("%zu:%08x", size, sum);
    }
    static std::uint32_t Word(const std::uint8_t* bytes)
    {
        std::uint32_t word = 0;
        // Copied because the bytes need not be aligned for a 32-bit read; four of them must be
        // there.
        std::memcpy(&word, bytes, 4);
        return word;
    }
    static std::string Text(const Matrix4x4f& m)
    {
        // Four of the sixteen elements stand for the matrix. A difference in another element does
        // not show, so scenes should vary these.
        return FormatString("(%g %g %g %g)", m.m_Data[0], m.m_Data[5], m.m_Data[12], m.m_Data[15]);
    }
    static std::string Text(const GfxRectInt& r)
    {
        return FormatString("%d,%d,%d,%d", r.x, r.y, r.width, r.height);
    }

    // Inline, so that the header can be included by several test files and they still share one
    // pointer.
    static inline CallLogDevice* s_Made = nullptr;
    // Entries are not removed when an object is deleted, so the table can hold addresses that are
    // no longer in use; they are compared but not dereferenced.
    std::map<const void*, std::string> m_Names;
    StateMap<GfxBlendState, LogBlend> m_BlendStates;
    StateMap<GfxDepthState, LogDepth> m_DepthStates;
    StateMap<GfxStencilState, LogStencil> m_StencilStates;
    StateMap<GfxRasterState, LogRaster> m_RasterStates;
    // Owns every surface made, destroyed or not, for the life of the device.
    std::vector<std::unique_ptr<RenderSurfaceBase>> m_Surfaces;
    std::vector<std::unique_ptr<VertexDeclaration>> m_Declarations;
    // Memory behind the opaque program and constant buffer handles, kept to the end so that
    // addresses do not repeat.
    std::vector<std::unique_ptr<char>> m_Objects;
    RenderSurfaceBase m_BackColor;
    RenderSurfaceBase m_BackDepth;
    int m_Count = 0;
};

// Runs the scene on the log device directly, then through a threaded client
// and a direct client: the lines and the answers are the same each time.
inline void
ExpectSameCallsAsDirect(const std::function<void(GfxDevice&, std::vector<std::string>&)>& scene)
{
    // The scene is run three times in all, so it must not carry state from one run to the next.
    // Whatever it reads back goes into the vector it is given, since the log shows what was called
    // and not what was answered.
    CallLogDevice::Install();
    std::unique_ptr<GfxDevice> direct(CallLogDevice::Create(kGfxRendererOpenGLES3x));
    std::vector<std::string> expected;
    scene(*direct, expected);
    const std::vector<std::string>& directLog = static_cast<CallLogDevice&>(*direct).log;
    // Puts the log before the answers; the client runs below are brought into the same order.
    expected.insert(expected.begin(), directLog.begin(), directLog.end());
    // A scene that did nothing would match in every mode and prove nothing.
    ASSERT_FALSE(expected.empty());

    struct Mode
    {
        const char* name;
        std::uint32_t flags;
    };
    // The same client class is run with and without the threaded flag, which tells a fault in the
    // command stream from one in the client itself.
    for (const Mode mode : {Mode{"threaded", kGfxCreateThreaded}, Mode{"client, direct", 0u}})
    {
        SCOPED_TRACE(mode.name);
        CallLogDevice::Install();
        std::unique_ptr<GfxDevice> device(
            CreateClientGfxDevice(kGfxRendererOpenGLES3x, mode.flags));
        // The back end was made inside the call above, through the registered creator; the client
        // owns it, so this pointer must not outlive the device.
        CallLogDevice* real = CallLogDevice::Made();
        ASSERT_NE(real, nullptr);
        auto& client = static_cast<GfxDeviceClient&>(*device);
        // Lines written while the client was being set up are left out, as the direct run has no
        // counterpart for them.
        const std::size_t before = real->log.size();
        std::vector<std::string> answers;
        scene(client, answers);
        // Waits until the commands issued so far have been carried out. Without it the log could
        // be read while lines are still missing or being added.
        client.WaitOnCPUFence(client.InsertCPUFence());
        std::vector<std::string> got(real->log.begin() + long(before), real->log.end());
        got.insert(got.begin(), answers.begin(), answers.end());
        // Moves the answers from the front to the back: with one answer a and the lines x, y, the
        // list a x y becomes x y a, the order of the expected list.
        std::rotate(got.begin(), got.begin() + long(answers.size()), got.end());
        // Stops at the first difference or at the end of the shorter list, so both iterators have
        // to be at their ends for the lists to be equal.
        const auto differ = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
        EXPECT_TRUE(differ.first == got.end() && differ.second == expected.end())
            << "first difference at line " << (differ.first - got.begin()) << ": got \""
            << (differ.first != got.end() ? *differ.first : "(end)") << "\", expected \""
            << (differ.second != expected.end() ? *differ.second : "(end)") << "\"";
    }
}
