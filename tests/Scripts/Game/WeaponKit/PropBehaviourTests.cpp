// The turret scene's prop behaviours on the manual clock: the spin, the
// circle and its period, the debris wrap with its seeded rotation and size,
// the shader pulse's clamped sine, the swing's retarget chain, the delayed
// slide of each hand-out (a second hand-out restarts the wait), and the
// trail width scale.
#include "Scripts/Game/WeaponKit/Props/DelayedSlide.h"
#include "Scripts/Game/WeaponKit/Props/PropMotions.h"
#include "Scripts/Game/WeaponKit/Props/ShaderPulse.h"
#include "Scripts/Game/WeaponKit/Props/TrailWidthScale.h"

#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/Services/CommandLine/SmallUtilities.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/Random.h"
#include "Scripts/OrvixEngine/Renderer.h"
#include "Scripts/OrvixEngine/Shader.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Scripts/Game/WeaponKit/WeaponKitTestSupport.h"
#include "tests/Support/ColoredShaderText.h"
#include "tests/Support/MemoryBufferGfxDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

namespace
{
using namespace KelvandorTests;
using namespace Kelvandor::WeaponKit;
using OrvixEngine::GameObject;
using OrvixEngine::Quaternion;
using OrvixEngine::Transform;
using OrvixEngine::Vector3;

// A unit quaternion and its negation stand for the same rotation, so the absolute dot product is
// compared with 1. The dot is the cosine of half the angle between the two, so the default
// tolerance of 1e-5 lets through a difference of about half a degree.
void ExpectSameRotation(Quaternion expected, Quaternion actual, float tolerance = 1e-5f)
{
    EXPECT_NEAR(1.0f, std::fabs(Quaternion::Dot(expected, actual)), tolerance);
}

// The fixture shared by the behaviours that need no rendering. Each alias below gives one of them
// a suite name of its own while set-up stays in one place.
class PropTest : public WeaponKitTest
{
protected:
    // A moving prop, woken with its settings.
    template <class T, class Set> T* Prop(Vector3 at, Set set)
    {
        // Made inactive, so the component does not wake when it is added. Position and settings
        // are both in place by the time SetActive runs, which matters for a behaviour that takes
        // its start position as the centre of its motion.
        GameObject* object = Keep(Make("Prop", nullptr, false));
        object->get_transform()->set_position(at);
        T* component = object->AddComponent<T>();
        set(component);
        object->SetActive(true);
        return component;
    }
};

using SpinAboutUpTest = PropTest;
using CircleMoverTest = PropTest;
using DebrisFlybyTest = PropTest;
using RandomSwingTest = PropTest;
using DelayedSlideTest = PropTest;

TEST_F(SpinAboutUpTest, TurnsAboutItsOwnUpAxisBySpinSpeedPerSecond)
{
    // 90 degrees a second over one second is a quarter turn, made in eight frames of 11.25
    // degrees.
    auto* spin = Prop<SpinAboutUp>(Vector3{}, [](SpinAboutUp* s) { s->spinSpeed = 90.0f; });
    const Quaternion tilted = Quaternion::Euler(30.0f, 0.0f, 0.0f);
    // The tilt is given after the prop has woken, so the spin has to build on the rotation the
    // transform has now.
    spin->get_transform()->set_rotation(tilted);
    RunSeconds(1.0, 0.125);
    // The quarter turn is the right-hand factor, which applies it in the tilted object's own
    // frame. A spin about the world's up axis would be the product in the other order and would
    // not match with a 30 degree tilt.
    ExpectSameRotation(Quaternion::Multiply(tilted, Quaternion::Euler(0.0f, 90.0f, 0.0f)),
                       spin->get_transform()->get_rotation());
}

TEST_F(CircleMoverTest, CirclesItsStartPositionOncePerTwoSecondsAtAngularSpeedPi)
{
    const Vector3 centre{1.0f, 0.5f, -2.0f};
    auto* mover = Prop<CircleMover>(centre,
                                    [](CircleMover* c)
                                    {
                                        c->circleRadius = 2.0f;
                                        c->angularSpeed = 3.14159265f;
                                    });
    // One frame first, so the mover has started and stands on its circle before the reference
    // position is read.
    RunTestFrame(0.02);
    const Vector3 first = mover->get_transform()->get_position();
    // A full circle at pi radians a second takes 2 * pi / pi = 2 s, which is 100 frames of 0.02 s.
    for (int frame = 0; frame < 100; ++frame)
    {
        // The clock still shows the time of the frame just run, so the position can be checked as
        // a direct function of t instead of a sum of steps.
        const float t = OrvixEngine::Time::get_time();
        const Vector3 at = mover->get_transform()->get_position();
        // t = 0 gives centre + (0, 0, r).
        EXPECT_NEAR(centre.x + std::sin(t * 3.14159265f) * 2.0f, at.x, 2e-3f);
        // Compared exactly: the circle lies in the x-z plane and the height is left as it was.
        EXPECT_EQ(centre.y, at.y);
        EXPECT_NEAR(centre.z + std::cos(t * 3.14159265f) * 2.0f, at.z, 2e-3f);
        RunTestFrame(0.02);
    }
    const Vector3 again = mover->get_transform()->get_position();
    EXPECT_NEAR(first.x, again.x, 5e-3f) << "two seconds later: the same place";
    EXPECT_NEAR(first.z, again.z, 5e-3f);
}

TEST_F(DebrisFlybyTest, WrapsToTheFarEndWithANewRotationAndAWholeSizeInTheSameFrame)
{
    // 20 units in a 0.02 s frame is 1000 units a second along -z. The start is chosen so that a
    // single frame carries the rock past the wrap.
    auto* rock = Prop<DebrisFlyby>(Vector3{3.0f, 4.0f, -2149.0f}, [](DebrisFlyby*) {});
    // Seeded after the rock has woken, so anything drawn while waking cannot shift the draws of
    // the frame under test.
    SeedRandomState(GetGlobalRandomState(), 21);
    RunTestFrame(0.02); // 20 units: −2169, past the wrap
    // The same seed again replays the frame's draws. Both values come from one stream, so the
    // order counts: the rotation first, then the size. Swapping them here or in the behaviour
    // would give other values.
    SeedRandomState(GetGlobalRandomState(), 21);
    const Quaternion rotation = OrvixEngine::Random::get_rotation();
    // The upper bound is exclusive, so the largest size is 799, as checked below.
    const float size = static_cast<float>(OrvixEngine::Random::RandomRangeInt(200, 800));
    Transform* transform = rock->get_transform();
    const Vector3 at = transform->get_position();
    EXPECT_EQ(3.0f, at.x);
    EXPECT_EQ(4.0f, at.y);
    // The far end is exactly 2150. The 20 units flown in this frame are not taken off it; the next
    // frame's flight is the first to count.
    EXPECT_EQ(2150.0f, at.z);
    ExpectSameRotation(rotation, transform->get_rotation());
    EXPECT_EQ(size, transform->get_localScale().x);
    EXPECT_EQ(size, std::floor(size));
    EXPECT_GE(size, 200.0f);
    EXPECT_LE(size, 799.0f);

    // Before the wrap it only flies.
    RunTestFrame(0.02);
    // 2150 - 20 = 2130, and the size drawn at the wrap is kept.
    EXPECT_NEAR(2130.0f, transform->get_position().z, 1e-3f);
    EXPECT_EQ(size, transform->get_localScale().x);
}

TEST_F(RandomSwingTest, RetargetsOnAChainOfOneToFourSecondTimers)
{
    // The timer service is fetched before the swing is made, because the swing's retargets run as
    // timers on it and the test reads them from its list.
    WeaponTimerService* timers = Timers();
    SeedRandomState(GetGlobalRandomState(), 3); // the drawn seconds are not all alike
    auto* swing = Prop<RandomSwing>(Vector3{},
                                    [](RandomSwing* s)
                                    {
                                        s->maxAngle = 40.0f;
                                        s->swingSpeed = 2.0f;
                                    });
    // The first frame draws a target and puts the first timer of the chain on the service.
    RunTestFrame(0.25); // starts
    std::set<float> intervals;
    std::int32_t lastHandle = 0;
    for (int retarget = 0; retarget < 6; ++retarget)
    {
        ASSERT_GE(timers->timers->get_Count(), 1);
        // The newest timer is last in the list, so this is the link of the chain that is now
        // waiting.
        WeaponTimer* timer = timers->timers->get_Item(timers->timers->get_Count() - 1);
        // A rising handle shows that a new timer was made, not the old one wound up again.
        EXPECT_GT(timer->timerHandle, lastHandle);
        lastHandle = timer->timerHandle;
        // A timer fires once. The chain goes on because the retarget it triggers makes the next
        // one.
        EXPECT_EQ(1, timer->repeatCount);
        EXPECT_EQ(timer->intervalSeconds, std::floor(timer->intervalSeconds));
        EXPECT_GE(timer->intervalSeconds, 1.0f);
        EXPECT_LE(timer->intervalSeconds, 4.0f);
        intervals.insert(timer->intervalSeconds);
        // The target may lie to either side, so its size is compared with maxAngle.
        EXPECT_LE(std::fabs(swing->targetAngle), 40.0f);
        const float target = swing->targetAngle;
        // Quarter-second frames add up exactly. A timer made in a frame's
        // tick pass has counted that frame already.
        const int frames = static_cast<int>((timer->intervalSeconds - timer->elapsed) / 0.25f);
        for (int f = 0; f < frames - 1; ++f)
            RunTestFrame(0.25);
        EXPECT_EQ(target, swing->targetAngle) << "not yet due";
        // The due frame. It draws a new target and makes the timer that the next turn of the loop
        // picks up.
        RunTestFrame(0.25);
    }
    EXPECT_GE(intervals.size(), 2u) << "the seconds are drawn";
    // It swings about its own x axis only.
    const Quaternion rotation = swing->get_transform()->get_rotation();
    // A turn about x alone has no y or z part in its quaternion.
    EXPECT_NEAR(0.0f, rotation.y, 1e-5f);
    EXPECT_NEAR(0.0f, rotation.z, 1e-5f);
    EXPECT_GT(std::fabs(rotation.x), 0.0f);
}

TEST_F(DelayedSlideTest, EachHandOutSlidesThreeSecondsAfterItselfEvenWhenHandedOutAgain)
{
    // The slide's wait is a timer, so the service has to be there before the first hand-out.
    Timers();
    Transform* hatch = Prefab("Hatch");
    Transform* lid = Make("Lid", hatch)->get_transform();
    Transform* handle = Make("Handle", hatch)->get_transform();
    auto* slide = hatch->get_gameObject()->AddComponent<DelayedSlide>();
    slide->slidingPart = lid;
    slide->follower = handle;
    slide->slideSpeed = 1.0f;
    slide->endLocalPosition = Vector3{0.0f, 0.0f, 5.0f};
    // A pool of one item, so the second hand-out has to give back the same object. That is what
    // lets a wait from its first use overlap with its second.
    WeaponEffectPool* pool = Pool(Array<Transform>({hatch}), Counts({1}));

    Transform* used = pool->SpawnEffect(hatch, nullptr, Vector3{}, Quaternion::get_identity());
    auto* live = used->GetComponent<DelayedSlide>();
    // The times on the clock: handed out at 0 s, taken back at 0.5 s, handed out again at 1 s. A
    // wait left from the first use would end at 3 s, the right one ends at 4 s.
    RunSeconds(0.5, 0.25);
    pool->Despawn(used);
    RunSeconds(0.5, 0.25);
    ASSERT_EQ(used,
              pool->SpawnEffect(hatch, nullptr, Vector3{0, 1, 0}, Quaternion::get_identity()));
    // This brings the clock to 3.75 s, past the end of the first wait and a frame short of the
    // second.
    RunSeconds(2.75, 0.25);
    EXPECT_FALSE(live->sliding) << "3 s after the first hand-out, 2.75 s after the second";
    RunSeconds(0.25, 0.25);
    EXPECT_TRUE(live->sliding) << "3 s after the second hand-out";
    // The lid is read from the handed-out component, since `lid` is the prefab's part.
    Transform* movedLid = live->slidingPart;
    RunSeconds(0.5, 0.25);
    EXPECT_GT(movedLid->get_localPosition().z, 0.0f);
    const Vector3 lidAt = movedLid->get_position();
    const Vector3 followerAt = live->follower->get_position();
    // World positions are compared exactly, because the follower takes the lid's y and z and does
    // not move by a step of its own.
    EXPECT_EQ(lidAt.z, followerAt.z) << "the follower is dragged along";
    EXPECT_EQ(lidAt.y, followerAt.y);

    // A scene-placed one starts like a handed-out one.
    GameObject* placed = Keep(Make("Placed", nullptr, false));
    auto* own = placed->AddComponent<DelayedSlide>();
    own->slidingPart = Make("Part", placed->get_transform())->get_transform();
    own->follower = Make("Tag", placed->get_transform())->get_transform();
    // Without a pool nobody hands this one out, so the flag makes its start do what a hand-out
    // does. It is set before the object is activated.
    own->spawnOnStart = true;
    own->startLocalPosition = Vector3{1.0f, 0.0f, 0.0f};
    placed->SetActive(true);
    // One frame is enough to put the part at its start position and begin the wait. A slideTimerId
    // of -1 means that no timer is held.
    RunTestFrame(0.25);
    EXPECT_EQ(1.0f, own->slidingPart->get_localPosition().x);
    EXPECT_NE(-1, own->slideTimerId);
}

// Adds a graphics device kept in memory for the behaviours that work on renderers and materials.
class PropRenderingTest : public PropTest
{
protected:
    void SetUp() override
    {
        // The base comes first, then both device pointers are set to one device, and the caps are
        // reset last so that none from an earlier device are kept.
        PropTest::SetUp();
        SetGfxDevice(&Device());
        SetRealGfxDevice(&Device());
        ResetDeviceCaps();
    }
    void TearDown() override
    {
        // The base is torn down while the device is still set, so whatever it releases there can
        // still reach the device. The pointers are cleared afterwards.
        PropTest::TearDown();
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        ResetDeviceCaps();
    }
    static MemoryBufferGfxDevice& Device()
    {
        // Made on first use and kept until the process ends, so all tests share one device and no
        // order of static destruction can take it away early.
        static MemoryBufferGfxDevice* s_Device = new MemoryBufferGfxDevice();
        return *s_Device;
    }
    // A material whose shader has the pulse's float property.
    OrvixEngine::Material* Material()
    {
        auto* shader = static_cast<::Shader*>(Object::CreateByClassID(
            ::Shader::kClassID, kInstanceIDNone, kMemShader, kCreateObjectDefault));
        m_Made.push_back(shader->GetInstanceID());
        // The same program text goes into both the vertex and the fragment block of the pass.
        const std::string program =
            std::string("SubProgram \"gles3 \" { Bind \"vertex\" Vertex \"!!GLES3\n") +
            kColoredGLES3 + "\" }";
        // The declared property has to carry the name ShaderPulse::PropertyName() gives, as the
        // test reads the value back under that name. Its default of 0 is also what an untouched
        // material shows.
        shader->SetScriptText("Shader \"Tests/Pulse\" { Properties { _PulseAmount (\"Pulse\", "
                              "Float) = 0 } SubShader { Pass { Program \"vp\" { " +
                                  program + " } Program \"fp\" { " + program + " } } } }",
                              0);
        return Keep(ScriptNew<OrvixEngine::Material>(WrapperOf<OrvixEngine::Shader>(shader)));
    }
};

using ShaderPulseTest = PropRenderingTest;
using TrailWidthScaleTest = PropRenderingTest;

TEST_F(ShaderPulseTest, RestsAtZeroWhileTheSineIsNegativeAndPeaksAtOne)
{
    GameObject* prop = Keep(Make("Pulsing", nullptr, false));
    auto* own = prop->AddComponent<OrvixEngine::MeshRenderer>();
    own->set_sharedMaterial(Material());
    // Inactive in its own right, so it stays so when the parent is activated.
    GameObject* off = Make("Off", prop->get_transform(), false);
    auto* hidden = off->AddComponent<OrvixEngine::MeshRenderer>();
    // A material of its own, so a value written for the parent's renderer cannot show up here.
    hidden->set_sharedMaterial(Material());
    prop->AddComponent<ShaderPulse>();
    prop->SetActive(true);
    const std::int32_t id = OrvixEngine::Shader::PropertyToID(ShaderPulse::PropertyName());

    float highest = 0.0f;
    int resting = 0;
    // 140 frames of 0.05 s are 7 s, a little over one sine period of 6.28 s. The negative half
    // lasts 3.14 s, about 62 frames, hence the bound of 50 on the resting ones.
    for (int frame = 0; frame < 140; ++frame)
    {
        RunTestFrame(0.05);
        const float t = OrvixEngine::Time::get_time();
        const float value = own->get_material()->GetFloat(id);
        // An exact comparison, since the same sine of the same frame time is taken on both sides.
        // At t = 4 the sine is about -0.76 and the value rests at 0.
        EXPECT_EQ(std::max(0.0f, OrvixEngine::Mathf::Sin(t)), value) << t;
        highest = std::max(highest, value);
        resting += value == 0.0f ? 1 : 0;
    }
    // Samples are 0.05 apart, so one falls within 0.025 of the peak, where the sine is still above
    // 0.999.
    EXPECT_GT(highest, 0.99f);
    EXPECT_LE(highest, 1.0f);
    EXPECT_GT(resting, 50) << "about half of seven seconds";
    EXPECT_EQ(0.0f, hidden->get_sharedMaterial()->GetFloat(id)) << "inactive child left out";
}

TEST_F(TrailWidthScaleTest, ScaleTrailsMultipliesEveryActiveTrailsWidths)
{
    GameObject* root = Keep(Make("Trails"));
    auto* scale = root->AddComponent<TrailWidthScale>();
    // The defaults are read before anything runs that could change them.
    EXPECT_EQ(1.0f, scale->trailScale);
    EXPECT_TRUE(scale->applyScale);
    EXPECT_EQ(1.0f, scale->lastScale);
    auto* own = root->AddComponent<OrvixEngine::TrailRenderer>();
    auto* child = Make("Child", root->get_transform())->AddComponent<OrvixEngine::TrailRenderer>();
    auto* asleep =
        Make("Asleep", root->get_transform(), false)->AddComponent<OrvixEngine::TrailRenderer>();
    // The inactive trail gets the same widths, so a change to it would show.
    for (OrvixEngine::TrailRenderer* trail : {own, child, asleep})
    {
        trail->set_startWidth(1.5f);
        trail->set_endWidth(0.5f);
    }
    // Called directly with no frame run, so the widths are multiplied once: 1.5 * 2 = 3 and 0.5 *
    // 2 = 1, both exact in floating point.
    TrailWidthScale::ScaleTrails(scale, 2.0f);
    for (OrvixEngine::TrailRenderer* trail : {own, child})
    {
        EXPECT_EQ(3.0f, trail->get_startWidth());
        EXPECT_EQ(1.0f, trail->get_endWidth());
    }
    EXPECT_EQ(1.5f, asleep->get_startWidth());
}
} // namespace
