// The cached-transform base: the transform kept after the first lookup, a
// replacement transform taking every later access, and a destroyed collider
// looked up again.
#include "Scripts/Game/Screens/CachedTransformBehaviour.h"

#include "Scripts/OrvixEngine/Collider.h"
#include "Scripts/OrvixEngine/Object.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace KelvandorTests;
using Kelvandor::CachedTransformBehaviour;
using OrvixEngine::GameObject;
using OrvixEngine::Object;
using OrvixEngine::Vector3;

class CachedTransformTest : public GameScriptTest
{
};

TEST_F(CachedTransformTest, KeptTransformServesLaterReadsAndReplacementMovesTheOther)
{
    GameObject* own = Keep(Make("Racer"));
    GameObject* other = Keep(Make("Other"));
    own->get_transform()->set_localPosition(Vector3{1.0f, 0.0f, 0.0f});
    other->get_transform()->set_localPosition(Vector3{5.0f, 0.0f, 0.0f});
    auto* cached = own->AddComponent<CachedTransformBehaviour>();

    EXPECT_EQ(nullptr, cached->cachedTransform);
    EXPECT_EQ(1.0f, cached->get_localPosition().x);
    EXPECT_EQ(own->get_transform(), cached->cachedTransform);
    // The second read goes through the kept reference, not a new lookup.
    cached->cachedTransform = other->get_transform();
    EXPECT_EQ(5.0f, cached->get_localPosition().x);

    cached->set_cachedTransform(other->get_transform());
    cached->set_position(Vector3{0.0f, 7.0f, 0.0f});
    EXPECT_EQ(7.0f, other->get_transform()->get_position().y);
    EXPECT_EQ(0.0f, own->get_transform()->get_position().y);
    // Null counts as empty: the own transform is fetched again.
    cached->set_cachedTransform(nullptr);
    EXPECT_EQ(own->get_transform(), cached->get_cachedTransform());

    // The parent setter keeps the world position.
    own->get_transform()->set_position(Vector3{2.0f, 0.0f, 0.0f});
    cached->set_parent(other->get_transform());
    EXPECT_EQ(other->get_transform(), cached->get_parent());
    EXPECT_EQ(2.0f, cached->get_position().x);
}

TEST_F(CachedTransformTest, MissingAndDestroyedComponentsAreLookedUpAgain)
{
    GameObject* own = Keep(Make("Piece"));
    auto* cached = own->AddComponent<CachedTransformBehaviour>();
    EXPECT_EQ(nullptr, cached->get_cachedRigidbody());
    EXPECT_EQ(nullptr, cached->get_cachedCollider());

    auto* box = own->AddComponent<OrvixEngine::BoxCollider>();
    ASSERT_NE(nullptr, box);
    EXPECT_EQ(box, cached->get_cachedCollider());
    Object::DestroyImmediate(box);
    EXPECT_FALSE(Object::op_Implicit(cached->get_cachedCollider()));
}
} // namespace
