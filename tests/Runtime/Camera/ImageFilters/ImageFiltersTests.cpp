// The image-filter lists: component order, removal, and which texture holds
// the image for the next stage.
#include "Runtime/Camera/ImageFilters/ImageFilters.h"

#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "tests/Runtime/Textures/RenderTexture/RenderTextureTestSupport.h"

#include <vector>

namespace
{
// The two callbacks are never run here. They only give the lists two different addresses to store
// and compare.
void FirstCallback(Orvix::Component*, RenderTexture*, RenderTexture*) {}
void SecondCallback(Orvix::Component*, RenderTexture*, RenderTexture*) {}

class ImageFilterLists : public RenderTextureTest
{
protected:
    void TearDown() override
    {
        // DestroyObjectNow frees one object only: each component goes too.
        DestroyObjectNow(m_GameObject);
        DestroyObjectNow(m_Transform);
        DestroyObjectNow(m_Camera);
        RenderTextureTest::TearDown();
    }

    // A GameObject whose Transform is component 0 and Camera component 1.
    void MakeGameObject()
    {
        m_GameObject = static_cast<Orvix::GameObject*>(Object::CreateByClassID(
            Orvix::GameObject::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        m_GameObject->Reset();
        m_Transform = static_cast<Orvix::Component*>(
            Object::CreateByClassID(Transform::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        m_Transform->Reset();
        // The order of the two AttachComponent calls decides the component indices, and the filter
        // lists sort by those. Swapping them would turn the expected order around.
        AttachComponent(*m_GameObject, *m_Transform);
        m_Camera = static_cast<Camera*>(
            Object::CreateByClassID(Camera::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        m_Camera->Reset();
        AttachComponent(*m_GameObject, *m_Camera);
    }

    Orvix::GameObject* m_GameObject = nullptr;
    Orvix::Component* m_Transform = nullptr;
    Camera* m_Camera = nullptr;
};
} // namespace

TEST_F(ImageFilterLists, FiltersFollowComponentOrderAndEqualPositionsKeepAddingOrder)
{
    MakeGameObject();
    ImageFilters filters;
    // Added out of order: camera (1), transform (0), none (-1), camera, transform.
    const ImageFilter added[] = {
        {m_Camera, &FirstCallback, 0, 0},    {m_Transform, &FirstCallback, 0, 0},
        {nullptr, &FirstCallback, 0, 0},     {m_Camera, &SecondCallback, 0, 0},
        {m_Transform, &SecondCallback, 0, 0}, {m_Camera, &FirstCallback, 0, 1},
    };
    // The final list grows as: camera/First; then transform/First before it; the one without a
    // component at the front; camera/Second at the end; transform/Second after transform/First.
    // The sixth entry has its last field set to 1 and lands in the opaque list.
    for (const ImageFilter& filter : added)
        ImageFilters::Add(filters, filter);

    struct Expected
    {
        Orvix::Component* component;
        ImageFilterCallback callback;
    };
    const Expected expected[] = {{nullptr, &FirstCallback},       {m_Transform, &FirstCallback},
                                 {m_Transform, &SecondCallback}, {m_Camera, &FirstCallback},
                                 {m_Camera, &SecondCallback}};
    // Has to stop the test on a mismatch, since the loop below indexes the list by the expected
    // size.
    ASSERT_EQ(filters.finalFilters.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i)
    {
        EXPECT_EQ(filters.finalFilters[i].component, expected[i].component) << i;
        EXPECT_EQ(filters.finalFilters[i].callback, expected[i].callback) << i;
    }
    ASSERT_EQ(filters.opaqueFilters.size(), 1u);

    // Removal matches component and callback, in both lists.
    ImageFilters::Remove(filters, ImageFilter{m_Camera, &FirstCallback, 0, 0});
    // The filter passed to Remove has 0 as its last field, yet the opaque entry stored with 1 is
    // gone too, so that field plays no part in matching. One call takes an entry from each list,
    // leaving four of the five final ones.
    EXPECT_TRUE(filters.opaqueFilters.empty());
    ASSERT_EQ(filters.finalFilters.size(), 4u);
    EXPECT_EQ(filters.finalFilters[3].callback, &SecondCallback);
    EXPECT_EQ(filters.finalFilters[3].component, m_Camera);
}

TEST(ImageFilterSource, TheNextStageReadsTheTextureHoldingTheImage)
{
    // Arbitrary addresses are enough, because GetSourceTexture just chooses between the two
    // pointers. They must never be dereferenced, so this test stays away from Prepare and Run.
    auto* first = reinterpret_cast<RenderTexture*>(0x10);
    auto* second = reinterpret_cast<RenderTexture*>(0x20);
    struct Row
    {
        bool opaque, final, opaqueInOpaqueStage, firstFlag;
        RenderTexture* expected;
    };
    // Without opaque filters the image is still in the first texture. With opaque filters alone,
    // the row with o on expects the second. The last two rows differ in f only, so with both lists
    // filled and o off it is f that decides.
    const Row rows[] = {
        {false, true, true, true, first},   // no opaque filter
        {true, false, false, false, first}, // opaque filters only, o off
        {true, false, true, true, second},  // o on
        {true, true, false, false, second}, // both lists, f off
        {true, true, false, true, first},   // both lists, f on
    };
    for (const Row& row : rows)
    {
        // Built anew for each row, so that filters added for one row don't leak into the next.
        ImageFilters filters;
        filters.firstTexture = first;
        filters.secondTexture = second;
        if (row.opaque)
            filters.opaqueFilters.push_back(ImageFilter{nullptr, &FirstCallback, 0, 1});
        if (row.final)
            filters.finalFilters.push_back(ImageFilter{nullptr, &FirstCallback, 0, 0});
        EXPECT_EQ(ImageFilters::GetSourceTexture(filters, row.opaqueInOpaqueStage, row.firstFlag), row.expected)
            << row.opaque << row.final << row.opaqueInOpaqueStage << row.firstFlag;
    }
}
