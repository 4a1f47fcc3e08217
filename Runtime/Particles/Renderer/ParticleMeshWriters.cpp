// The mesh mode: a cached mesh per particle, placed by the particle's
// position, rotation about its axis and size, written into chunks of 16-bit
// indexed triangles. Six writer variants (with or without sheet positions,
// times normal-and-tangent, normal only or neither) keep channel tests out of
// the per-vertex loop.
#include "Runtime/Particles/Renderer/Internal/ParticleGeometry.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Core/DynamicVBO.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/Core/GfxDeviceTypes.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "Runtime/Meshes/VertexData/VertexData.h"
#include "Runtime/Meshes/VertexFormats/VertexFormat.h"
#include "Runtime/Meshes/VertexFormats/VertexFormatManager.h"
#include "Runtime/Particles/ParticleRandom.h"
#include "Runtime/Particles/ParticleSystemParticles.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// A chunk's vertices must stay reachable by 16-bit indices.
constexpr std::uint32_t kMeshChunkMaxVertices = 65536;
// A chunk takes another particle while its index total is at most this.
constexpr std::uint32_t kMeshChunkMaxIndices = 31999;
// Added to a particle's seed (modulo 2^32) for its mesh choice.
constexpr std::uint32_t kMeshChoiceSeedOffset = 0xBC524E5Fu;

// Stands in for missing normals, tangents and texture coordinates. It is read with stride 0, so
// four floats serve any number of vertices.
const float kZeroSource[4] = {0.0f, 0.0f, 0.0f, 0.0f};
// White leaves the particle colour unchanged in the vertex colour product, so meshes without
// colours need no branch in the loop.
const std::uint32_t kWhiteSource = 0xFFFFFFFFu;

// A strided view of one vertex channel that owns nothing. Stride 0 repeats the same element for
// each vertex, and dimension 0 marks a fallback that carries no components of its own.
struct MeshSource
{
    const std::uint8_t* data = nullptr;
    std::uint32_t stride = 0;
    int dimension = 0;

    template <class T> const T* At(std::uint32_t v) const
    {
        return reinterpret_cast<const T*>(data + std::size_t(v) * stride);
    }
};

// What the writers need from one mesh, gathered once per draw. The pointers borrow from the mesh
// and from the renderer's cached indices, so neither may change until the draw is done.
struct ParticleMeshRecord
{
    MeshSource position;
    MeshSource normal;
    MeshSource tangent;
    MeshSource color;
    MeshSource texCoord[4];
    std::uint32_t vertexCount = 0;
    std::uint32_t indexCount = 0;
    const std::uint16_t* indices = nullptr;
};

// Falls back to the given constant with stride 0 when the mesh has no pointer to offer for this
// format and dimension. Otherwise the dimension is the channel's real one, not the requested
// minimum: a texture channel asked for with 1 component can report 2 or more.
MeshSource SourceOf(const Mesh& mesh, int channel, int format, int dimension, const void* fallback)
{
    const VertexChannelPointer pointer = mesh.GetChannelPointer(channel, format, dimension);
    if (pointer.pointer == nullptr)
        return MeshSource{static_cast<const std::uint8_t*>(fallback), 0, 0};
    return MeshSource{static_cast<const std::uint8_t*>(pointer.pointer), pointer.stride,
                      mesh.GetVertexData().GetChannel(channel).dimension};
}

// Where each output channel goes in a vertex.
struct MeshOutputLayout
{
    std::uint32_t stride = 0;
    std::uint32_t offset[kShaderChannelCount] = {};
    // The widest dimension found among the collected meshes, at least 2, because all of them share
    // one vertex layout.
    int texCoordDimension[4] = {2, 2, 2, 2};
    // One more than the highest texture channel in use. Unused channels below it are still
    // written, as zeros.
    int texCoordCount = 0;
};

struct MeshParticlePlacement
{
    // Rotation and translation without the size, for normals and tangents, whose length must not
    // change with the particle.
    Matrix4x4f tr;
    // The same with the size applied, for positions.
    Matrix4x4f trs;
    ColorRGBA32 color;
    // Tiles times the sheet position.
    float sheetX = 0.0f;
    // The whole part of sheetX: the frame shown now.
    std::uint32_t frame = 0;
};

// Writes one particle's copy of the mesh. The second parameter uses the channel mask bits, 2 for
// normals and 0x80 for tangents, so each variant compiles without the channels it lacks. The
// output is filled with memcpy because channel offsets within raw bytes promise no typed objects
// there.
template <bool kSheet, std::uint32_t kNormalTangent>
void WriteMeshVertices(const ParticleDrawContext& context, const MeshOutputLayout& layout,
                       const ParticleMeshRecord& mesh, const MeshParticlePlacement& placement, std::uint8_t* out)
{
    float frameU = 0.0f, frameV = 0.0f;
    if constexpr (kSheet)
    {
        // Frames run left to right and from the top row down, while v grows upwards. On a sheet of
        // 4 by 2 tiles, frame 5 is column 1 of row 1: u starts at 0.25 and v at 1 - 0.5 - 0.5 = 0.
        // The number of columns must be at least 1 for the division.
        frameU = context.inverseTilesX * float(placement.frame % std::uint32_t(context.tilesX));
        frameV = 1.0f - context.inverseTilesY -
                 context.inverseTilesY * float(placement.frame / std::uint32_t(context.tilesX));
    }
    for (std::uint32_t v = 0; v < mesh.vertexCount; ++v, out += layout.stride)
    {
        const Vector3f position = placement.trs.MultiplyPoint3(*mesh.position.At<Vector3f>(v));
        std::memcpy(out + layout.offset[kShaderChannelVertex], &position, sizeof(position));
        if constexpr ((kNormalTangent & 2u) != 0)
        {
            const Vector3f normal = placement.tr.MultiplyVector3(*mesh.normal.At<Vector3f>(v));
            std::memcpy(out + layout.offset[kShaderChannelNormal], &normal, sizeof(normal));
        }
        const std::uint8_t* meshColor = mesh.color.At<std::uint8_t>(v);
        const std::uint8_t particleColor[4] = {placement.color.r, placement.color.g, placement.color.b,
                                               placement.color.a};
        std::uint8_t* color = out + layout.offset[kShaderChannelColor];
        // Adding 1 to the mesh colour lets a shift replace the division by 255 and keeps the ends
        // exact: 255 returns the particle's value and 0 gives 0. For 200 and 128 the result is 200
        // * 129 >> 8 = 100.
        for (int c = 0; c < 4; ++c)
            color[c] = std::uint8_t((std::uint32_t(particleColor[c]) * (std::uint32_t(meshColor[c]) + 1u)) >> 8);
        for (int k = 0; k < layout.texCoordCount; ++k)
        {
            const MeshSource& source = mesh.texCoord[k];
            const float* in = source.At<float>(v);
            float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            if constexpr (kSheet)
            {
                const float meshU = source.dimension >= 1 ? in[0] : 0.0f;
                const float meshV = source.dimension >= 2 ? in[1] : 0.0f;
                values[0] = context.inverseTilesX * meshU + frameU;
                values[1] = context.inverseTilesY * meshV + frameV;
                // A third coordinate is replaced by the fraction of the way to the next frame:
                // 0.25 for a sheet position of 5.25.
                if (source.dimension >= 3)
                    values[2] = placement.sheetX - float(placement.frame);
            }
            else
            {
                for (int c = 0; c < source.dimension && c < 4; ++c)
                    values[c] = in[c];
            }
            // Copies the shared layout's dimension, not this mesh's own. Components the mesh lacks
            // go out as the zeros set above.
            std::memcpy(out + layout.offset[kShaderChannelTexCoord0 + k], values,
                        sizeof(float) * std::size_t(layout.texCoordDimension[k]));
        }
        if constexpr ((kNormalTangent & 0x80u) != 0)
        {
            const float* tangent = mesh.tangent.At<float>(v);
            const Vector3f xyz = placement.tr.MultiplyVector3(Vector3f(tangent[0], tangent[1], tangent[2]));
            // The fourth component is no part of the direction, so it passes through unrotated.
            const float values[4] = {xyz.x, xyz.y, xyz.z, tangent[3]};
            std::memcpy(out + layout.offset[kShaderChannelTangent], values, sizeof(values));
        }
    }
}

using MeshVertexWriter = void (*)(const ParticleDrawContext&, const MeshOutputLayout&, const ParticleMeshRecord&,
                                  const MeshParticlePlacement&, std::uint8_t*);

// Expects 0, 2 or 0x82. Tangents without normals have no variant, which is why DrawParticleMeshes
// adds the normal bit whenever the tangent bit is set.
MeshVertexWriter ChooseMeshVertexWriter(bool sheet, std::uint32_t normalTangent)
{
    if (sheet)
        return normalTangent == 0x82u ? &WriteMeshVertices<true, 0x82u>
               : normalTangent == 2u  ? &WriteMeshVertices<true, 2u>
                                      : &WriteMeshVertices<true, 0u>;
    return normalTangent == 0x82u ? &WriteMeshVertices<false, 0x82u>
           : normalTangent == 2u  ? &WriteMeshVertices<false, 2u>
                                  : &WriteMeshVertices<false, 0u>;
}

// Builds the two matrices from position, axis and angle. Particles without an axis, or with one
// too short to normalise, turn about y. The rotation is taken in radians, and its half angle goes
// into the quaternion.
MeshParticlePlacement PlaceMeshParticle(const ParticleDrawContext& context, const ParticleSystemParticles& particles,
                                        const ParticleRenderTempData& renderCopy, std::size_t i)
{
    MeshParticlePlacement placement;
    Vector3f axis(0.0f, 1.0f, 0.0f);
    if (particles.usesAxisOfRotation)
    {
        const float length = Magnitude(particles.axisOfRotation[i]);
        if (length > 1e-5f)
            axis = particles.axisOfRotation[i] / length;
    }
    const float half = particles.rotation[i] * 0.5f;
    const float s = std::sin(half);
    placement.tr.SetTR(particles.position[i], Quaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(half)));
    placement.trs = placement.tr;
    const float size = renderCopy.size[i];
    // Scales only the 3 by 3 rotation part. The translation must stay as it is, or larger
    // particles would move away from their position.
    for (int e = 0; e < 12; ++e)
        if (e % 4 != 3)
            placement.trs[e] *= size;
    placement.color = renderCopy.color[i];
    if (context.hasSheetPositions)
    {
        // The sheet position is a fraction of the whole sheet: 0.65 on 8 tiles gives 5.2, so frame
        // 5. Zero and negative positions use frame 0, since converting a negative float to an
        // unsigned integer is undefined.
        placement.sheetX = context.tiles * renderCopy.sheetIndex[i];
        placement.frame = placement.sheetX > 0.0f ? std::uint32_t(placement.sheetX) : 0u;
    }
    return placement;
}
} // namespace

// Collects the usable meshes, builds one vertex layout that fits them all, then fills chunk after
// chunk, first counting the particles that fit and then writing them. Returns without drawing when
// there is no usable mesh or no dynamic buffer.
void DrawParticleMeshes(const ParticleDrawContext& context, const ParticleSystemRenderer& renderer,
                        const ParticleSystemParticles& particles, const ParticleRenderTempData& renderCopy,
                        std::size_t count, const ChannelAssigns& channels)
{
    const std::uint32_t passChannels = channels.GetSourceMap();
    MeshOutputLayout layout;
    ParticleMeshRecord meshes[ParticleSystemRenderer::kMaxMeshes];
    int meshCount = 0;
    for (int j = 0; j < ParticleSystemRenderer::kMaxMeshes; ++j)
    {
        const Mesh* mesh = renderer.GetCachedMesh(j);
        const dynamic_array<std::uint16_t>& indices = renderer.GetCachedIndices(j);
        // The first unusable slot ends the collection, so later meshes are ignored even when they
        // are valid.
        if (mesh == nullptr || indices.empty() || mesh->GetVertexCount() == 0 ||
            mesh->GetVertexData().GetDataPtr() == nullptr)
            break;
        // Counts only once meshCount is raised at the end. The breaks all come before the layout
        // is widened, so a rejected mesh leaves no trace in it.
        ParticleMeshRecord& record = meshes[meshCount];
        record.position = SourceOf(*mesh, kShaderChannelVertex, kVertexFormatFloat, 3, nullptr);
        if (record.position.data == nullptr || record.position.stride == 0)
        {
            // Positions stored otherwise cannot be placed: the mesh ends the
            // collection like a gap.
            if (renderer.TakeUnusableMeshReport())
                ReportLogMessage("ParticleSystemRenderer: a mesh whose positions are not three 32-bit floats is not drawn",
                                 0, __FILE__, __LINE__, kLogModeWarning, renderer.GetInstanceID());
            break;
        }
        // Such a mesh could never fit into a chunk. Refusing it here also guarantees that each
        // chunk takes at least one particle, without which the loop below would not advance.
        if (mesh->GetVertexCount() > kMeshChunkMaxVertices)
            break;
        record.normal = SourceOf(*mesh, kShaderChannelNormal, kVertexFormatFloat, 3, kZeroSource);
        record.tangent = SourceOf(*mesh, kShaderChannelTangent, kVertexFormatFloat, 4, kZeroSource);
        record.color = SourceOf(*mesh, kShaderChannelColor, kVertexFormatColor, 4, &kWhiteSource);
        for (int k = 0; k < 4; ++k)
        {
            const int channel = kShaderChannelTexCoord0 + k;
            const int dimension = mesh->GetVertexData().GetChannel(channel).dimension;
            record.texCoord[k] = MeshSource{reinterpret_cast<const std::uint8_t*>(kZeroSource), 0, 0};
            // A channel counts only when the mesh has it and the pass reads it. Otherwise the zero
            // source set just above remains.
            if (dimension == 0 || (passChannels & (1u << channel)) == 0)
                continue;
            const MeshSource source = SourceOf(*mesh, channel, kVertexFormatFloat, 1, nullptr);
            if (source.data != nullptr && source.stride != 0)
                record.texCoord[k] = source;
            layout.texCoordDimension[k] = std::min(std::max(layout.texCoordDimension[k], dimension), 4);
            layout.texCoordCount = std::max(layout.texCoordCount, k + 1);
        }
        record.vertexCount = mesh->GetVertexCount();
        record.indexCount = std::uint32_t(indices.size());
        record.indices = indices.data();
        ++meshCount;
    }
    if (meshCount == 0)
        return;

    // Shifting the tangent bit 0x80 right by 6 gives the normal bit 2, so a pass that reads only
    // tangents ends up with 0x82.
    const std::uint32_t normalTangent = (passChannels & 0x82u) | ((passChannels >> 6) & 2u);
    // Position and colour (0x05) are always written. The last term sets one bit per texture
    // channel from bit 3 upwards: for two channels 32 - 8 = 0x18, for none 0.
    const std::uint32_t outputMask =
        0x05u | normalTangent | ((8u << layout.texCoordCount) - 8u);
    VertexChannelFormats formats = GetDefaultVertexChannelFormats();
    for (int k = 0; k < 4; ++k)
        formats.dimension[kShaderChannelTexCoord0 + k] = std::uint8_t(layout.texCoordDimension[k]);
    VertexChannelLayout channelLayout;
    layout.stride = BuildVertexChannelInfo(outputMask, formats, channelLayout.channels);
    for (int c = 0; c < kShaderChannelCount; ++c)
        layout.offset[c] = channelLayout.channels[c].offset;
    VertexFormat* format = GetVertexFormatManager().FindOrCreate(channelLayout);
    VertexDeclaration* declaration = format != nullptr ? format->GetVertexDeclaration(outputMask) : nullptr;

    GfxDevice& device = GetGfxDevice();
    DynamicVBO* vbo = device.GetDynamicVBO();
    if (vbo == nullptr)
        return;
    // The writers leave vertices in particle space, so the device applies the simulation
    // transform.
    device.SetWorldMatrix(context.simulation);
    const MeshVertexWriter writeVertices = ChooseMeshVertexWriter(context.hasSheetPositions, normalTangent);

    const float share = 1.0f / float(meshCount);
    // Depends only on the particle's seed, so the counting pass and the writing pass pick the same
    // mesh. They must agree, or the writes would overrun the chunk sizes requested. With four
    // meshes the share is 0.25, and a value of exactly 0.5 matches the second one, since the lower
    // range is tried first. The last mesh catches values that rounding leaves outside each range.
    auto chooseMesh = [&](std::size_t i) {
        const float rnd = RandomFromSeed(particles.randomSeed[i] + kMeshChoiceSeedOffset);
        for (int j = 0; j < meshCount; ++j)
        {
            if (float(j) * share <= rnd && rnd <= float(j + 1) * share)
                return j;
        }
        return meshCount - 1;
    };

    for (std::size_t first = 0; first < count;)
    {
        std::uint32_t vertexTotal = 0;
        std::uint32_t indexTotal = 0;
        std::size_t end = first;
        // The index total is tested before a mesh is added, so a chunk may pass the limit by one
        // mesh. With 36 indices each, 888 particles make 31968 and one more is still taken, giving
        // 32004.
        while (end < count && indexTotal <= kMeshChunkMaxIndices)
        {
            const ParticleMeshRecord& mesh = meshes[chooseMesh(end)];
            // Closed before a mesh that would take the chunk past what
            // 16-bit indices reach.
            if (vertexTotal + mesh.vertexCount > kMeshChunkMaxVertices)
                break;
            vertexTotal += mesh.vertexCount;
            indexTotal += mesh.indexCount;
            ++end;
        }
        ChunkHandle chunk;
        if (!vbo->BeginChunk(layout.stride, vertexTotal, indexTotal, kPrimitiveTriangles, chunk))
            return;
        auto* vertexOut = static_cast<std::uint8_t*>(chunk.vertexData);
        std::uint16_t* indexOut = chunk.indexData;
        std::uint32_t vertexBase = 0;
        for (std::size_t i = first; i < end; ++i)
        {
            const ParticleMeshRecord& mesh = meshes[chooseMesh(i)];
            writeVertices(context, layout, mesh, PlaceMeshParticle(context, particles, renderCopy, i), vertexOut);
            std::uint32_t j = 0;
            for (; j + 2 < mesh.indexCount; j += 3)
            {
                // Mesh indices count from the mesh's own first vertex, so the base of this
                // particle's copy is added. The sum fits 16 bits because a chunk holds at most
                // 65536 vertices, provided the mesh indices stay below its vertex count.
                indexOut[j] = std::uint16_t(mesh.indices[j] + vertexBase);
                indexOut[j + 1] = std::uint16_t(mesh.indices[j + 1] + vertexBase);
                indexOut[j + 2] = std::uint16_t(mesh.indices[j + 2] + vertexBase);
            }
            // A list cut short leaves its last corners degenerate.
            for (; j < mesh.indexCount; ++j)
                indexOut[j] = std::uint16_t(vertexBase);
            // All three move by this mesh's own counts, since neighbouring particles may use
            // meshes of different sizes.
            indexOut += mesh.indexCount;
            vertexOut += std::size_t(mesh.vertexCount) * layout.stride;
            vertexBase += mesh.vertexCount;
        }
        vbo->EndChunk(chunk, vertexTotal, indexTotal);
        vbo->DrawChunk(chunk, channels, declaration, 0, 0, 0, 0, 0);
        first = end;
    }
}
