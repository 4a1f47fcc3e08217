// The physics raycasters over real cameras: the camera they cast through,
// the mask and length of the query, the order and fields of the entries they
// append, and how the event system orders 2D hits by their sprites. Bodies
// registered under the two RaycastAll binding names stand in for the physics
// and answer with the test's chosen hits, each on a real collider of its
// target.
#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"
#include "Runtime/Physics/Manager/PhysicsWorld.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Scripts/OrvixEngine.UI/Raycasters/Physics2DRaycaster.h"
#include "Scripts/OrvixEngine.UI/Raycasters/PhysicsRaycaster.h"
#include "Scripts/OrvixEngine/Collider.h"
#include "Scripts/OrvixEngine/Collider2D.h"
#include "Scripts/OrvixEngine/Physics2D.h"
#include "Scripts/OrvixEngine/Sprite.h"
#include "tests/Scripts/OrvixEngine.UI/UIEventTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace
{
using OrvixEngine::Camera;
using OrvixEngine::GameObject;
using OrvixEngine::QueryTriggerInteraction;
using OrvixEngine::RaycastHit;
using OrvixEngine::RaycastHit2D;
using OrvixEngine::Vector2;
using OrvixEngine::Vector3;
using OrvixEngine::UI::EventSystem;
using OrvixEngine::UI::Physics2DRaycaster;
using OrvixEngine::UI::PhysicsRaycaster;
using OrvixEngine::UI::PointerEventInfo;
using OrvixEngine::UI::RaycastEntry;
using UIEventTests::EntryList;

// A hit the physics stand-in may answer with, on its target's layer.
struct ChosenHit
{
    GameObject* target;
    float distance;
    std::int32_t layer;
};
std::vector<ChosenHit> g_Chosen;
// The colliders of the 2D hits, in g_Chosen order.
std::vector<OrvixEngine::Collider2D*> g_Colliders2D;
// Holds the arguments of the latest query and the number of queries since SetUp, so a test can
// also tell that no query was made.
struct Query
{
    int calls = 0;
    float length = 0.0f;
    std::int32_t mask = 0;
};
Query g_Query;

bool OnMask(const ChosenHit& hit, std::int32_t mask)
{
    // Layer n is bit n of the mask. Layer 4 tests the value 16, which the mask ~(1 << 4) lacks, so
    // such a hit is left out.
    return (mask & (1 << hit.layer)) != 0;
}

// Each hit on the box collider of its target.
ScriptArray<RaycastHit>* ChosenRaycastAll(Vector3* /*origin*/, Vector3* /*direction*/, float length,
                                          std::int32_t mask, QueryTriggerInteraction /*query*/)
{
    // The old count is read before the whole record is replaced. Recording comes ahead of the
    // filtering, so a query that finds nothing is counted too.
    g_Query = {g_Query.calls + 1, length, mask};
    std::vector<RaycastHit> hits;
    for (const ChosenHit& chosen : g_Chosen)
    {
        if (!OnMask(chosen, mask))
            continue;
        RaycastHit hit{};
        hit.m_Distance = chosen.distance;
        // The point's z repeats the distance, so a test can see from an entry's world position
        // which hit it came from.
        hit.m_Point = Vector3{0.0f, 0.0f, chosen.distance};
        hit.m_Normal = Vector3{0.0f, 0.0f, -1.0f};
        // The collider has to exist already, which is why Target adds a box collider to each
        // object it makes.
        hit.m_Collider = chosen.target->GetComponent<OrvixEngine::Collider>();
        hits.push_back(hit);
    }
    // A script array gets its length when it is created, and the mask decides how many hits
    // remain, so they are gathered in a vector first.
    auto* array = ScriptArrayNew<RaycastHit>(static_cast<std::int32_t>(hits.size()));
    for (std::size_t i = 0; i < hits.size(); ++i)
        array->At(static_cast<std::int32_t>(i)) = hits[i];
    return array;
}

// The mask is recorded but not applied: every collider in the list is returned, in list order.
ScriptArray<RaycastHit2D>* ChosenRaycastAll2D(Vector2* /*origin*/, Vector2* /*direction*/,
                                              float length, std::int32_t mask, float /*minDepth*/,
                                              float /*maxDepth*/)
{
    g_Query = {g_Query.calls + 1, length, mask};
    auto* array = ScriptArrayNew<RaycastHit2D>(static_cast<std::int32_t>(g_Colliders2D.size()));
    for (std::size_t i = 0; i < g_Colliders2D.size(); ++i)
    {
        RaycastHit2D& hit = array->At(static_cast<std::int32_t>(i));
        // The x coordinate is the hit's index, which lets a test match an entry to its collider.
        // No distance is filled in.
        hit.m_Point = Vector2{static_cast<float>(i), 1.0f};
        hit.m_Normal = Vector2{0.0f, 1.0f};
        hit.m_Collider = g_Colliders2D[i];
    }
    return array;
}

class Raycasters : public UIEventTests::UIEventWorldTest
{
protected:
    // The 3D targets' colliders live in the physics library's scene.
    static void SetUpTestSuite()
    {
        RegisterInternalCall("OrvixEngine.Physics::INTERNAL_CALL_RaycastAll",
                             (const void*)&ChosenRaycastAll);
        RegisterInternalCall("OrvixEngine.Physics2D::INTERNAL_CALL_RaycastAll",
                             (const void*)&ChosenRaycastAll2D);
        if (!IsPhysXLoaded())
            InitializePhysics();
    }
    static void TearDownTestSuite() { CleanupPhysics(); }
    void SetUp() override
    {
        // Without the physics library the box colliders cannot be built, so the test stops here.
        ASSERT_TRUE(IsPhysXLoaded());
        m_Physics = static_cast<PhysicsManager*>(Object::CreateByClassID(
            PhysicsManager::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        m_Physics->Reset();
        // The manager is registered before the base fixture sets up its world, so objects made
        // from then on find it in place.
        SetGlobalManager(kManagerPhysicsManager, m_Physics);
        UIEventWorldTest::SetUp();
        g_Chosen.clear();
        g_Colliders2D.clear();
        g_Query = {};
    }
    void TearDown() override
    {
        // The world goes first, while the physics managers its colliders rely on still exist. The
        // 3D manager is then unregistered before it is destroyed, so the global slot is not left
        // pointing at a dead object.
        UIEventWorldTest::TearDown();
        if (m_Physics2D)
            DestroyPhysics2DModule();
        SetGlobalManager(kManagerPhysicsManager, nullptr);
        DestroyObjectNow(m_Physics);
    }
    void StartPhysics2D()
    {
        CreatePhysics2DModule();
        // TearDown reads this flag, so the 2D module is destroyed only in tests that started it.
        m_Physics2D = true;
    }
    PointerEventInfo* Pointer(Vector2 position = {400.0f, 300.0f})
    {
        // The cast gives the forwarding template a typed pointer, where a bare nullptr would be
        // deduced as its own type.
        auto* pointer = ScriptNew<PointerEventInfo>(static_cast<EventSystem*>(nullptr));
        pointer->set_position(position);
        return pointer;
    }
    // A 3D target: a box collider on its own object.
    GameObject* Target(const char* name, std::int32_t layer = 0)
    {
        GameObject* target = Make(name);
        target->set_layer(layer);
        std::string error;
        // On failure the text in error is added to the test's message.
        EXPECT_NE(nullptr, AddComponentByName(*static_cast<Orvix::GameObject*>(target->m_CachedPtr),
                                              "BoxCollider", &error))
            << error;
        return target;
    }

    bool m_Physics2D = false;
    PhysicsManager* m_Physics = nullptr;
};

TEST_F(Raycasters, WithoutAnyCameraNothingIsCast)
{
    // With no camera the raycaster returns before the query. Its getters fall back to fixed
    // values: no camera, depth 0xFFFFFF, and a mask of -1, which has every layer bit set.
    auto* raycaster = Add<PhysicsRaycaster>(Make("raycaster"));
    auto* results = ScriptNew<EntryList>();
    raycaster->Raycast(Pointer(), results);
    EXPECT_EQ(0, results->get_Count());
    EXPECT_EQ(0, g_Query.calls);
    EXPECT_EQ(nullptr, raycaster->get_viewCamera());
    EXPECT_EQ(0xFFFFFF, raycaster->get_cameraDepth());
    EXPECT_EQ(-1, raycaster->get_EffectiveMask());
}

TEST_F(Raycasters, TheMainCameraServesARaycasterWithoutOneAndItsCullingMaskLimitsTheHits)
{
    // The depth of -1.5 is chosen to show the rounding: truncation gives -1, where rounding down
    // would give -2. The clip planes at 0.5 and 40 make the ray 39.5 long.
    Camera* main = MakeCamera("main", -1.5f, true);
    main->set_cullingMask(~(1 << 4));
    main->set_nearClipPlane(0.5f);
    main->set_farClipPlane(40.0f);
    auto* raycaster = Add<PhysicsRaycaster>(Make("raycaster"));
    EXPECT_EQ(-1, raycaster->get_hitMask().m_Mask) << "every layer by default";
    EXPECT_EQ(main, raycaster->get_viewCamera());
    EXPECT_EQ(-1, raycaster->get_cameraDepth()) << "truncated toward zero";

    // The hidden target is the nearer one, so it would come first if the camera's culling mask
    // were not part of the query.
    g_Chosen = {{Target("hidden", 4), 1.0f, 4}, {Target("shown", 0), 3.0f, 0}};
    auto* results = ScriptNew<EntryList>();
    raycaster->Raycast(Pointer(), results);
    EXPECT_EQ(~(1 << 4), g_Query.mask) << "the layer the camera does not draw is never asked for";
    EXPECT_FLOAT_EQ(39.5f, g_Query.length) << "near to far clip plane";
    ASSERT_EQ(1, results->get_Count());
    EXPECT_EQ(g_Chosen[1].target, results->get_Item(0).target);

    // The effective mask is the hit mask combined with the culling mask: bit 0 is set in both, so
    // 1 remains.
    raycaster->set_hitMask(OrvixEngine::LayerMask::FromInt32(1 << 0));
    EXPECT_EQ(1 << 0, raycaster->get_EffectiveMask());

    // A camera on the raycaster's own object wins over the main camera.
    GameObject* owner = raycaster->get_gameObject();
    Camera* own = Add<Camera>(owner);
    own->set_depth(2.7f);
    // The second raycaster is added once the camera is on the object, while the first has already
    // been asked for its camera above. Depth 2.7 truncates to 2.
    auto* second = Add<PhysicsRaycaster>(owner);
    EXPECT_EQ(own, second->get_viewCamera());
    EXPECT_EQ(2, second->get_cameraDepth());
}

TEST_F(Raycasters, ThreeDHitsAppendNearestFirstWithIndicesCountingOn)
{
    MakeCamera("main", 0.0f, true);
    auto* raycaster = Add<PhysicsRaycaster>(Make("raycaster"));
    // The hits are given as 5, 2, 9, so the expected order of 2, 5, 9 can only come from sorting.
    g_Chosen = {{Target("five"), 5.0f, 0}, {Target("two"), 2.0f, 0}, {Target("nine"), 9.0f, 0}};
    auto* results = ScriptNew<EntryList>();
    // This blank entry stands for an earlier raycaster's result. It must stay at position 0, and
    // the new entries take the indices 1 to 3 after it.
    results->Add(RaycastEntry{});
    PointerEventInfo* pointer = Pointer({12.0f, 34.0f});
    raycaster->Raycast(pointer, results);

    ASSERT_EQ(4, results->get_Count());
    const float distances[] = {2.0f, 5.0f, 9.0f};
    for (int i = 0; i < 3; ++i)
    {
        const RaycastEntry entry = results->get_Item(i + 1);
        EXPECT_EQ(distances[i], entry.distance) << i;
        EXPECT_EQ(static_cast<float>(i + 1), entry.index) << i;
        EXPECT_EQ(raycaster, entry.raycaster) << i;
        // The bitwise OR is 0 only when all three fields are 0.
        EXPECT_EQ(0, entry.depth | entry.sortingLayer | entry.sortingOrder) << i;
        EXPECT_EQ(distances[i], entry.worldPosition.z) << i;
        EXPECT_EQ(-1.0f, entry.worldNormal.z) << i;
        EXPECT_EQ(12.0f, entry.screenPosition.x) << i;
        EXPECT_EQ(34.0f, entry.screenPosition.y) << i;
    }
    EXPECT_EQ(g_Chosen[1].target, results->get_Item(1).target);
}

TEST_F(Raycasters, ASpriteDrawnInFrontSortsFirstWhateverTheDistance)
{
    StartPhysics2D();
    Camera* camera = MakeCamera("main", 0.0f, true);
    // With the camera at z = -10, the targets at z = 0, 5 and -5 lie 10, 15 and 5 away. The one
    // without a sprite is thus the nearest, and the one with order 3 the farthest.
    camera->get_transform()->set_position(Vector3{0.0f, 0.0f, -10.0f});
    auto* eventSystem = Add<EventSystem>(Make("events"));
    auto* raycaster = Add<Physics2DRaycaster>(Make("raycaster"));

    const struct
    {
        const char* name;
        float z;
        // An order of 0 marks the target that gets no sprite renderer.
        std::int32_t order;
    } sprites[] = {{"near, order 1", 0.0f, 1}, {"far, order 3", 5.0f, 3}, {"no sprite", -5.0f, 0}};
    for (const auto& sprite : sprites)
    {
        GameObject* target = Make(sprite.name);
        target->get_transform()->set_position(Vector3{0.0f, 0.0f, sprite.z});
        auto& native = *static_cast<Orvix::GameObject*>(target->m_CachedPtr);
        // Colliders are added in the order of the table, so entry i of the results belongs to
        // sprites[i].
        g_Colliders2D.push_back(WrapperOf<OrvixEngine::Collider2D>(
            AddComponentByName(native, "BoxCollider2D", nullptr)));
        if (sprite.order != 0)
            WrapperOf<OrvixEngine::SpriteRenderer>(
                AddComponentByName(native, "SpriteRenderer", nullptr))
                ->set_sortingOrder(sprite.order);
    }

    auto* results = ScriptNew<EntryList>();
    raycaster->Raycast(Pointer(), results);
    ASSERT_EQ(3, results->get_Count()) << "unsorted, in the physics' order";
    EXPECT_FLOAT_EQ(10.0f, results->get_Item(0).distance) << "camera to the hit's transform";
    EXPECT_FLOAT_EQ(15.0f, results->get_Item(1).distance);
    EXPECT_EQ(3, results->get_Item(1).sortingOrder);
    EXPECT_EQ(0, results->get_Item(2).sortingOrder) << "no sprite renderer";
    EXPECT_EQ(1.0f, results->get_Item(1).worldPosition.x);
    EXPECT_EQ(0.0f, results->get_Item(1).worldPosition.z);

    // The list still holds the three entries from the direct call. The count stays 3 and does not
    // grow to 6, so the event system empties the list before it collects.
    eventSystem->CollectRaycastEntries(Pointer(), results);
    ASSERT_EQ(3, results->get_Count());
    EXPECT_EQ(3, results->get_Item(0).sortingOrder) << "order 3 before the nearer order 1";
    EXPECT_EQ(1, results->get_Item(1).sortingOrder);
}

TEST_F(Raycasters, DefaultPrioritiesTieAndTheTextNamesTheKeys)
{
    auto* first = Add<PhysicsRaycaster>(Make("first"));
    auto* second = Add<Physics2DRaycaster>(Make("second"));
    // This is -2147483648, the number looked for in the text below.
    constexpr std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
    EXPECT_EQ(lowest, first->get_sortOrderPriority());
    EXPECT_EQ(lowest, second->get_renderOrderPriority());
    EXPECT_EQ(0, first->get_priority()) << "the deprecated priority";

    GameObject* target = Make("target");
    RaycastEntry a = Hit(target, 1.0f);
    // The comparison takes the priorities from each entry's raycaster. Both are at the lowest
    // value, so the distances 1 and 2 decide.
    a.raycaster = first;
    RaycastEntry b = Hit(target, 2.0f);
    b.raycaster = second;
    EXPECT_LT(EventSystem::CompareRaycastEntries(a, b), 0)
        << "tied on priorities, the nearer leads";
    // Swapping the arguments must flip the sign, as a sort needs a consistent order.
    EXPECT_GT(EventSystem::CompareRaycastEntries(b, a), 0);

    const std::string text = ScriptStringToUTF8(first->ToString());
    // The text has exactly three line breaks and starts with the target label, which is why that
    // search must return position 0.
    EXPECT_EQ(3, std::count(text.begin(), text.end(), '\n')) << text;
    EXPECT_NE(std::string::npos, text.find("-2147483648")) << text;
    EXPECT_EQ(0u, text.find(ScriptStringToUTF8(OrvixEngine::UI::RaycastTargetLabel()))) << text;
}
} // namespace
