// Mesh compression. Decompression reads records from downloaded bundles, so
// every vector is checked against its bytes and against the vertex count
// before anything of the mesh changes.
#include "Runtime/Meshes/Mesh/CompressedMesh.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Meshes/Mesh/Mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Indexed by compression level. Row 0 also serves every level outside 1 to 3, as
// GetMeshCompressionBits decides, so the order of the rows must stay.
constexpr MeshCompressionBits kCompressionBits[] = {
    {-1, -1, -1, -1},
    {20, 8, 16, 8},
    {16, 8, 10, 6},
    {10, 6, 8, 4},
};

// Skin weights are stored as whole 31sts. The number is part of the stored data: EmitWeights and
// WalkWeights both take a running sum of 31 as the end of a vertex, so another value would make
// existing records unreadable.
constexpr int kWeightUnits = 31;

// A channel with more components than asked still passes, as the packers read the leading ones and
// step by the stride. A mesh without vertices gives false, so Compress takes no pointer into empty
// data.
bool HasFloatChannel(const Mesh& mesh, int channel, int dimension)
{
    const ChannelInfo& info = mesh.GetVertexData().GetChannel(channel);
    return info.format == kVertexFormatFloat && info.dimension >= dimension && mesh.GetVertexCount() != 0;
}

// One channel of the mesh as tightly packed floats, dimension components each.
dynamic_array<float> ChannelAsFloats(const Mesh& mesh, int channel, int dimension)
{
    const VertexData& data = mesh.GetVertexData();
    const std::uint32_t n = data.GetVertexCount();
    dynamic_array<float> out(kMemTempAlloc);
    out.resize(std::size_t(n) * dimension, 0.0f);
    StreamInfo streams[kMaxVertexStreams] = {};
    // The target layout is one stream with this one channel at offset 0. Its stride is just the
    // component bytes, 12 for three components, so the converted values land in out without gaps.
    streams[0].channelMask = 1u << channel;
    streams[0].stride = static_cast<std::uint8_t>(dimension * sizeof(float));
    ChannelInfo channels[kShaderChannelCount] = {};
    channels[channel].format = kVertexFormatFloat;
    channels[channel].dimension = static_cast<std::uint8_t>(dimension);
    ConvertVertexChannels(n, 1u << channel, data.GetStreams(), data.GetChannels(), data.GetDataPtr(), streams,
                          channels, reinterpret_cast<std::uint8_t*>(out.data()));
    return out;
}

// Appends one vertex to both lists. No count is stored, so the weights must either reach 31 or be
// exactly three, followed by a fourth bone. Weights 0.4, 0.3, 0.2 and 0.1 give 12, 9 and 6 with
// four bones; the reader derives the last weight as 31 - 27 = 4.
void EmitWeights(const BoneInfluence& influence, dynamic_array<std::uint32_t>& weights,
                 dynamic_array<std::uint32_t>& bones)
{
    // The highest slot with a nonzero weight. Zero slots before it are still written, and slot 0
    // is written even when all four are zero, so a vertex never vanishes from the lists.
    int last = 0;
    for (int j = 3; j >= 1; --j)
        if (influence.weight[j] != 0.0f)
        {
            last = j;
            break;
        }
    std::uint32_t sum = 0;
    // Stops once the sum reaches 31, because the reader would take a further weight as the start
    // of the next vertex.
    for (int k = 0; k < 3 && k <= last && sum <= kWeightUnits - 1; ++k)
    {
        const float w = influence.weight[k];
        // Weights above 1 count as 1: their 31sts would overflow the sum.
        const std::uint32_t q = w > 0.0f ? static_cast<std::uint32_t>(std::min(w, 1.0f) * kWeightUnits) : 0;
        weights.push_back(q);
        bones.push_back(static_cast<std::uint32_t>(influence.boneIndex[k]));
        sum += q;
    }
    // Rounding down leaves a remainder, which goes to the last weight written: 0.5 and 0.5 give 15
    // and 15, stored as 15 and 16. An influence of zeros becomes 31 on its first bone. When slot 3
    // is in use the remainder is its weight, so just its bone is added.
    if (last < 3 && sum < kWeightUnits)
        weights.back() += kWeightUnits - sum;
    else if (last == 3 && sum < kWeightUnits)
        bones.push_back(static_cast<std::uint32_t>(influence.boneIndex[3]));
}

// Rebuilds the bone influences of n vertices; false when the lists do not
// make up exactly n vertices.
bool WalkWeights(const dynamic_array<std::uint32_t>& weights, const dynamic_array<std::uint32_t>& bones,
                 std::uint32_t n, dynamic_array<BoneInfluence>& skin)
{
    // v is the vertex being filled, j its slot and sum its units so far. The bone position moves
    // on its own, since a vertex can have one bone more than it has weights.
    std::uint32_t v = 0;
    std::size_t bone = 0;
    int j = 0;
    std::uint32_t sum = 0;
    for (std::uint32_t q : weights)
    {
        if (v >= n || bone >= bones.size())
            return false;
        BoneInfluence& influence = skin[v];
        influence.weight[j] = static_cast<float>(q) / kWeightUnits;
        influence.boneIndex[j] = static_cast<std::int32_t>(bones[bone++]);
        sum += q;
        if (sum < kWeightUnits)
        {
            // Below 31 with fewer than three weights, the next entry belongs to the same vertex.
            // After the third, a fourth bone must follow and takes the rest: 12, 9 and 6 leave
            // 4/31.
            if (++j < 3)
                continue;
            if (bone >= bones.size())
                return false;
            influence.weight[3] = static_cast<float>(kWeightUnits - sum) / kWeightUnits;
            influence.boneIndex[3] = static_cast<std::int32_t>(bones[bone++]);
        }
        else
        {
            for (int k = j + 1; k < 4; ++k)
            {
                influence.weight[k] = 0.0f;
                influence.boneIndex[k] = 0;
            }
        }
        ++v;
        j = 0;
        sum = 0;
    }
    // A nonzero j means the weights ended in the middle of a vertex. Left-over bones or too few
    // vertices fail as well.
    return v == n && j == 0 && bone == bones.size();
}

// Sizes out to the item count before unpacking. T must be wide enough for the vector's bit size,
// which is why Decompress limits the triangles to 16 bits.
template <class T> bool UnpackAll(const PackedIntVector& vector, dynamic_array<T>& out)
{
    out.resize(vector.m_NumItems);
    return PackedBitVector::UnpackInts(vector, out.data());
}

void ReportCorrupt()
{
    ReportLogMessage("Corrupt compressed mesh", 0, __FILE__, __LINE__, kLogModeError, 0);
}
} // namespace

const MeshCompressionBits& GetMeshCompressionBits(int level)
{
    return level >= 1 && level <= 3 ? kCompressionBits[level] : kCompressionBits[0];
}

// Expects an empty record: a channel the mesh lacks leaves its vectors as they were, and m_UVInfo
// only gains bits.
void CompressedMesh::Compress(const Mesh& mesh, const MeshCompressionBits& bits)
{
    const SharedMeshData& shared = mesh.GetMeshData();
    const VertexData& data = shared.vertexData;
    const int n = static_cast<int>(mesh.GetVertexCount());

    if (HasFloatChannel(mesh, kShaderChannelVertex, 3))
    {
        const VertexChannelPointer p = mesh.GetChannelPointer(kShaderChannelVertex, kVertexFormatFloat, 3);
        PackedBitVector::PackFloats(m_Vertices, static_cast<const float*>(p.pointer), 3, p.stride, n, bits.positions,
                                    false);
    }

    PackedBitVector::PackInts(m_Triangles, shared.GetIndices(), shared.GetIndexCount());

    dynamic_array<float> uvs(kMemTempAlloc);
    for (int i = 0; i < 4; ++i)
    {
        const int channel = kShaderChannelTexCoord0 + i;
        const int d = data.GetChannel(channel).dimension;
        if (d == 0)
            continue;
        // Four bits per UV channel: the low two hold the component count minus one, and the bit of
        // value 4 marks the channel as present. Two components in the first channel and three in
        // the second give 5 and 6 << 4, together 0x65.
        m_UVInfo |= static_cast<std::uint32_t>((d - 1) | 4) << (4 * i);
        const dynamic_array<float> values = ChannelAsFloats(mesh, channel, d);
        // Channels are laid end to end, all values of one before the next. Decompress walks them
        // in the same order, so the two loops must agree.
        const std::size_t start = uvs.size();
        uvs.resize(start + values.size());
        if (!values.empty())
            std::memcpy(uvs.data() + start, values.data(), values.size() * sizeof(float));
    }
    if (!uvs.empty())
        PackedBitVector::PackFloats(m_UV, uvs.data(), static_cast<int>(uvs.size()), 0, 1, bits.uvs, true);

    // Keeps x and y and only the signs of the other components, 1 for above zero and 0 otherwise.
    // z is later derived from a length of 1, so a vector of another length does not come back as
    // it was. Tangents store two signs per vertex, z and then w.
    auto packSigned = [&](int channel, int dimension, PackedFloatVector& xy, PackedIntVector& signs) {
        const VertexChannelPointer p = mesh.GetChannelPointer(channel, kVertexFormatFloat, dimension);
        PackedBitVector::PackFloats(xy, static_cast<const float*>(p.pointer), 2, p.stride, n, bits.normals, false);
        dynamic_array<std::uint32_t> sign(kMemTempAlloc);
        for (int v = 0; v < n; ++v)
        {
            const float* element =
                reinterpret_cast<const float*>(static_cast<const std::uint8_t*>(p.pointer) + std::size_t(v) * p.stride);
            for (int k = 2; k < dimension; ++k)
                sign.push_back(element[k] > 0.0f ? 1 : 0);
        }
        PackedBitVector::PackInts(signs, sign.data(), static_cast<std::uint32_t>(sign.size()));
    };
    if (HasFloatChannel(mesh, kShaderChannelNormal, 3))
        packSigned(kShaderChannelNormal, 3, m_Normals, m_NormalSigns);
    if (HasFloatChannel(mesh, kShaderChannelTangent, 4))
        packSigned(kShaderChannelTangent, 4, m_Tangents, m_TangentSigns);

    const ChannelInfo& color = data.GetChannel(kShaderChannelColor);
    if (color.dimension != 0 && n != 0)
    {
        dynamic_array<float> colors(kMemTempAlloc);
        if (color.format == kVertexFormatColor)
        {
            const VertexChannelPointer p = mesh.GetChannelPointer(kShaderChannelColor, kVertexFormatColor, 1);
            colors.resize(std::size_t(n) * 4);
            for (int v = 0; v < n; ++v)
            {
                const std::uint8_t* bytes = static_cast<const std::uint8_t*>(p.pointer) + std::size_t(v) * p.stride;
                // Components the channel lacks become 1, so each vertex packs four values, the
                // count Decompress demands.
                for (int k = 0; k < 4; ++k)
                    colors[std::size_t(v) * 4 + k] = k < color.dimension ? bytes[k] / 255.0f : 1.0f;
            }
        }
        else
            colors = ChannelAsFloats(mesh, kShaderChannelColor, 4);
        PackedBitVector::PackFloats(m_FloatColors, colors.data(), 4, 4 * sizeof(float), n, bits.colors, false);
    }

    if (!shared.skin.empty())
    {
        dynamic_array<std::uint32_t> weights(kMemTempAlloc);
        dynamic_array<std::uint32_t> bones(kMemTempAlloc);
        // The lists carry no vertex numbers, so the influences must go in vertex order.
        for (const BoneInfluence& influence : shared.skin)
            EmitWeights(influence, weights, bones);
        PackedBitVector::PackInts(m_Weights, weights.data(), static_cast<std::uint32_t>(weights.size()));
        PackedBitVector::PackInts(m_BoneIndices, bones.data(), static_cast<std::uint32_t>(bones.size()));
    }
}

bool CompressedMesh::Decompress(Mesh& mesh) const
{
    using namespace PackedBitVector;
    // Counts first: every vector must hold what it claims, and the per-vertex
    // vectors must agree on the vertex count.
    const std::uint64_t n = m_Vertices.m_NumItems / 3;
    bool valid = m_Vertices.m_NumItems % 3 == 0 && IsConsistent(m_Vertices) && IsConsistent(m_UV) &&
                 IsConsistent(m_Normals) && IsConsistent(m_Tangents) && IsConsistent(m_Weights) &&
                 IsConsistent(m_NormalSigns) && IsConsistent(m_TangentSigns) && IsConsistent(m_FloatColors) &&
                 IsConsistent(m_BoneIndices) && IsConsistent(m_Triangles) && m_Triangles.m_BitSize <= 16;
    // Each normal needs x, y and one sign, each tangent x, y and two signs: 100 vertices take 200
    // floats, with 100 or 200 signs. unpackSigned indexes the signs by vertex and relies on these
    // counts.
    valid = valid && (m_Normals.m_NumItems == 0 || (m_Normals.m_NumItems == 2 * n && m_NormalSigns.m_NumItems == n));
    valid = valid &&
            (m_Tangents.m_NumItems == 0 || (m_Tangents.m_NumItems == 2 * n && m_TangentSigns.m_NumItems == 2 * n));
    valid = valid && (m_FloatColors.m_NumItems == 0 || m_FloatColors.m_NumItems == 4 * n);

    VertexChannelFormats formats = GetDefaultVertexChannelFormats();
    std::uint32_t channels = 0;
    if (m_Vertices.m_NumItems != 0)
        channels |= 1u << kShaderChannelVertex;
    if (m_Normals.m_NumItems != 0)
        channels |= 1u << kShaderChannelNormal;
    if (m_Tangents.m_NumItems != 0)
        channels |= 1u << kShaderChannelTangent;
    std::uint64_t uvValues = 0;
    // Without layout bits the UVs are taken as two-component channels: for 100 vertices, 200
    // values give the first channel and 400 give both. n is tested because with no vertices an
    // empty vector would also equal 4 * n.
    if (m_UVInfo == 0)
    {
        if (m_UV.m_NumItems != 0)
            channels |= 1u << kShaderChannelTexCoord0;
        if (m_UV.m_NumItems == 4 * n && n != 0)
            channels |= 1u << kShaderChannelTexCoord1;
        for (int c = kShaderChannelTexCoord0; c <= kShaderChannelTexCoord1; ++c)
            if ((channels & (1u << c)) != 0)
            {
                formats.format[c] = kVertexFormatFloat;
                formats.dimension[c] = 2;
                uvValues += 2 * n;
            }
    }
    else
        for (int i = 0; i < 4; ++i)
        {
            // Undoes the packing in Compress: a field of 6 has the present bit set and gives (6 &
            // 3) + 1 = 3 components.
            const std::uint32_t info = (m_UVInfo >> (4 * i)) & 0xF;
            if ((info & 4) == 0)
                continue;
            const int c = kShaderChannelTexCoord0 + i;
            channels |= 1u << c;
            formats.format[c] = kVertexFormatFloat;
            formats.dimension[c] = static_cast<std::uint8_t>((info & 3) + 1);
            uvValues += formats.dimension[c] * n;
        }
    // Every UV channel reads d values per vertex from the one vector.
    valid = valid && uvValues <= m_UV.m_NumItems;
    // Start and start plus range bound the unpacked colours. Within 0 to 1 they fit in bytes; a
    // range reaching 2 needs floats, or the values above 1 would be lost.
    const bool floatColors =
        m_FloatColors.m_Start < 0.0f || m_FloatColors.m_Start + m_FloatColors.m_Range > 1.0f;
    if (m_FloatColors.m_NumItems != 0)
    {
        channels |= 1u << kShaderChannelColor;
        formats.format[kShaderChannelColor] = floatColors ? kVertexFormatFloat : kVertexFormatColor;
        formats.dimension[kShaderChannelColor] = 4;
    }

    // Vectors of bit size 0 hold any count in no bytes: a layout the vertex
    // data can't hold (4 GiB, with each stream's alignment) is refused here,
    // before the mesh changes.
    const std::uint64_t kLayoutLimit = 0xFFFFFFFFull - 16 * (kMaxVertexStreams + 1);
    valid = valid && n * ComputeVertexStride(channels, formats, nullptr) <= kLayoutLimit;

    // Whether the skin lists fit the vertices shows only when they are walked, so indices and skin
    // are unpacked into temporaries while the mesh can still be left as it is.
    dynamic_array<std::uint16_t> indices(kMemTempAlloc);
    dynamic_array<BoneInfluence> skin(kMemTempAlloc);
    if (valid)
        valid = UnpackAll(m_Triangles, indices);
    if (valid && m_Weights.m_NumItems != 0)
    {
        dynamic_array<std::uint32_t> weights(kMemTempAlloc);
        dynamic_array<std::uint32_t> bones(kMemTempAlloc);
        // WalkWeights writes by vertex number and does not grow the array, so it needs all n
        // entries beforehand.
        skin.resize(static_cast<std::size_t>(n), BoneInfluence{});
        valid = UnpackAll(m_Weights, weights) && UnpackAll(m_BoneIndices, bones) &&
                WalkWeights(weights, bones, static_cast<std::uint32_t>(n), skin);
    }
    if (!valid)
    {
        ReportCorrupt();
        return false;
    }

    const std::uint32_t count = static_cast<std::uint32_t>(n);
    SharedMeshData& shared = mesh.GetWritableMeshData();
    // The index buffer is sized in bytes, two per 16-bit index: 300 indices take 600 bytes.
    shared.indexBuffer.resize(indices.size() * 2);
    if (!indices.empty())
        std::memcpy(shared.indexBuffer.data(), indices.data(), indices.size() * 2);

    mesh.ResizeVertices(count, channels, channels, formats);
    // Everything below writes count elements through channel pointers, so a mesh that did not take
    // the new size must stop here.
    if (mesh.GetVertexCount() != count)
    {
        ReportCorrupt();
        return false;
    }
    mesh.ConvertColorsToStoredOrder(false);

    auto channelAt = [&](int channel, int format, int dimension) {
        return mesh.GetChannelPointer(channel, format, dimension);
    };
    if (count != 0 && m_Vertices.m_NumItems != 0)
    {
        const VertexChannelPointer p = channelAt(kShaderChannelVertex, kVertexFormatFloat, 3);
        UnpackFloats(m_Vertices, static_cast<float*>(p.pointer), 3, p.stride, 0, count);
    }

    // Counted in values, not bytes or vertices. With 100 vertices and channels of two and three
    // components, the second starts at 200 and a third would start at 500.
    int offset = 0;
    for (int c = kShaderChannelTexCoord0; c <= kShaderChannelTexCoord3 && count != 0; ++c)
    {
        if ((channels & (1u << c)) == 0)
            continue;
        const int d = formats.dimension[c];
        const VertexChannelPointer p = channelAt(c, kVertexFormatFloat, d);
        UnpackFloats(m_UV, static_cast<float*>(p.pointer), d, p.stride, offset, count);
        offset += d * static_cast<int>(count);
    }

    // Reverses packSigned. x and y are unpacked straight into the channel, then z and, for
    // tangents, w are filled in from them and the signs.
    auto unpackSigned = [&](int channel, int dimension, const PackedFloatVector& xy, const PackedIntVector& signs) {
        const VertexChannelPointer p = channelAt(channel, kVertexFormatFloat, dimension);
        UnpackFloats(xy, static_cast<float*>(p.pointer), 2, p.stride, 0, count);
        dynamic_array<std::uint32_t> sign(kMemTempAlloc);
        UnpackAll(signs, sign);
        const int perVertex = dimension - 2;
        for (std::uint32_t v = 0; v < count; ++v)
        {
            float* e = reinterpret_cast<float*>(static_cast<std::uint8_t*>(p.pointer) + std::size_t(v) * p.stride);
            // For a unit vector this is z squared: x = 0.6 and y = 0 leave 0.64, so z is 0.8, or
            // -0.8 when the stored sign is 0.
            const float t = 1.0f - e[0] * e[0] - e[1] * e[1];
            float z;
            if (t >= 0.0f)
                z = std::sqrt(t);
            else
            {
                // Packing can push x and y slightly past length 1, where the root would be NaN.
                // 0.8 and 0.61 have squares adding to 1.0121, so both are divided by about 1.006
                // and z becomes 0.
                const float length = std::sqrt(e[0] * e[0] + e[1] * e[1]);
                e[0] /= length;
                e[1] /= length;
                z = 0.0f;
            }
            e[2] = sign[std::size_t(v) * perVertex] == 0 ? -z : z;
            // Only the sign of w was stored, so it comes back as exactly 1 or -1.
            if (dimension == 4)
                e[3] = sign[std::size_t(v) * perVertex + 1] != 0 ? 1.0f : -1.0f;
        }
    };
    if (count != 0 && m_Normals.m_NumItems != 0)
        unpackSigned(kShaderChannelNormal, 3, m_Normals, m_NormalSigns);
    if (count != 0 && m_Tangents.m_NumItems != 0)
        unpackSigned(kShaderChannelTangent, 4, m_Tangents, m_TangentSigns);

    if (count != 0 && m_FloatColors.m_NumItems != 0)
    {
        if (floatColors)
        {
            const VertexChannelPointer p = channelAt(kShaderChannelColor, kVertexFormatFloat, 4);
            UnpackFloats(m_FloatColors, static_cast<float*>(p.pointer), 4, p.stride, 0, count);
        }
        else
        {
            // UnpackFloats writes floats, while this channel has four bytes per vertex, so the
            // values pass through a temporary.
            dynamic_array<float> values(kMemTempAlloc);
            values.resize(std::size_t(count) * 4);
            UnpackFloats(m_FloatColors, values.data(), 4, 4 * sizeof(float), 0, count);
            const VertexChannelPointer p = channelAt(kShaderChannelColor, kVertexFormatColor, 4);
            for (std::uint32_t v = 0; v < count; ++v)
            {
                const float* f = values.data() + std::size_t(v) * 4;
                const ColorRGBA32 c = ConvertColorToRGBA32(ColorRGBAf(f[0], f[1], f[2], f[3]));
                const std::uint8_t bytes[4] = {c.r, c.g, c.b, c.a};
                std::memcpy(static_cast<std::uint8_t*>(p.pointer) + std::size_t(v) * p.stride, bytes, 4);
            }
            // The loop writes bytes as r, g, b, a, so the change to device order has to wait until
            // all of them are in place.
            mesh.ConvertColorsToDeviceOrder(true);
        }
    }

    // Copies the influences checked earlier. A record without weights assigns no skin here.
    if (m_Weights.m_NumItems != 0)
        mesh.GetWritableMeshData().skin.assign(skin.data(), skin.data() + skin.size());
    return true;
}

// The order of these calls is the order in which the fields are stored, so moving or inserting one
// changes the binary layout.
template <class TransferFunction> void CompressedMesh::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(1);
    transfer.Transfer(m_Vertices, "m_Vertices");
    transfer.Transfer(m_UV, "m_UV");
    transfer.Transfer(m_Normals, "m_Normals");
    transfer.Transfer(m_Tangents, "m_Tangents");
    transfer.Transfer(m_Weights, "m_Weights");
    transfer.Transfer(m_NormalSigns, "m_NormalSigns");
    transfer.Transfer(m_TangentSigns, "m_TangentSigns");
    transfer.Transfer(m_FloatColors, "m_FloatColors");
    transfer.Transfer(m_BoneIndices, "m_BoneIndices");
    transfer.Transfer(m_Triangles, "m_Triangles");
    transfer.Transfer(m_UVInfo, "m_UVInfo");
}

// The template's body is in this source file, so each transfer kind used elsewhere needs its own
// instantiation here, or it will not link.
template void CompressedMesh::Transfer(BinaryWriter&);
template void CompressedMesh::Transfer(BinaryReader&);
template void CompressedMesh::Transfer(PPtrRemapper&);
template void CompressedMesh::Transfer(TypeTreeGenerator&);
template void CompressedMesh::Transfer(SwappedBinaryReader&);
template void CompressedMesh::Transfer(ConvertingReader&);
