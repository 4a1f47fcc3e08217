// The ambient behaviours: the hover bob's noise height and its stop, the
// axis spinner's turn per frame, the particle cap and the material tint,
// run in the game tests' engine with 20 ms frames.
#include "Scripts/Game/Race/AmbientMotion.h"

#include "Runtime/Core/Objects/Object.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/ParticleSystem.h"
#include "Scripts/OrvixEngine/Quaternion.h"
#include "Scripts/OrvixEngine/Renderer.h"
#include "Scripts/OrvixEngine/Shader.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Scripts/Game/Race/TestShaders.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"
#include "tests/Support/MemoryBufferGfxDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
using namespace KelvandorTests;
using Kelvandor::AxisSpinner;
using Kelvandor::HoverBob;
using Kelvandor::MaterialTint;
using Kelvandor::ParticleCap;
using OrvixEngine::Color;
using OrvixEngine::Vector3;

class AmbientMotionTest : public GameScriptTest
{
protected:
    // Degrees between two rotations.
    static float AngleBetween(OrvixEngine::Quaternion a, OrvixEngine::Quaternion b)
    {
        // A quaternion and its negative are the same rotation, so the sign of the dot product is
        // dropped; otherwise equal rotations could come out 360 degrees apart.
        const float dot = std::fabs(OrvixEngine::Quaternion::Dot(a, b));
        // Rounding can lift the dot product just above 1, where acos gives no number. The factor
        // turns radians into degrees: a dot product of 0.9659 is 30 degrees.
        return 2.0f * std::acos(std::fmin(1.0f, dot)) * 57.2957795f;
    }

    OrvixEngine::GameObject* MakeAt(const char* name, Vector3 position)
    {
        OrvixEngine::GameObject* object = Keep(Make(name));
        // Placed before a test adds its component, so a behaviour that notes its start position
        // finds this one.
        object->get_transform()->set_localPosition(position);
        return object;
    }
};

TEST_F(AmbientMotionTest, TheBobFollowsTheNoiseAboveItsStartOnlyInY)
{
    OrvixEngine::GameObject* object = MakeAt("Bobber", Vector3{1.0f, 2.0f, 3.0f});
    auto* bob = object->AddComponent<HoverBob>();
    bob->amplitude = 0.5f;
    bob->frequency = 3.0f;
    RunTestFrame(0.02);
    EXPECT_FLOAT_EQ(2.0f, bob->startPosition.y);
    bob->Restart();
    for (int frame = 0; frame < 20; ++frame)
    {
        RunTestFrame(0.02);
        // Moved sideways by something else: the bob keeps x and z.
        Vector3 p = object->get_transform()->get_localPosition();
        // Twenty pushes of 0.1 take x from 1 to 3, which the check after the loop expects. A bob
        // that wrote back its whole start position would undo them.
        object->get_transform()->set_localPosition(Vector3{p.x + 0.1f, p.y, p.z});
        // Evaluated with the time of the frame just run and the frequency set above, so it is the
        // same noise sample the bob used for this height.
        const float noise =
            OrvixEngine::Mathf::PerlinNoise(OrvixEngine::Time::get_time() * 3.0f, 0.0f);
        EXPECT_NEAR(2.0f + 0.5f * noise, p.y, 1e-5f) << "frame " << frame;
        EXPECT_GE(p.y, 2.0f);
        EXPECT_LE(p.y, 2.5f);
        EXPECT_FLOAT_EQ(3.0f, p.z);
    }
    EXPECT_NEAR(3.0f, object->get_transform()->get_localPosition().x, 1e-4f);

    // Stopping leaves the object at the height it has reached and does not return it to the start.
    bob->StopBob();
    const float held = object->get_transform()->get_localPosition().y;
    RunSeconds(0.3);
    EXPECT_EQ(held, object->get_transform()->get_localPosition().y);
}

TEST_F(AmbientMotionTest, ABobWithAmplitudeZeroHoldsItsStartHeight)
{
    OrvixEngine::GameObject* object = MakeAt("Bobber", Vector3{0.0f, 4.0f, 0.0f});
    auto* bob = object->AddComponent<HoverBob>();
    RunTestFrame(0.02);
    bob->amplitude = 0.0f;
    bob->Restart();
    for (int frame = 0; frame < 30; ++frame)
    {
        RunTestFrame(0.02);
        // An exact comparison holds here, since 4 plus 0 times the noise needs no rounding.
        EXPECT_EQ(4.0f, object->get_transform()->get_localPosition().y);
    }
}

TEST_F(AmbientMotionTest, TheSpinnerTurnsItsDegreesEveryFrameAboutItsOwnAxis)
{
    OrvixEngine::GameObject* object = MakeAt("Spinner", Vector3{0.0f, 0.0f, 0.0f});
    // Tipped 90 degrees about z: the own x axis points along world y.
    object->get_transform()->set_localEulerAngles(Vector3{0.0f, 0.0f, 90.0f});
    auto* spinner = object->AddComponent<AxisSpinner>();
    spinner->axis = Vector3{1.0f, 0.0f, 0.0f};
    // A step per frame, not per second: the frame length does not enter the expected angle.
    spinner->degreesPerFrame = 3.0f;
    spinner->Restart();
    // A second restart replaces the first routine instead of adding one.
    spinner->Restart();
    // Read after both restarts, so the angle below covers just the frames run between the two
    // readings.
    const OrvixEngine::Quaternion start = object->get_transform()->get_localRotation();
    RunSeconds(0.2);
    const OrvixEngine::Quaternion end = object->get_transform()->get_localRotation();
    // About the own x axis the own x stays put, so it still points along y.
    const Vector3 right = object->get_transform()->get_right();
    // Turning 30 degrees about the world x axis instead would have tipped this direction away from
    // y and left about 0.87 here.
    EXPECT_NEAR(1.0f, right.y, 1e-4f);
    // Ten frames, one step each: two routines would have turned twice that.
    EXPECT_NEAR(30.0f, AngleBetween(start, end), 0.05f);

    spinner->StopSpin();
    const OrvixEngine::Quaternion stopped = object->get_transform()->get_localRotation();
    RunSeconds(0.2);
    // The tolerance has to allow for acos near 1: a dot product one float step below 1 already
    // reads as about 0.04 degrees.
    EXPECT_NEAR(0.0f, AngleBetween(stopped, object->get_transform()->get_localRotation()), 0.05f);
}
TEST_F(AmbientMotionTest, TheCapKeepsTheFirstTenParticlesUnchanged)
{
    OrvixEngine::GameObject* object = MakeAt("Sparks", Vector3{0.0f, 0.0f, 0.0f});
    auto* system = object->AddComponent<OrvixEngine::ParticleSystem>();
    // With emission off, the particles counted below are just those the test emits.
    system->set_enableEmission(false);
    auto* cap = object->AddComponent<ParticleCap>();
    // This frame lets the cap find the particle system beside it and make its buffer, before there
    // is anything to cut.
    RunTestFrame(0.02);
    ASSERT_EQ(system, cap->particles);
    ASSERT_EQ(ParticleCap::kKept, cap->buffer->Length());
    // Particle i sits at x = i with no velocity, so its position tells which one it is after the
    // cut.
    for (int i = 0; i < 30; ++i)
        system->Emit(Vector3{static_cast<float>(i), 0.0f, 0.0f}, Vector3{}, 1.0f, 10.0f,
                     OrvixEngine::Color32{255, 255, 255, 255});
    // Longer than the 30 particles emitted, so the array does not limit the count it returns.
    auto* read = ScriptArrayNew<ParticleCap::Particle>(40);
    ASSERT_EQ(30, system->GetParticles(read));
    // Taken before the next frame lets the cap run, then compared index by index: the first ten
    // have to survive in their order and in place.
    std::vector<float> before;
    for (int i = 0; i < 10; ++i)
        before.push_back(read->At(i).m_Position.x);
    RunTestFrame(0.02);
    ASSERT_EQ(10, system->GetParticles(read));
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR(before[static_cast<std::size_t>(i)], read->At(i).m_Position.x, 1e-4f) << i;
    // Under the cap nothing is dropped.
    system->Emit(Vector3{}, Vector3{}, 1.0f, 10.0f, OrvixEngine::Color32{255, 255, 255, 255});
    RunTestFrame(0.02);
    EXPECT_EQ(10, system->GetParticles(read));
}

TEST_F(AmbientMotionTest, TheTintChangesOnlyTheOwnMaterialsOfTheTintShader)
{
    // Kept past the test: materials may go after it.
    static MemoryBufferGfxDevice s_Device;
    SetGfxDevice(&s_Device);
    SetRealGfxDevice(&s_Device);
    // Both shaders get the same properties, so the name alone tells them apart. The blue glow
    // default is what the untouched material is expected to show later.
    auto shader = [](const std::string& name)
    {
        return MakeTestShader(name, "_SwapTex (\"Swap\", 2D) = \"white\" {} "
                                    "_GlowColor (\"Glow\", Color) = (0,0,1,1)");
    };
    OrvixEngine::GameObject* object = MakeAt("Decoration", Vector3{0.0f, 0.0f, 0.0f});
    auto* renderer = object->AddComponent<OrvixEngine::MeshRenderer>();
    auto* shared = ScriptArrayNew<OrvixEngine::Material*>(2);
    shared->At(0) = ScriptNew<OrvixEngine::Material>(shader("Tests/Other"));
    shared->At(1) = ScriptNew<OrvixEngine::Material>(
        shader(ScriptStringToUTF8(MaterialTint::TintShaderName())));
    renderer->set_sharedMaterials(shared);
    auto* tint = object->AddComponent<MaterialTint>();
    tint->textureA = ScriptNew<OrvixEngine::Texture2D>(4, 4);
    tint->textureB = ScriptNew<OrvixEngine::Texture2D>(2, 2);

    auto glow = [](OrvixEngine::Material* material)
    { return material->GetColor(MaterialTint::GlowColorProperty()); };
    auto swap = [](OrvixEngine::Material* material)
    { return material->GetTexture(MaterialTint::SwapTextureProperty()); };
    tint->ApplyTintA();
    // These are the renderer's own materials, separate from the shared ones. The array is used
    // again after ApplyTintB, which has to change these same objects and not put new ones in their
    // place.
    ScriptArray<OrvixEngine::Material*>* own = renderer->get_materials();
    EXPECT_EQ(tint->textureA, swap(own->At(1)));
    EXPECT_EQ((Color{1.0f, 0.0f, 0.0f, 1.0f}), glow(own->At(1)));
    EXPECT_NE(tint->textureA, swap(own->At(0))) << "another shader's material";
    EXPECT_EQ((Color{0.0f, 0.0f, 1.0f, 1.0f}), glow(own->At(0)));
    EXPECT_NE(tint->textureA, swap(shared->At(1))) << "the shared material is not the own one";

    tint->ApplyTintB();
    EXPECT_EQ(tint->textureB, swap(own->At(1)));
    // Tint B is the same red as tint A, but with alpha 100/255, about 0.39, where A is opaque.
    EXPECT_NEAR(100.0f / 255.0f, glow(own->At(1)).a, 1e-6f);
    EXPECT_EQ(1.0f, glow(own->At(1)).r);
}
} // namespace
