// The halo list (handles) and the strip each camera draws: which halos it
// holds, their fade near the camera and the vertex layout.
#include "Runtime/Camera/Halo/HaloManager.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Lists the handles in the order the entries are stored, which is also the order the next handle
// is worked out from.
std::vector<int> Handles(const HaloManager& halos)
{
    std::vector<int> handles;
    for (const HaloEntry& entry : halos.GetEntries())
        handles.push_back(entry.handle);
    return handles;
}

// Used as the view matrix, so an entry's z is its depth in view space and negative values lie in
// front of the camera.
Matrix4x4f Identity()
{
    Matrix4x4f m;
    m.SetIdentity();
    return m;
}

// Places the halo on the view axis, so its distance from the camera is simply -z.
HaloEntry EntryAt(float z, float size, std::int32_t layerMask = 1)
{
    HaloEntry entry;
    entry.position = Vector3f(0.0f, 0.0f, z);
    entry.size = size;
    entry.color = ColorRGBA32(200, 100, 50, 255);
    entry.layerMask = layerMask;
    return entry;
}
} // namespace

// A new handle is the last entry's handle plus one, or 1 for an empty list. After 2 is removed the
// last entry is 1, so 2 comes up again; a holder must therefore drop a handle once it has removed
// it.
TEST(HaloManager, HandlesGrowFromTheLastEntry)
{
    HaloManager halos;
    EXPECT_EQ(halos.AddHalo(), 1);
    EXPECT_EQ(halos.AddHalo(), 2);
    halos.RemoveHalo(2);
    EXPECT_EQ(halos.AddHalo(), 2) << "the last handle is handed out again";
    halos.RemoveHalo(1);
    // Handles are not positions: handle 2 now sits at index 0 and has to be found by search.
    EXPECT_EQ(Handles(halos), std::vector<int>{2});

    // A new entry is black, size 1, layer 1; unknown handles change nothing.
    const HaloEntry& entry = halos.GetEntries()[0];
    EXPECT_EQ(entry.color, ColorRGBA32(0, 0, 0, 255));
    EXPECT_EQ(entry.size, 1.0f);
    EXPECT_EQ(entry.layerMask, 1);
    // No entry has handle 7. The update is ignored and does not add one.
    halos.UpdateHalo(7, ColorRGBA32(1, 2, 3, 4), 8, Vector3f(1.0f, 2.0f, 3.0f), 5.0f);
    EXPECT_EQ(entry.size, 1.0f);
    halos.UpdateHalo(2, ColorRGBA32(1, 2, 3, 4), 8, Vector3f(1.0f, 2.0f, 3.0f), 5.0f);
    EXPECT_EQ(entry.color, ColorRGBA32(1, 2, 3, 4));
    EXPECT_EQ(entry.layerMask, 8);
    EXPECT_EQ(entry.position, Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(entry.size, 5.0f);
}

TEST(HaloManager, HalosFadeBetweenTwoRadiiAndOneRadiusFromTheCamera)
{
    struct Case
    {
        float z;
        int k; // 0 when not drawn, 256 for the full colour
    };
    // With size 2 the fade runs from distance 2, where nothing is drawn, to distance 4, where the
    // colour is full. At -3 the halo is halfway, (3 - 2) / 2 = 0.5, with a factor of 129. At -1.5
    // it is nearer than one radius, and at 2 it is behind the camera.
    const Case cases[] = {{-3.0f, 129}, {-4.0f, 256}, {-10.0f, 256}, {-1.5f, 0}, {2.0f, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.z);
        const HaloEntry entry = EntryAt(c.z, 2.0f);
        HaloVertex vertices[HaloManager::kVerticesPerHalo];
        const int drawn = BuildHaloVertices(&entry, 1, Identity(), 0xFFFFFFFFu, false, vertices);
        // A halo that has faded out is left out of the strip, not written with a black colour.
        ASSERT_EQ(drawn, c.k != 0 ? 1 : 0);
        if (drawn == 0)
            continue;
        // The factor is out of 256 so that a shift can replace the division: 200 x 129 >> 8 = 100,
        // and 256 returns the colour unchanged. Alpha fades along with the colour.
        const ColorRGBA32 expected(std::uint8_t((200 * c.k) >> 8), std::uint8_t((100 * c.k) >> 8),
                                   std::uint8_t((50 * c.k) >> 8), std::uint8_t((255 * c.k) >> 8));
        for (const HaloVertex& vertex : vertices)
            EXPECT_EQ(vertex.color, expected);
    }
}

TEST(HaloManager, LinearSpaceConvertsColourButNotAlpha)
{
    // At distance 10 a halo of size 1 is well past two radii, so no fade mixes with the
    // conversion. The value 0.21586 x 255 is about 55, while the same 128 in alpha stays 128.
    const ColorRGBA32 linear = ComputeHaloColor(ColorRGBA32(255, 128, 0, 128), -10.0f, 1.0f, true);
    EXPECT_EQ(linear.r, 255);
    EXPECT_EQ(linear.g, 55) << "0.50196 in gamma is 0.21586 linear";
    EXPECT_EQ(linear.b, 0);
    EXPECT_EQ(linear.a, 128);
}

TEST(HaloManager, StripSkipsOtherLayersAndDrawsAtMost3120Halos)
{
    // One entry more than the limit, so the first call shows the cut.
    std::vector<HaloEntry> entries(3121, EntryAt(-10.0f, 1.0f));
    entries[1].layerMask = 4;
    std::vector<HaloVertex> vertices(entries.size() * HaloManager::kVerticesPerHalo);
    EXPECT_EQ(BuildHaloVertices(entries.data(), int(entries.size()), Identity(), 0xFFFFFFFFu, false,
                                vertices.data()),
              3120);
    // The limit applies to the entries looked at, before the layer test. Of the first 3120 entries
    // one is on the masked layer, which leaves 3119, and the last entry does not move up to fill
    // the gap.
    EXPECT_EQ(BuildHaloVertices(entries.data(), int(entries.size()), Identity(), ~4u, false,
                                vertices.data()),
              3119);
}

TEST(HaloManager, EachHaloIsACentreFanJoinedByRepeatedCentres)
{
    HaloVertex v[HaloManager::kVerticesPerHalo];
    WriteHaloVertices(Vector3f(1.0f, 2.0f, -6.0f), 3.0f, ColorRGBA32(9, 9, 9, 9), v);
    // The centre is pulled towards the camera by 0.333 of the size, here from -6 to about -5.001,
    // while the ring stays at the halo's own depth.
    const Vector3f centre(1.0f, 2.0f, -6.0f + 0.333f * 3.0f);
    // The centre at both ends and at every even slot.
    for (int i : {0, 1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 20})
    {
        EXPECT_EQ(v[i].position, centre) << i;
        EXPECT_EQ(v[i].u, 0.5f);
        EXPECT_EQ(v[i].v, 0.5f);
    }
    // The ring follows the square's corners and edge middles, 3 units either side of 1, 2. Its
    // ninth point repeats the first to close the fan.
    const float ring[9][4] = {{-2, 2, 0, 0.5f}, {-2, -1, 0, 0},  {1, -1, 0.5f, 0},
                              {4, -1, 1, 0},     {4, 2, 1, 0.5f}, {4, 5, 1, 1},
                              {1, 5, 0.5f, 1},   {-2, 5, 0, 1},   {-2, 2, 0, 0.5f}};
    for (int i = 0; i < 9; ++i)
    {
        // Ring points take slots 2, 4 and so on up to 18, with a centre between neighbours.
        const HaloVertex& vertex = v[2 + 2 * i];
        EXPECT_EQ(vertex.position, Vector3f(ring[i][0], ring[i][1], -6.0f)) << i;
        EXPECT_EQ(vertex.u, ring[i][2]) << i;
        EXPECT_EQ(vertex.v, ring[i][3]) << i;
    }
}
