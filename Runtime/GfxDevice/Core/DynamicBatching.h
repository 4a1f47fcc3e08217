// What the device's dynamic batching operations read and the two routines
// they write a chunk with: where a batched mesh's vertices are, the sprite and
// vertex-group sources, the index copy that joins meshes (and strips) in one
// index list, and the vertex transform into the batch's packed layout.
// The routines are pure functions on caller memory: any thread.
#pragma once

#include "Runtime/GfxDevice/Core/VertexDeclaration.h"

#include <cstddef>
#include <cstdint>

class Matrix4x4f;

constexpr int kBatchSourceStreamCount = 4;

// A mesh's vertex block as the mesh keeps it: the eight channel records and
// each stream's byte offset and stride inside data.
struct BatchVertexSource
{
    const std::uint8_t* data = nullptr;
    ChannelInfo channels[8] = {};
    std::uint32_t streamOffsets[kBatchSourceStreamCount] = {};
    std::uint32_t streamStrides[kBatchSourceStreamCount] = {};
};

// A sprite's vertices: 20 bytes each (position, u, v), and the colour every
// vertex gets.
struct SpriteBatchSource
{
    const void* vertices = nullptr;
    std::uint32_t colour = 0xFFFFFFFFu;
};

// Transform flag: normals are renormalised after the transform (scaled nodes).
constexpr std::uint32_t kBatchTransformRenormalize = 0x10;

// Copies count indices read at source + sourceByteOffset, each moved by
// (vertexBase - firstVertex). A strip with vertexBase != 0 is joined to what
// destination[-1] ends by two degenerate indices first; a strip of odd count
// repeats its last index. Answers the indices written.
std::uint32_t CopyIndicesOffset(std::uint16_t* destination, const std::uint16_t* source,
                                std::size_t sourceByteOffset, std::uint32_t count,
                                std::uint32_t firstVertex, std::uint32_t vertexBase, bool strip);

// Indices a batch needs for count source indices of a topology: quads become
// six per four, a strip adds 1 (first in the batch) or 3 (joined after others).
std::uint32_t GetBatchIndexCount(int topology, std::uint32_t count, bool first);

// Writes vertexCount vertices from firstVertex packed in channel order, each
// masked channel with its own format: positions by the matrix, normals
// (channel 1) and tangents (channel 7) by its rotation part, channels 2 to 6
// copied. False, writing nothing, when positions, normals or tangents are not
// 32-bit floats of 3, 3 and 4 components, or a masked channel is missing.
bool TransformBatchVertices(void* destination, const Matrix4x4f& matrix,
                            const BatchVertexSource& source, std::uint32_t firstVertex,
                            std::uint32_t vertexCount, std::uint32_t channelMask,
                            std::uint32_t flags);

// Bytes of one packed batch vertex of the masked channels of source.
std::uint32_t GetBatchVertexStride(const BatchVertexSource& source, std::uint32_t channelMask);

// Vertex groups (tree billboards; text and canvas geometry later) are
// written by the code that owns their records; it registers its copier here.
// The copier writes the groups' vertices at vertexWrite and their indices,
// moved by vertexBase, at indexWrite, and answers how many objects it wrote.
// There is one copier slot: every group names its kind, and the copier hands
// each kind to the code that owns it.
enum BatchVertexGroupKind : std::uint32_t
{
    kBatchVertexGroupBillboard = 1,
};

// One mesh and its instances among the batch's words (instanceWords words
// each, from firstWord). Index words hold two 16-bit indices each.
struct BatchVertexGroup
{
    std::uint32_t kind = 0;
    const std::uint32_t* indexWords = nullptr;
    std::uint32_t indexWordCount = 0;
    const std::uint32_t* vertexWords = nullptr;
    std::uint32_t vertexCount = 0;
    std::uint32_t slot = 0;
    std::uint32_t firstWord = 0;
    std::uint32_t instanceCount = 0;
};
typedef int (*BatchVertexGroupCopier)(const BatchVertexGroup* groups, int groupCount,
                                      const std::uint32_t* words, std::size_t wordCount,
                                      void* vertexWrite, std::uint16_t* indexWrite,
                                      std::uint32_t vertexBase, std::uint32_t channelMask);
void SetBatchVertexGroupCopier(BatchVertexGroupCopier copier);
