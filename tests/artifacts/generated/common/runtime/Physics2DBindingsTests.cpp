// The 2D physics bodies of the scripting API reached by their registered
// names: empty results, attached bodies, the null receiver and an untouched
// hit record; and the scripting API's 2D members over them.
#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Internal/ContactFilter2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Scripts/OrvixEngine/Collider2D.h"
#include "Scripts/OrvixEngine/Object.h"
#include "Scripts/OrvixEngine/Physics2D.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace
{
using OrvixEngine::RaycastHit2D;

// Passed negated as the lower depth bound and unchanged as the upper one, so the calls made
// directly to the bodies accept a collider at any depth.
constexpr float kBindingInfinity = std::numeric_limits<float>::infinity();

using RaycastAllBody = ScriptingArrayPtr (*)(const Vector2f*, const Vector2f*, float, int, float, float);
using InternalRaycastBody = int (*)(const Vector2f*, const Vector2f*, float, int, float, float, RaycastHit2D*);
using GetAttachedRigidbodyBody = ScriptingObjectPtr (*)(ScriptingObjectPtr);
using SetIsTriggerBody = void (*)(ScriptingObjectPtr, ScriptingBool);

// F must match the registered body's signature exactly, because the cast checks nothing. An
// unregistered name gives a null pointer here, and calling it would crash the test. The const_cast
// is needed since reinterpret_cast cannot drop the const of the resolver's result.
template <class F> F Body2D(const char* name)
{
    return reinterpret_cast<F>(const_cast<void*>(ResolveInternalCall(name)));
}

// Gives each test a 2D world of its own. SetUp builds the module and then the contact filter.
// Tests add objects through MakeCollider or push their own into m_GameObjects, and TearDown
// destroys those first and then takes the rest down in reverse order.
class Physics2DBindings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A function-local static, so registration runs once in the process, for the first test
        // that gets here, and later tests reuse it.
        static const int s_Registered = RegisterScriptBindings();
        (void)s_Registered;
        CreatePhysics2DModule();
        ContactFilter2D::Create();
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_NE(GetPhysics2DWorld(), nullptr);
    }
    void TearDown() override
    {
        // With their components, which a bare delete of the GameObject leaves.
        for (Orvix::GameObject* gameObject : m_GameObjects)
            DestroyObjectChecked(gameObject);
        // Comes after the loop so that colliders and bodies are destroyed while the world they
        // belong to still exists.
        ContactFilter2D::Destroy();
        DestroyPhysics2DModule();
    }

    // Returns a reference owned by the new GameObject, which TearDown destroys, so callers must
    // not delete it. The body, when asked for, is added first, so the collider joins an object
    // that already has one. The position is never set: the ray distances in the tests rely on a
    // unit box centred at the origin.
    BoxCollider2D& MakeCollider(const char* name, bool withBody)
    {
        Orvix::GameObject* gameObject = CreateGameObjectWithComponents(name, {"Transform"});
        m_GameObjects.push_back(gameObject);
        if (withBody)
            AddComponentByName(*gameObject, "Rigidbody2D", nullptr);
        AddComponentByName(*gameObject, "BoxCollider2D", nullptr);
        return *static_cast<BoxCollider2D*>(gameObject->QueryComponentDerivedFrom(BoxCollider2D::kClassID));
    }

    // A GameObject in this list must not be destroyed by a test, or TearDown would destroy it a
    // second time. Destroying just one of its components is fine, and several tests do that.
    std::vector<Orvix::GameObject*> m_GameObjects;
};
} // namespace

TEST_F(Physics2DBindings, TheEightBodiesAreRegisteredByName)
{
    // These names carry no parameter list. EXPECT lets the loop go on after a missing one, so a
    // single run reports all that are absent.
    for (const char* name : {"OrvixEngine.Physics2D::INTERNAL_CALL_Internal_Raycast",
                             "OrvixEngine.Physics2D::INTERNAL_CALL_RaycastAll",
                             "OrvixEngine.Physics2D::INTERNAL_CALL_OverlapPoint",
                             "OrvixEngine.Physics2D::INTERNAL_CALL_OverlapPointAll",
                             "OrvixEngine.Collider2D::set_isTrigger", "OrvixEngine.Collider2D::INTERNAL_set_offset",
                             "OrvixEngine.Collider2D::get_attachedRigidbody",
                             "OrvixEngine.BoxCollider2D::INTERNAL_set_size"})
        EXPECT_NE(ResolveInternalCall(name), nullptr) << name;
}

TEST_F(Physics2DBindings, RaysOverAnEmptyWorldGiveAnEmptyArrayAndLeaveTheHitAlone)
{
    const Vector2f origin(0.0f, 0.0f);
    const Vector2f right(1.0f, 0.0f);
    // The mask of -1 has every layer bit set. A cast that finds nothing still returns an array
    // object, of length 0, so callers need no null check to loop over it.
    auto* hits = reinterpret_cast<ScriptArray<RaycastHit2D>*>(Body2D<RaycastAllBody>(
        "OrvixEngine.Physics2D::INTERNAL_CALL_RaycastAll")(&origin, &right, 10.0f, -1, -kBindingInfinity,
                                                           kBindingInfinity));
    ASSERT_NE(hits, nullptr);
    EXPECT_EQ(hits->Length(), 0);

    // The sevens are markers. A miss returns 0 and writes nothing to the record, so a caller has
    // to test the return value and not the record's contents.
    RaycastHit2D hit = {{7.0f, 7.0f}, {7.0f, 7.0f}, {7.0f, 7.0f}, 7.0f, 7.0f, nullptr};
    const auto cast = Body2D<InternalRaycastBody>("OrvixEngine.Physics2D::INTERNAL_CALL_Internal_Raycast");
    EXPECT_EQ(cast(&origin, &right, 10.0f, -1, -kBindingInfinity, kBindingInfinity, &hit), 0);
    EXPECT_EQ(hit.m_Distance, 7.0f);
    EXPECT_EQ(hit.m_Point.x, 7.0f);

    // With a box on the ray: the hit and its collider's wrapper.
    BoxCollider2D& box = MakeCollider("box", false);
    const Vector2f start(-5.0f, 0.0f);
    ASSERT_NE(GetOrCreateManagedWrapper(&box), nullptr);
    // The ray starts at x = -5 and the box's near face is at x = -0.5, hence the distance of 4.5.
    EXPECT_EQ(cast(&start, &right, 10.0f, -1, -kBindingInfinity, kBindingInfinity, &hit), 1);
    EXPECT_NEAR(hit.m_Distance, 4.5f, 1e-4f);
    // The collider field holds the managed wrapper, not the native collider. Comparing pointers
    // works because asking again for the same object's wrapper returns the same one.
    EXPECT_EQ(static_cast<ScriptingObjectPtr>(hit.m_Collider), GetOrCreateManagedWrapper(&box));
}

TEST_F(Physics2DBindings, AttachedRigidbodyNeedsABodyAndFixtures)
{
    const auto attached = Body2D<GetAttachedRigidbodyBody>("OrvixEngine.Collider2D::get_attachedRigidbody");
    BoxCollider2D& alone = MakeCollider("alone", false);
    EXPECT_EQ(attached(GetOrCreateManagedWrapper(&alone)), nullptr);

    BoxCollider2D& carried = MakeCollider("carried", true);
    Rigidbody2D* body =
        static_cast<Rigidbody2D*>(carried.GetGameObjectPtr()->QueryComponentDerivedFrom(Rigidbody2D::kClassID));
    ASSERT_NE(GetOrCreateManagedWrapper(body), nullptr);
    EXPECT_EQ(attached(GetOrCreateManagedWrapper(&carried)), GetOrCreateManagedWrapper(body));
    // The Rigidbody2D is still on the GameObject, yet the getter now answers null: having a body
    // component is not enough while the collider is disabled.
    carried.SetEnabled(false);
    EXPECT_EQ(attached(GetOrCreateManagedWrapper(&carried)), nullptr);
}

TEST_F(Physics2DBindings, ADestroyedColliderRaisesAnEmptyNullReference)
{
    BoxCollider2D& box = MakeCollider("doomed", false);
    ScriptingObjectPtr wrapper = GetOrCreateManagedWrapper(&box);
    ASSERT_NE(wrapper, nullptr);
    // Destroys the native collider alone. The wrapper outlives it, and the GameObject stays in
    // m_GameObjects for TearDown.
    DestroyObjectNow(&box);
    try
    {
        Body2D<SetIsTriggerBody>("OrvixEngine.Collider2D::set_isTrigger")(wrapper, 1);
        // FAIL records the failure and returns from the test; it does not throw by default, so the
        // catch below is reached just for what the body raises.
        FAIL() << "no exception";
    }
    catch (const ZolvacExceptionWrapper& exception)
    {
        auto* nullReference = ScriptCatch<System::NullReferenceException>(exception);
        ASSERT_NE(nullReference, nullptr);
        EXPECT_EQ(ScriptingStringToUTF8(nullReference->get_Message()), "");
    }
}

// The scripting API's 2D members over these bodies.
TEST_F(Physics2DBindings, ScriptRaycastsSpanEveryDepthAndHitsFindTheirTransform)
{
    using OrvixEngine::Physics2D;
    const OrvixEngine::Vector2 right{1.0f, 0.0f};
    // The world is still empty. The script form returns a hit by value, so a miss shows as a
    // zeroed record whose getters all give null.
    const RaycastHit2D none = Physics2D::Raycast({-5.0f, 0.0f}, right, 10.0f, -1);
    EXPECT_EQ(none.m_Distance, 0.0f);
    EXPECT_EQ(none.m_Point.x, 0.0f);
    // Each getter is called on a temporary copy because none is const.
    EXPECT_EQ(RaycastHit2D(none).get_collider(), nullptr);
    EXPECT_EQ(RaycastHit2D(none).get_rigidbody(), nullptr);
    EXPECT_EQ(RaycastHit2D(none).get_transform(), nullptr);

    // A loose box far out in depth: the short form still sees it.
    Orvix::GameObject* deep = CreateGameObjectWithComponents("loose", {"Transform"});
    m_GameObjects.push_back(deep);
    // Height 5 keeps this box, which spans y 4.5 to 5.5, off the ray along y = 0 that is cast
    // further down.
    deep->QueryComponent<Transform>()->SetPosition(Vector3f(0.0f, 5.0f, 1000.0f));
    AddComponentByName(*deep, "BoxCollider2D", nullptr);
    BoxCollider2D& loose = *static_cast<BoxCollider2D*>(deep->QueryComponentDerivedFrom(BoxCollider2D::kClassID));
    // From x = -5 to the face at x = -0.5 is 4.5 of the 10 units asked for, so the fraction is
    // 0.45.
    RaycastHit2D hit = Physics2D::Raycast({-5.0f, 5.0f}, right, 10.0f, -1);
    ASSERT_EQ(static_cast<ScriptingObjectPtr>(hit.get_collider()), GetOrCreateManagedWrapper(&loose));
    EXPECT_NEAR(hit.get_point().x, -0.5f, 1e-4f);
    EXPECT_NEAR(hit.get_fraction(), 0.45f, 1e-4f);
    EXPECT_EQ(hit.get_rigidbody(), nullptr);
    EXPECT_EQ(static_cast<ScriptingObjectPtr>(hit.get_transform()),
              GetOrCreateManagedWrapper(loose.GetTransformPtr()))
        << "no body: the collider's own transform";
    // The same ray limited to depths 0 to 1 leaves out the box at depth 1000.
    EXPECT_EQ(Physics2D::Raycast({-5.0f, 5.0f}, right, 10.0f, -1, 0.0f, 1.0f).get_collider(), nullptr);
    EXPECT_EQ(static_cast<ScriptingObjectPtr>(Physics2D::OverlapPoint({0.0f, 5.0f}, -1)),
              GetOrCreateManagedWrapper(&loose));

    // A box on a body: the body, and the body's transform.
    BoxCollider2D& carried = MakeCollider("carried", true);
    hit = Physics2D::Raycast({-5.0f, 0.0f}, right, 10.0f, -1);
    Rigidbody2D* body =
        static_cast<Rigidbody2D*>(carried.GetGameObjectPtr()->QueryComponentDerivedFrom(Rigidbody2D::kClassID));
    ASSERT_EQ(static_cast<ScriptingObjectPtr>(hit.get_collider()), GetOrCreateManagedWrapper(&carried));
    EXPECT_EQ(static_cast<ScriptingObjectPtr>(hit.get_rigidbody()), GetOrCreateManagedWrapper(body));
    EXPECT_EQ(static_cast<ScriptingObjectPtr>(hit.get_transform()),
              GetOrCreateManagedWrapper(body->GetTransformPtr()));
    // Going up from y = -5 for 20 units, the ray reaches y = 15 and crosses both the box at y = 0
    // and the one at y = 5.
    ScriptArray<RaycastHit2D>* all = Physics2D::RaycastAll({0.0f, -5.0f}, {0.0f, 1.0f}, 20.0f, -1);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->Length(), 2);

    // Destroyed since the query: neither getter raises.
    DestroyObjectNow(&carried);
    // The hit was filled before the collider was destroyed and still refers to its wrapper, so the
    // getters have to notice the dead object themselves.
    EXPECT_EQ(hit.get_rigidbody(), nullptr);
    EXPECT_EQ(hit.get_transform(), nullptr);
}
