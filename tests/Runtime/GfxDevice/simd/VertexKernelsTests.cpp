/*
 * Checks the vertex transform, sprite and skinning kernels, called by name or through the tables
 * of a kernel set. Vertices go in as raw floats, and the output bytes are compared with a
 * double-precision reference, with hand-worked values, with the other build's output or with
 * another kernel's output. A table index encodes the layout: transform entries come in three
 * groups of six extra sizes, skinning entries in three bone counts of three layouts. Random
 * engines have constant seeds, so adding or reordering draws changes the data of everything drawn
 * later in that test.
 */
#include "Runtime/GfxDevice/simd/VertexKernels.h"

#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/GfxDevice/simd/Internal/VertexKernelSet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace
{
typedef std::vector<std::uint8_t> Bytes;

// The builds this machine can run: the portable one always, the FMA one
// where the processor has it.
std::vector<const VertexKernelSet*> RunnableSets()
{
    std::vector<const VertexKernelSet*> sets{&g_PortableVertexKernels};
    // A null result means there is no fused set to run; the tests then cover the portable set
    // alone.
    if (const VertexKernelSet* fused = GetFusedInstructionVertexKernels())
        sets.push_back(fused);
    return sets;
}

// Output bytes per vertex before any extra bytes: position 12, with normal 24, with a four-float
// tangent 40. Indexed by transform entry / 6.
const int kTransformOutBase[3] = {12, 24, 40};
// Packed vertex size for skinning, the same for source and output, indexed by kernel % 3.
const int kLayoutSize[3] = {12, 24, 40};
// Each size is the matching skinning size plus 12 bytes, 4 for the colour and 8 for u and v.
const int kSpriteOutSize[3] = {24, 36, 52};
// Indexed by skinning kernel / 3.
const int kBoneCounts[3] = {1, 2, 4};

// All the elements are random, the bottom row included. The reference reads rows 0-2 only, so a
// kernel that let the bottom row into its result would fail the comparison.
Matrix4x4f SampleMatrix(std::mt19937& random)
{
    std::uniform_real_distribution<float> value(-2.0f, 2.0f);
    Matrix4x4f m;
    for (float& e : m.m_Data)
        e = value(random);
    return m;
}

// Fills whole floats only; if bytes is not a multiple of 4, the last one to three bytes stay 0.
Bytes RandomFloats(std::mt19937& random, std::size_t bytes)
{
    std::uniform_real_distribution<float> value(-10.0f, 10.0f);
    Bytes out(bytes);
    for (std::size_t i = 0; i + 4 <= bytes; i += 4)
    {
        const float f = value(random);
        std::memcpy(&out[i], &f, 4);
    }
    return out;
}

// Copies the bits out, so the offset need not be aligned for a float.
float FloatAt(const Bytes& bytes, std::size_t offset)
{
    float f;
    std::memcpy(&f, &bytes[offset], 4);
    return f;
}

// M (v, w) in double precision, rows 0-2.
void ReferenceTransform(const Matrix4x4f& m, const float* v, double w, double out[3])
{
    // With w = 1 the translation column is added, as positions need; with w = 0 it drops out, as
    // normals and tangents need. The casts come before the products, so no step is rounded to
    // float.
    for (int row = 0; row < 3; ++row)
        out[row] = double(m.Get(row, 0)) * v[0] + double(m.Get(row, 1)) * v[1] +
                   double(m.Get(row, 2)) * v[2] + double(m.Get(row, 3)) * w;
}

// The tolerance has an absolute and a relative part: an expected 0 allows 1e-4, an expected 30
// allows 3.1e-3. It absorbs float rounding and any order of the sums, so it cannot tell fused
// steps from plain ones.
void ExpectNear3(const Bytes& out, std::size_t offset, const double expected[3], const char* what,
                 std::size_t vertex)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(FloatAt(out, offset + 4 * i), expected[i], 1e-4 * (1.0 + std::fabs(expected[i])))
            << what << " lane " << i << " of vertex " << vertex;
}

// Influence records of bonesPerVertex bones for count vertices, bone indices
// below boneCount; the weights and indices used are returned beside them.
struct Influences
{
    // The packed bytes as the kernels read them, one record after another.
    Bytes records;
    // For each vertex, its weight and bone index pairs in record order, so the reference need not
    // decode the records.
    std::vector<std::vector<std::pair<float, std::int32_t>>> used;
};

// Weights are drawn independently and do not add up to 1. The reference uses them as they are, so
// a kernel that normalised them would fail.
Influences MakeInfluences(std::mt19937& random, int bonesPerVertex, std::size_t count, int boneCount)
{
    std::uniform_real_distribution<float> weight(0.0f, 1.0f);
    std::uniform_int_distribution<std::int32_t> boneIndex(0, boneCount - 1);
    // A record for one bone is just its index, 4 bytes; otherwise each bone takes 8, giving 16
    // bytes for two bones and 32 for four.
    const std::size_t recordSize = bonesPerVertex == 1 ? 4 : bonesPerVertex * 8;
    Influences out{Bytes(recordSize * count), std::vector<std::vector<std::pair<float, std::int32_t>>>(count)};
    for (std::size_t v = 0; v < count; ++v)
        for (int b = 0; b < bonesPerVertex; ++b)
        {
            // A one-bone record has no weight, so the reference is told 1.
            const float w = bonesPerVertex == 1 ? 1.0f : weight(random);
            const std::int32_t index = boneIndex(random);
            std::uint8_t* record = &out.records[v * recordSize];
            if (bonesPerVertex == 1)
                std::memcpy(record, &index, 4);
            else
            {
                // All weights come first, then all indices: with two bones the weights sit at 0
                // and 4 and the indices at 8 and 12.
                std::memcpy(record + 4 * b, &w, 4);
                std::memcpy(record + 4 * (bonesPerVertex + b), &index, 4);
            }
            out.used[v].push_back({w, index});
        }
    return out;
}
} // namespace

// Every transform table entry against double precision, with source, extra
// source and tangents interleaved in one 60-byte vertex; exact-size buffers
// let AddressSanitizer catch any byte read or written past them.
TEST(VertexTransformKernelTable, EveryEntryMatchesADoubleReference)
{
    std::mt19937 random(42);
    const Matrix4x4f m = SampleMatrix(random);
    // The last field, the tangent, spans bytes 44 to 59, which leaves four spare bytes in each
    // 64-byte vertex.
    constexpr std::size_t kStride = 64, kCount = 7;
    for (const VertexKernelSet* set : RunnableSets())
        for (int entry = 0; entry < 18; ++entry)
        {
            // Entry 9, for example, is group 1 with 12 extra bytes, so it writes 24 + 12 = 36
            // bytes per vertex.
            const int group = entry / 6, extra = (entry % 6) * 4;
            const std::size_t outSize = kTransformOutBase[group] + extra;
            // Position (0), normal (12), extra (24), tangent (44) per vertex.
            const Bytes source = RandomFloats(random, kStride * kCount);
            Bytes out(outSize * kCount);
            // The kernel takes an end pointer instead of a count. The one stride advances source,
            // extra data and tangents alike, which is why all three must be interleaved in
            // vertices of the same size.
            set->transform[entry](source.data(), source.data() + source.size(), source.data() + 24, &m, out.data(),
                   kStride, source.data() + 44);
            for (std::size_t v = 0; v < kCount; ++v)
            {
                const float* in = reinterpret_cast<const float*>(&source[v * kStride]);
                const std::size_t at = v * outSize;
                double expected[3];
                ReferenceTransform(m, in, 1.0, expected);
                ExpectNear3(out, at, expected, "position", v);
                // Extra bytes follow the last transformed vector before the tangent: offset 12
                // without a normal, 24 with one.
                std::size_t extraAt = at + 12;
                if (group > 0)
                {
                    ReferenceTransform(m, in + 3, 0.0, expected);
                    ExpectNear3(out, at + 12, expected, "normal", v);
                    extraAt = at + 24;
                }
                // Extra bytes are copied, not computed, so they must match bit for bit. Entries 0,
                // 6 and 12 have none, and the comparison is of length 0.
                EXPECT_EQ(std::memcmp(&out[extraAt], &source[v * kStride + 24], extra), 0) << entry;
                if (group == 2)
                {
                    // Float 11 is byte 44, the start of the tangent; its first three floats are
                    // transformed as a direction.
                    ReferenceTransform(m, in + 11, 0.0, expected);
                    ExpectNear3(out, extraAt + extra, expected, "tangent", v);
                    // The tangent's fourth float must pass through unchanged, from source byte 56
                    // to 12 bytes into the output tangent.
                    EXPECT_EQ(std::memcmp(&out[extraAt + extra + 12], &source[v * kStride + 56], 4), 0);
                }
            }
        }
}

TEST(VertexKernels, TheTableHoldsTheNamedKernelsInOrder)
{
    // The position in this list is group * 6 + extra bytes / 4, so TransformVerticesPN8 must be
    // entry 6 + 2 = 8. The test above depends on the same order when it works out sizes from the
    // index.
    const TransformVerticesFunc named[18] = {
        TransformVerticesP0,   TransformVerticesP4,   TransformVerticesP8,   TransformVerticesP12,
        TransformVerticesP16,  TransformVerticesP20,  TransformVerticesPN0,  TransformVerticesPN4,
        TransformVerticesPN8,  TransformVerticesPN12, TransformVerticesPN16, TransformVerticesPN20,
        TransformVerticesPNT0, TransformVerticesPNT4, TransformVerticesPNT8, TransformVerticesPNT12,
        TransformVerticesPNT16, TransformVerticesPNT20};
    for (int i = 0; i < 18; ++i)
        EXPECT_EQ(VertexTransformKernelTable[i], named[i]) << i;
}

TEST(VertexKernels, PNT8WithIdentityWritesExactly48Bytes)
{
    Matrix4x4f identity;
    identity.SetIdentity();
    // Position, normal, 8 extra bytes, tangent with w = -1.
    float vertex[12] = {1, 2, 3, 0, 1, 0, 0, 0, 0.5f, 0.25f, 0.75f, -1.0f};
    // Arbitrary bit patterns, copied in and compared as bytes, show that the extra data is not
    // handled as numbers to transform.
    const std::uint32_t extraWords[2] = {0x11223344u, 0xA1B2C3D4u};
    std::memcpy(&vertex[6], extraWords, 8);
    std::uint8_t out[48 + 16];
    std::memset(out, 0xCD, sizeof(out));
    // One vertex: the end lies 12 floats after the start, which is also the stride of 48 bytes.
    // The output is 12 + 12 + 8 + 16 = 48 bytes.
    TransformVerticesPNT8(vertex, vertex + 12, &vertex[6], &identity, out, sizeof(vertex), &vertex[8]);
    // With the identity and these small values every product and sum is exact, so the bytes can be
    // compared without a tolerance.
    EXPECT_EQ(std::memcmp(out, vertex, 24), 0);
    EXPECT_EQ(std::memcmp(out + 24, extraWords, 8), 0);
    EXPECT_EQ(std::memcmp(out + 32, &vertex[8], 16), 0);
    // The last 16 bytes are a guard area; a kernel that stored a full vector too many would
    // overwrite its 0xCD bytes.
    for (int i = 48; i < 64; ++i)
        EXPECT_EQ(out[i], 0xCD) << i;
}

TEST(VertexKernels, SpriteKernelsWriteColourUvNormalAndTangent)
{
    Matrix4x4f m;
    // A pure translation moves the positions but must leave the normal and tangent directions
    // alone.
    m.SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
    // Two sprite vertices: position, u, v.
    const float source[10] = {1, 1, 0, 0.25f, 0.75f, -1, 0, 0, 1, 0};
    const std::uint32_t colour = 0x80FF4020u;
    for (int layout = 0; layout < 3; ++layout)
    {
        const int size = kSpriteOutSize[layout];
        Bytes out(2 * size);
        GetActiveVertexKernels().sprite[layout](source, source + 10, &m, out.data(), colour);
        // The colour follows the position directly in layout 0, and the normal in the other two.
        const int colourAt = layout == 0 ? 12 : 24;
        // The first x is 1 + 1 = 2, the second -1 + 1 = 0, and the second y is 0 + 2 = 2. The
        // second vertex also shows that the output advances by the layout's size.
        EXPECT_EQ(FloatAt(out, 0), 2.0f);
        EXPECT_EQ(FloatAt(out, size + 0), 0.0f);
        EXPECT_EQ(FloatAt(out, size + 4), 2.0f);
        for (int v = 0; v < 2; ++v)
        {
            EXPECT_EQ(std::memcmp(&out[v * size + colourAt], &colour, 4), 0);
            EXPECT_EQ(std::memcmp(&out[v * size + colourAt + 4], &source[v * 5 + 3], 8), 0);
            if (layout > 0)
            {
                // Sprite sources carry no normal or tangent, so the kernel supplies them: the
                // normal is (0, 0, -1) under this matrix and the tangent below is (1, 0, 0, -1).
                EXPECT_EQ(FloatAt(out, v * size + 12), 0.0f);
                EXPECT_EQ(FloatAt(out, v * size + 16), 0.0f);
                EXPECT_EQ(FloatAt(out, v * size + 20), -1.0f);
            }
            if (layout == 2)
            {
                const float tangent[4] = {1.0f, 0.0f, 0.0f, -1.0f};
                EXPECT_EQ(std::memcmp(&out[v * size + 36], tangent, 16), 0);
            }
        }
    }
}

TEST(VertexKernels, SkinningBlendsTranslationsAndKeepsNormalAndTangentW)
{
    Matrix4x4f bones[2];
    bones[0].SetTranslate(Vector3f(4.0f, 0.0f, -8.0f));
    bones[1].SetTranslate(Vector3f(0.0f, 8.0f, 4.0f));
    // 2 bones: weights 0.25 and 0.75.
    const float pn[6] = {1, 2, 3, 0, 0, 1};
    // Same shape as a two-bone record: both weights, then both indices.
    struct
    {
        float w[2];
        std::int32_t b[2];
    } two = {{0.25f, 0.75f}, {0, 1}};
    float out[6];
    SkinVertices2PN(bones, pn, pn + 6, &two, out);
    // Bone 0 adds 0.25 * (4, 0, -8) = (1, 0, -2) and bone 1 adds 0.75 * (0, 8, 4) = (0, 6, 3). The
    // weights add up to 1, so the normal stays (0, 0, 1), and all the values are exact in float.
    const float expected[6] = {1 + 1, 2 + 6, 3 - 2 + 3, 0, 0, 1};
    EXPECT_EQ(std::memcmp(out, expected, sizeof(out)), 0);

    // 4 bones with all weights 0 collapse to the origin.
    struct
    {
        float w[4];
        std::int32_t b[4];
    } four = {{0, 0, 0, 0}, {0, 1, 1, 0}};
    float p[3];
    // Weights are not normalised, so a sum of 0 leads to no division and gives plain zeros.
    SkinVertices4P(bones, pn, pn + 3, &four, p);
    EXPECT_EQ(p[0], 0.0f);
    EXPECT_EQ(p[1], 0.0f);
    EXPECT_EQ(p[2], 0.0f);

    // 1 bone keeps the tangent's w.
    const float pnt[10] = {1, 2, 3, 0, 1, 0, 1, 0, 0, -1};
    // The whole influence record is this one index; bone 1 moves y from 2 to 10.
    const std::int32_t one = 1;
    float outPnt[10];
    SkinVertices1PNT(bones, pnt, pnt + 10, &one, outPnt);
    EXPECT_EQ(outPnt[1], 10.0f);
    EXPECT_EQ(outPnt[9], -1.0f);
}

// Every skinning kernel against a double-precision blend, on exact-size buffers.
TEST(VertexKernels, EverySkinningKernelMatchesADoubleReference)
{
    std::mt19937 random(7);
    Matrix4x4f bones[5];
    for (Matrix4x4f& bone : bones)
        bone = SampleMatrix(random);
    constexpr std::size_t kCount = 9;
    for (const VertexKernelSet* set : RunnableSets())
        for (int kernel = 0; kernel < 9; ++kernel)
        {
            // Kernel 7, for example, is 7 / 3 = 2, so four bones, and 7 % 3 = 1, so position and
            // normal.
            const int bonesPerVertex = kBoneCounts[kernel / 3], layout = kernel % 3;
            const std::size_t size = kLayoutSize[layout];
            const Bytes source = RandomFloats(random, size * kCount);
            // The bone count passed here must not exceed the size of bones, because the packed
            // kernels receive no count to check indices against.
            const Influences influences = MakeInfluences(random, bonesPerVertex, kCount, 5);
            Bytes out(size * kCount);
            set->skin[kernel](bones, source.data(), source.data() + source.size(), influences.records.data(),
                              out.data());
            for (std::size_t v = 0; v < kCount; ++v)
            {
                const float* in = reinterpret_cast<const float*>(&source[v * size]);
                // How many three-float vectors are transformed: position, then normal, then
                // tangent, 12 bytes apart in source and output.
                const int vectors = layout == 0 ? 1 : (layout == 1 ? 2 : 3);
                for (int vec = 0; vec < vectors; ++vec)
                {
                    double expected[3] = {0, 0, 0};
                    // Each bone's transformed vector is scaled by its weight and summed; only the
                    // position, vector 0, takes the bone's translation.
                    for (const auto& [w, index] : influences.used[v])
                    {
                        double part[3];
                        ReferenceTransform(bones[index], in + 3 * vec, vec == 0 ? 1.0 : 0.0, part);
                        for (int i = 0; i < 3; ++i)
                            expected[i] += w * part[i];
                    }
                    ExpectNear3(out, v * size + 12 * vec, expected, "skinned", v);
                }
                if (layout == 2)
                {
                    // Byte 36 is the tangent's fourth float, which is copied without being
                    // weighted, even though the weights here do not add up to 1.
                    EXPECT_EQ(std::memcmp(&out[v * size + 36], &source[v * size + 36], 4), 0);
                }
            }
        }
}

namespace
{
// u * u = 1 + 2^-11 + 2^-24 exactly and rounds to 1 + 2^-11 (a tie to even):
// u * u - (1 + 2^-11) is 2^-24 when that step is fused, 0 when not.
constexpr float kU = 1.0f + 0x1p-12f;
// The rounded value of kU * kU. Adding -kR to a product rounded first gives exactly 0, while a
// fused step still holds the part that rounding drops.
constexpr float kR = 1.0f + 0x1p-11f;
constexpr float kFused = 0x1p-24f;

// run has to be a plain function pointer, so the lambdas in the table cannot capture and build or
// name their data themselves.
struct FusedOrderCase
{
    const char* what;
    float (*run)(const VertexKernelSet& set);
    float expected;
};

// Sets only the row that yields x, one value per source component and the translation last.
// Callers may therefore read only the x lane of a result.
Matrix4x4f WithColumnsX(float c0, float c1, float c2, float c3)
{
    Matrix4x4f m;
    m.Get(0, 0) = c0;
    m.Get(0, 1) = c1;
    m.Get(0, 2) = c2;
    m.Get(0, 3) = c3;
    return m;
}

// Lane x of the position (lane 0) or the normal (lane 3) of one vertex.
float TransformX(const VertexKernelSet& set, int entry, const Matrix4x4f& m, const float pn[6],
                 int lane = 0)
{
    // Six floats hold one vertex of either entry used here: 0 writes a position, 6 a position and
    // a normal. Neither has extra bytes or a tangent, so those pointers can be null.
    float out[6];
    set.transform[entry](pn, pn + 6, nullptr, &m, out, 24, nullptr);
    return out[lane];
}

float SkinX(const VertexKernelSet& set, int kernel, const Matrix4x4f* bones, const void* influence,
            const float pn[6], int lane)
{
    // Room for a position and a normal, which is all that kernels 1 and 4 write for their one
    // vertex.
    float out[6];
    set.skin[kernel](bones, pn, pn + 6, influence, out);
    return out[lane];
}
} // namespace

// Inputs whose result differs between fused and unfused evaluation pin which
// steps of each kernel are fused, on every build this machine runs.
TEST(VertexKernels, FusedStepsFollowTheFixedOrder)
{
    // x and y are both kU, so the matrix alone decides which step gets the critical product: kU in
    // column 0 tests the x step, in column 1 the y step.
    static const float kPositionXY[6] = {kU, kU, 0, 0, 0, 0};
    static const float kNormalFirst[6] = {0, 0, 0, kU, 1, 0};
    static const float kNormalSecond[6] = {0, 0, 0, 1, kU, 0};
    static const float kPointOne[6] = {1, kU, 0, 0, 0, 0};
    // In the first case x * kU is added to the translation -kR in one fused step, giving 2^-24. In
    // the second, the running sum is already -kR when y * kU arrives as a rounded product, so the
    // result is 0. Expected values are the same for both builds, so the portable one has to
    // reproduce the fused results too.
    const FusedOrderCase cases[] = {
        {"P position: first step fused",
         [](const VertexKernelSet& s) { return TransformX(s, 0, WithColumnsX(kU, 0, 0, -kR), kPositionXY); },
         kFused},
        {"P position: later steps plain",
         [](const VertexKernelSet& s) { return TransformX(s, 0, WithColumnsX(0, kU, 0, -kR), kPositionXY); },
         0.0f},
        {"PN position: later steps fused",
         [](const VertexKernelSet& s) { return TransformX(s, 6, WithColumnsX(0, kU, 0, -kR), kPositionXY); },
         kFused},
        {"PN normal: first step a product",
         [](const VertexKernelSet& s) { return TransformX(s, 6, WithColumnsX(kU, -kR, 0, 0), kNormalFirst, 3); },
         0.0f},
        {"PN normal: second step fused",
         [](const VertexKernelSet& s) { return TransformX(s, 6, WithColumnsX(-kR, kU, 0, 0), kNormalSecond, 3); },
         kFused},
        {"sprite position: first step fused",
         [](const VertexKernelSet& s) {
             const Matrix4x4f m = WithColumnsX(kU, 0, 0, -kR);
             const float sprite[5] = {kU, 0, 0, 0, 0};
             float out[6];
             s.sprite[0](sprite, sprite + 5, &m, out, 0);
             return out[0];
         },
         kFused},
        {"skin position: second step fused",
         [](const VertexKernelSet& s) {
             // With x = 1 the first product is exactly -kR, so the y step alone decides between 0
             // and 2^-24.
             const Matrix4x4f bone = WithColumnsX(-kR, kU, 0, 0);
             const std::int32_t index = 0;
             return SkinX(s, 1, &bone, &index, kPointOne, 0);
         },
         kFused},
        {"skin position: translation added plainly",
         [](const VertexKernelSet& s) {
             // x * kU is rounded to kR before the translation -kR is added, so the plain addition
             // leaves 0.
             const Matrix4x4f bone = WithColumnsX(kU, 0, 0, -kR);
             const std::int32_t index = 0;
             return SkinX(s, 1, &bone, &index, kPositionXY, 0);
         },
         0.0f},
        {"skin blend: second bone fused",
         [](const VertexKernelSet& s) {
             // At the origin each bone's result is just its translation. Bone 0 contributes -kR
             // with weight 1, and bone 1 contributes kU * kU, which must be fused into the blend.
             const Matrix4x4f bones[2] = {WithColumnsX(0, 0, 0, -kR), WithColumnsX(0, 0, 0, kU)};
             struct
             {
                 float w[2];
                 std::int32_t b[2];
             } record = {{1.0f, kU}, {0, 1}};
             static const float origin[6] = {0, 0, 0, 0, 0, 0};
             return SkinX(s, 4, bones, &record, origin, 0);
         },
         kFused},
    };
    // The comparison is exact, since a tolerance would hide a difference of 2^-24.
    for (const VertexKernelSet* set : RunnableSets())
        for (const FusedOrderCase& c : cases)
            EXPECT_EQ(c.run(*set), c.expected) << c.what;
}

// Both builds give the same bits on random data, for every kernel.
TEST(VertexKernels, BothBuildsAgreeBitForBit)
{
    const VertexKernelSet* fused = GetFusedInstructionVertexKernels();
    // Without a fused set there is nothing to compare the portable one with, so the test is
    // reported as skipped.
    if (!fused)
        GTEST_SKIP() << "this processor has no FMA instructions";
    std::mt19937 random(3);
    Matrix4x4f bones[4];
    for (Matrix4x4f& bone : bones)
        bone = SampleMatrix(random);
    constexpr std::size_t kCount = 64;
    // Transform kernels walk this with a stride of 64; sprite and skinning kernels read the same
    // data as tightly packed vertices and use only its first part.
    const Bytes source = RandomFloats(random, 64 * kCount);
    // One set of records per bone count, in the order of kBoneCounts, so index / 3 selects the
    // right one for a skinning kernel.
    const Influences influences[3] = {MakeInfluences(random, 1, kCount, 4),
                                      MakeInfluences(random, 2, kCount, 4),
                                      MakeInfluences(random, 4, kCount, 4)};
    // kind picks the table: 0 transform, 1 sprite, 2 skinning.
    auto run = [&](const VertexKernelSet& set, int kind, int index) {
        // 64 bytes per vertex is enough for the largest output, 40 + 20 = 60 bytes. Bytes a kernel
        // does not write stay 0 in both runs, so whole buffers can be compared.
        Bytes out(64 * kCount);
        if (kind == 0)
            set.transform[index](source.data(), source.data() + source.size(), source.data() + 24,
                                 &bones[0], out.data(), 64, source.data() + 44);
        else if (kind == 1)
            set.sprite[index](source.data(), source.data() + 20 * kCount, &bones[1], out.data(), 7u);
        else
            set.skin[index](bones, source.data(), source.data() + kLayoutSize[index % 3] * kCount,
                            influences[index / 3].records.data(), out.data());
        return out;
    };
    // Table sizes in the order of kind; a kernel added to a table needs its count raised here to
    // be compared.
    const int counts[3] = {18, 3, 9};
    for (int kind = 0; kind < 3; ++kind)
        for (int index = 0; index < counts[kind]; ++index)
            EXPECT_EQ(run(g_PortableVertexKernels, kind, index), run(*fused, kind, index))
                << "kind " << kind << " kernel " << index;
}

// A count of 0 reads and writes nothing: the buffers hold no byte at all.
TEST(VertexKernels, CountZeroTouchesNothing)
{
    Matrix4x4f m;
    m.SetIdentity();
    // An empty range over real data: every kernel must leave the output
    // buffer as it was (and read nothing, which AddressSanitizer checks on
    // the zero-sized block).
    std::mt19937 random(7);
    const Bytes source = RandomFloats(random, 256);
    // A zero-length array still has a valid address, but reading or writing even one byte through
    // it is out of bounds.
    const auto none = std::make_unique<std::uint8_t[]>(0);
    // Only an address to pass on; with an empty vertex range no bone may be loaded from it.
    const Matrix4x4f* noBones = reinterpret_cast<const Matrix4x4f*>(none.get());
    const Bytes untouched(256, 0xA5);
    for (const VertexKernelSet* set : RunnableSets())
    {
        // Shared by reference with the lambda, which counts it up after each check; it is reset
        // before each table so that a failure names the index within its family.
        int kernelIndex = 0;
        auto expectUntouched = [&](const Bytes& out, const char* family) {
            EXPECT_EQ(out, untouched) << family << " kernel " << kernelIndex;
            ++kernelIndex;
        };
        for (TransformVerticesFunc kernel : set->transform)
        {
            Bytes out = untouched;
            // Start equals end, so the loop must test before its first vertex; a kernel that
            // handled one vertex first would overwrite the 0xA5 pattern.
            kernel(source.data(), source.data(), source.data(), &m, out.data(), 64, source.data());
            kernel(none.get(), none.get(), none.get(), &m, none.get(), 64, none.get());
            expectUntouched(out, "transform");
        }
        kernelIndex = 0;
        for (TransformSpriteVerticesFunc kernel : set->sprite)
        {
            Bytes out = untouched;
            kernel(source.data(), source.data(), &m, out.data(), 0xFFFFFFFFu);
            kernel(none.get(), none.get(), &m, none.get(), 0u);
            expectUntouched(out, "sprite");
        }
        kernelIndex = 0;
        for (SkinVerticesFunc kernel : set->skin)
        {
            Bytes out = untouched;
            // The random source bytes also stand in for influence records, so their bits would
            // make wild bone indices if a kernel read one.
            kernel(&m, source.data(), source.data(), source.data(), out.data());
            kernel(noBones, none.get(), none.get(), none.get(), none.get());
            expectUntouched(out, "skin");
        }
    }
}

namespace
{
// Packed vertices of one layout spread into a wider one: position at 0, the
// normal at 20, the tangent at 36, other bytes a fixed pattern; 56 bytes.
constexpr std::size_t kWideStride = 56;
// The fields leave gaps at bytes 12-19, 32-35 and 52-55, so a kernel that assumed packed offsets
// would read or write filler.
constexpr std::size_t kWideNormal = 20;
constexpr std::size_t kWideTangent = 36;

// Fields the layout lacks keep the filler 0x5A. The test uses this both to build the wide source
// and to spread the packed result into the expected output.
Bytes SpreadToWide(const Bytes& packed, int layout, std::size_t count)
{
    const std::size_t size = kLayoutSize[layout];
    Bytes wide(kWideStride * count, 0x5A);
    for (std::size_t v = 0; v < count; ++v)
    {
        std::memcpy(&wide[v * kWideStride], &packed[v * size], 12);
        if (layout > 0)
            std::memcpy(&wide[v * kWideStride + kWideNormal], &packed[v * size + 12], 12);
        if (layout > 1)
            std::memcpy(&wide[v * kWideStride + kWideTangent], &packed[v * size + 24], 16);
    }
    return wide;
}
} // namespace

// On random data the strided kernels give the packed kernels' bits, over the
// packed layouts and spread into a wider one whose other bytes they copy.
// Buffers are exact-size, so AddressSanitizer sees any byte past the last
// vertex.
TEST(VertexKernels, StridedSkinningAgreesBitForBitWithThePackedKernels)
{
    std::mt19937 random(11);
    Matrix4x4f bones[6];
    for (Matrix4x4f& bone : bones)
        bone = SampleMatrix(random);
    constexpr std::size_t kCount = 33;
    for (const VertexKernelSet* set : RunnableSets())
        for (int kernel = 0; kernel < 9; ++kernel)
        {
            SCOPED_TRACE("kernel " + std::to_string(kernel));
            const int layout = kernel % 3;
            const std::size_t size = kLayoutSize[layout];
            const Bytes source = RandomFloats(random, size * kCount);
            const Influences influences = MakeInfluences(random, kBoneCounts[kernel / 3], kCount, 6);
            Bytes packed(size * kCount);
            set->skin[kernel](bones, source.data(), source.data() + source.size(), influences.records.data(),
                              packed.data());

            // Only strides and bone count are set; the normal and tangent offsets keep the type's
            // defaults, which must be the packed ones for this comparison to hold.
            SkinVertexLayout packedLayout;
            packedLayout.sourceStride = packedLayout.destinationStride = size;
            packedLayout.boneCount = 6;
            Bytes strided(size * kCount);
            // Strided kernels take a vertex count where the packed ones take an end pointer.
            set->skinStrided[kernel](bones, source.data(), influences.records.data(), strided.data(), kCount,
                                     packedLayout);
            EXPECT_EQ(packed, strided);

            // The same stride on both sides, then the normal and tangent offsets and the bone
            // count.
            SkinVertexLayout wideLayout{kWideStride, kWideStride, kWideNormal, kWideTangent, 6};
            const Bytes wideSource = SpreadToWide(source, layout, kCount);
            // Prefilled with a value other than the filler 0x5A, so a gap byte that the kernel
            // fails to copy shows up.
            Bytes wide(wideSource.size(), 0xEE);
            set->skinStrided[kernel](bones, wideSource.data(), influences.records.data(), wide.data(), kCount,
                                     wideLayout);
            Bytes expected = SpreadToWide(packed, layout, kCount);
            // Tangent w and every untransformed byte come from the source.
            for (std::size_t v = 0; v < kCount; ++v)
                if (layout < 2)
                    std::memcpy(&expected[v * kWideStride + kWideTangent], &wideSource[v * kWideStride + kWideTangent], 16);
            // A position-only kernel has no normal to transform, so those 12 bytes count as other
            // data and must be copied.
            if (layout == 0)
                for (std::size_t v = 0; v < kCount; ++v)
                    std::memcpy(&expected[v * kWideStride + kWideNormal], &wideSource[v * kWideStride + kWideNormal], 12);
            EXPECT_EQ(expected, wide);
        }
}

// Bone indices outside the record's bones add nothing: a vertex with two
// bones, one in range, gets that bone's share only; none in range gives 0.
TEST(VertexKernels, StridedSkinningSkipsBonesOutOfRange)
{
    Matrix4x4f bones[2];
    bones[0].SetIdentity();
    bones[1].SetIdentity();
    // Element (0, 3) is the x translation.
    bones[1].Get(0, 3) = 8.0f;
    struct Case
    {
        std::int32_t first, second;
        // Weights are not rescaled when a bone is skipped: the cases give 0.5 + 7.5 = 8, then 0.5,
        // 7.5 and 0. Index 2 is the first one out of range for two bones, and -1 covers the
        // negative side.
        float expectedX;
    };
    // Position x = 2: bone 0 keeps it, bone 1 moves it to 10.
    const Case cases[] = {
        {0, 1, 0.25f * 2.0f + 0.75f * 10.0f},
        {0, 2, 0.25f * 2.0f},
        {-1, 1, 0.75f * 10.0f},
        {7, 1000000, 0.0f},
    };
    for (const VertexKernelSet* set : RunnableSets())
        for (const Case& c : cases)
        {
            // Built by hand as a two-bone record, weights in bytes 0-7 and indices in bytes 8-15.
            std::uint8_t influence[16];
            const float weights[2] = {0.25f, 0.75f};
            const std::int32_t indices[2] = {c.first, c.second};
            std::memcpy(influence, weights, 8);
            std::memcpy(influence + 8, indices, 8);
            const float position[3] = {2.0f, 0.0f, 0.0f};
            // Starts at -1 so that the last case proves a 0 was written and not merely left there.
            float out[3] = {-1.0f, -1.0f, -1.0f};
            SkinVertexLayout layout{12, 12, 12, 24, 2};
            // Entry 3 is the first of the two-bone kernels, so it transforms a position only, and
            // the layout's normal and tangent offsets are not needed.
            set->skinStrided[3](bones, position, influence, out, 1, layout);
            EXPECT_FLOAT_EQ(c.expectedX, out[0]) << c.first << ", " << c.second;
        }
}
