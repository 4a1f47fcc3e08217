// The 2D physics bodies of the scripting API reached by their registered
// names: empty results, attached bodies, the null receiver and an untouched
// hit record, over a stand-in for the script RaycastHit2D.
#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Internal/ContactFilter2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Scripts/OrvixEngine/Object.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace Physics2DBindingTests
{
struct Float2
{
    float x;
    float y;
};
struct Hit2DCollider : OrvixEngine::Object
{
};
} // namespace Physics2DBindingTests

namespace OrvixEngine
{
struct RaycastHit2D
{
    Physics2DBindingTests::Float2 m_Centroid;
    Physics2DBindingTests::Float2 m_Point;
    Physics2DBindingTests::Float2 m_Normal;
    float m_Distance;
    float m_Fraction;
    Physics2DBindingTests::Hit2DCollider* m_Collider;
};
} // namespace OrvixEngine

namespace
{
using OrvixEngine::RaycastHit2D;
using Physics2DBindingTests::Float2;

const ScriptClassRegistration<Float2> s_Float2("MonoTests.dll", "Physics2DBindingTests", "Float2",
                                               [](ScriptClassBuilder<Float2>& builder)
                                               {
                                                   builder.Field("x", &Float2::x);
                                                   builder.Field("y", &Float2::y);
                                               });
const ScriptClassRegistration<Physics2DBindingTests::Hit2DCollider>
    s_Hit2DCollider("MonoTests.dll", "Physics2DBindingTests", "Hit2DCollider",
                    [](ScriptClassBuilder<Physics2DBindingTests::Hit2DCollider>& builder)
                    { builder.Parent<OrvixEngine::Object>(); });
const ScriptClassRegistration<RaycastHit2D> s_RaycastHit2D(
    "OrvixEngine.dll", "OrvixEngine", "RaycastHit2D",
    [](ScriptClassBuilder<RaycastHit2D>& builder)
    {
        builder.Field("m_Centroid", &RaycastHit2D::m_Centroid);
        builder.Field("m_Point", &RaycastHit2D::m_Point);
        builder.Field("m_Normal", &RaycastHit2D::m_Normal);
        builder.Field("m_Distance", &RaycastHit2D::m_Distance);
        builder.Field("m_Fraction", &RaycastHit2D::m_Fraction);
        builder.Field("m_Collider", &RaycastHit2D::m_Collider);
    });

constexpr float kBindingInfinity = std::numeric_limits<float>::infinity();

using RaycastAllBody = ScriptingArrayPtr (*)(const Vector2f*, const Vector2f*, float, int, float, float);
using InternalRaycastBody = int (*)(const Vector2f*, const Vector2f*, float, int, float, float, RaycastHit2D*);
using GetAttachedRigidbodyBody = ScriptingObjectPtr (*)(ScriptingObjectPtr);
using SetIsTriggerBody = void (*)(ScriptingObjectPtr, ScriptingBool);

template <class F> F Body2D(const char* name)
{
    return reinterpret_cast<F>(ResolveInternalCall(name));
}

class Physics2DBindings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static const int s_Registered = RegisterScriptBindings();
        (void)s_Registered;
        CreatePhysics2DModule();
        ContactFilter2D::Create();
        ASSERT_NE(GetPhysics2DWorld(), nullptr);
    }
    void TearDown() override
    {
        for (Orvix::GameObject* gameObject : m_GameObjects)
            DestroyObjectNow(gameObject);
        ContactFilter2D::Destroy();
        DestroyPhysics2DModule();
    }

    BoxCollider2D& MakeCollider(const char* name, bool withBody)
    {
        Orvix::GameObject* gameObject = CreateGameObjectWithComponents(name, {"Transform"});
        m_GameObjects.push_back(gameObject);
        if (withBody)
            AddComponentByName(*gameObject, "Rigidbody2D", nullptr);
        AddComponentByName(*gameObject, "BoxCollider2D", nullptr);
        return *static_cast<BoxCollider2D*>(gameObject->QueryComponentDerivedFrom(BoxCollider2D::kClassID));
    }

    std::vector<Orvix::GameObject*> m_GameObjects;
};
} // namespace

TEST_F(Physics2DBindings, TheEightBodiesAreRegisteredByName)
{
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
    auto* hits = reinterpret_cast<ScriptArray<RaycastHit2D>*>(Body2D<RaycastAllBody>(
        "OrvixEngine.Physics2D::INTERNAL_CALL_RaycastAll")(&origin, &right, 10.0f, -1, -kBindingInfinity,
                                                           kBindingInfinity));
    ASSERT_NE(hits, nullptr);
    EXPECT_EQ(hits->Length(), 0);

    RaycastHit2D hit = {{7.0f, 7.0f}, {7.0f, 7.0f}, {7.0f, 7.0f}, 7.0f, 7.0f, nullptr};
    const auto cast = Body2D<InternalRaycastBody>("OrvixEngine.Physics2D::INTERNAL_CALL_Internal_Raycast");
    EXPECT_EQ(cast(&origin, &right, 10.0f, -1, -kBindingInfinity, kBindingInfinity, &hit), 0);
    EXPECT_EQ(hit.m_Distance, 7.0f);
    EXPECT_EQ(hit.m_Point.x, 7.0f);

    // With a box on the ray: the hit and its collider's wrapper.
    BoxCollider2D& box = MakeCollider("box", false);
    const Vector2f start(-5.0f, 0.0f);
    ASSERT_NE(GetOrCreateManagedWrapper(&box), nullptr);
    EXPECT_EQ(cast(&start, &right, 10.0f, -1, -kBindingInfinity, kBindingInfinity, &hit), 1);
    EXPECT_NEAR(hit.m_Distance, 4.5f, 1e-4f);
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
    carried.SetEnabled(false);
    EXPECT_EQ(attached(GetOrCreateManagedWrapper(&carried)), nullptr);
}

TEST_F(Physics2DBindings, ADestroyedColliderRaisesAnEmptyNullReference)
{
    BoxCollider2D& box = MakeCollider("doomed", false);
    ScriptingObjectPtr wrapper = GetOrCreateManagedWrapper(&box);
    ASSERT_NE(wrapper, nullptr);
    DestroyObjectNow(&box);
    try
    {
        Body2D<SetIsTriggerBody>("OrvixEngine.Collider2D::set_isTrigger")(wrapper, 1);
        FAIL() << "no exception";
    }
    catch (const ZolvacExceptionWrapper& exception)
    {
        auto* nullReference = ScriptCatch<System::NullReferenceException>(exception);
        ASSERT_NE(nullReference, nullptr);
        EXPECT_EQ(ScriptingStringToUTF8(nullReference->get_Message()), "");
    }
}
