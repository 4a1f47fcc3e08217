/*
 * Exercises a renderer record on its own, then a list that owns such records. Both tests feed in a
 * translation matrix and local bounds and read back the world bounds. Destructor counts show when
 * the list frees what it was given.
 */
#include "Runtime/Camera/RendererScene/IntermediateRenderer.h"

#include <gtest/gtest.h>

namespace
{
// Counts destructions so a test can see the list free its records.
class CountedRecord : public IntermediateRenderer
{
public:
    explicit CountedRecord(int* destroyed) : IntermediateRenderer(kRendererCanvasBatchIntermediate), m_Destroyed(destroyed) {}
    ~CountedRecord() override { ++*m_Destroyed; }
    void Render(int, const ChannelAssigns&) override {}
    void OnAssetDeleted() override {}

private:
    // Not owned; the counter must outlive the record, since the destructor writes through it.
    int* m_Destroyed;
};

Matrix4x4f Translation(float x)
{
    Matrix4x4f m;
    m.SetIdentity();
    m.Get(0, 3) = x;
    return m;
}

TEST(IntermediateRenderer, InitializeFixesBoundsLayerAndVisibility)
{
    struct Case
    {
        int layer;
        int stored;
    };
    // Layers outside 0 to 31 fall back to 0 and don't wrap: 40 gives 0, not 8.
    const Case cases[] = {{0, 0}, {31, 31}, {32, 0}, {40, 0}, {-1, 0}};
    for (const Case& c : cases)
    {
        int destroyed = 0;
        CountedRecord record(&destroyed);
        record.Initialize(Translation(5.0f), AABB(Vector3f(1, 0, 0), Vector3f(1, 2, 3)), 77, c.layer, 0, true);
        EXPECT_EQ(record.GetLayer(), c.stored) << c.layer;
        EXPECT_EQ(record.GetLayerMask(), 1u << c.stored);
        EXPECT_TRUE(record.IsVisibleInScene());
        EXPECT_EQ(record.GetMaterialCount(), 1);
        EXPECT_EQ(record.GetMaterialID(0), 77);
        AABB world;
        record.GetWorldAABB(world);
        // The local centre 1 shifted by 5 gives 6; a pure translation leaves the extents alone.
        EXPECT_EQ(world, AABB(Vector3f(6, 0, 0), Vector3f(1, 2, 3)));
    }
}

TEST(IntermediateRendererList, ClearDestroysRecordsFromTheIndexOn)
{
    int destroyed = 0;
    IntermediateRendererList list;
    for (int i = 0; i < 4; ++i)
    {
        // Add hands over ownership, so the test never deletes these.
        auto* record = new CountedRecord(&destroyed);
        record->Initialize(Translation(static_cast<float>(i)), AABB(), 0, i, 1, false);
        list.Add(record);
    }
    ASSERT_EQ(list.GetCount(), 4);
    EXPECT_EQ(list.GetNodes()[2].renderer, list.GetRecord(2));
    EXPECT_EQ(list.GetNodes()[2].layer, 2);
    EXPECT_EQ(list.GetNodes()[2].occlusionIndex, -1);
    EXPECT_EQ(list.GetBounds()[3].m_Center.x, 3.0f);

    // Frees index 3 only; Clear(0) then frees the other three, bringing the total to 4.
    list.Clear(3);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(list.GetCount(), 3);
    list.Clear(0);
    EXPECT_EQ(destroyed, 4);
    EXPECT_EQ(list.GetCount(), 0);
}
} // namespace
