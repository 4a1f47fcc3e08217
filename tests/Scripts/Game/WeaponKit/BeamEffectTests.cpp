// The laser and lightning beams handed out by the pool in the turret test
// scene, cast against real box colliders with rigid bodies on layer 8: the
// line's far point, the flares, the tiling, the pushes read back from the
// bodies' velocities, the sniper's impact, the frame animations and the
// lightning's jittered points read from the native line renderer.
#include "Scripts/Game/WeaponKit/Effects/LaserBeamEffect.h"
#include "Scripts/Game/WeaponKit/Effects/LightningBeamEffect.h"

#include "Runtime/Camera/LineRenderer/LineRenderer.h"
#include "Runtime/Services/CommandLine/SmallUtilities.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Random.h"
#include "Scripts/OrvixEngine/Renderer.h"
#include "Scripts/OrvixEngine/Rigidbody.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Scripts/Game/WeaponKit/TurretTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
using namespace KelvandorTests;
using namespace Kelvandor::WeaponKit;
using OrvixEngine::Quaternion;
using OrvixEngine::Transform;
using OrvixEngine::Vector3;

// Tests follow one order: BeamPrefab builds and registers the prefab, MakeTurret sets up the
// scene, and HandOut takes a beam from the pool. Because the beam sits at the origin facing +z,
// its lengths, flare positions and pushes can all be read as z values.
class BeamTest : public TurretTest
{
protected:
    // A beam prefab with a line renderer of the kit's material, a flare at
    // each end, and the beam component set by `set`.
    template <class T, class Set> void BeamPrefab(const char* name, Set set)
    {
        Transform* prefab = Prefab(name);
        auto* line = prefab->get_gameObject()->AddComponent<OrvixEngine::LineRenderer>();
        line->set_sharedMaterial(KitMaterial());
        T* beam = prefab->get_gameObject()->AddComponent<T>();
        beam->endFlare = Make("EndFlare", prefab)->get_transform();
        beam->startFlare = Make("StartFlare", prefab)->get_transform();
        // These are the shared defaults. The caller's `set` runs after them and can override them,
        // as the lightning test does with its length.
        beam->hitLayers.m_Mask = kTargetLayerMask;
        beam->maxBeamLength = 20.0f;
        beam->tilesPer10Units = 2.0f;
        set(beam);
        // Registered here so the prefab is there before MakeTurret, which the tests call
        // afterwards.
        m_ExtraPrefabs.push_back(prefab);
    }
    // The beam handed out at the origin facing +z.
    template <class T> T* HandOut(const char* name)
    {
        // The origin and the identity rotation make a point's z equal to its distance along the
        // beam.
        Transform* item =
            m_Pool->SpawnEffect(PrefabNamed(name), nullptr, Vector3{}, Quaternion::get_identity());
        EXPECT_NE(nullptr, item);
        return item->get_gameObject()->GetComponent<T>();
    }
    static ::LineRenderer& Line(OrvixEngine::LineRenderer* line)
    {
        return *static_cast<::LineRenderer*>(line->GetCachedPtr());
    }
    // Read from the native renderer, so it is what would be drawn and not the beam's own idea of
    // its length.
    static Vector3 Point(OrvixEngine::LineRenderer* line, int index)
    {
        const Vector3f p = Line(line).GetPosition(index);
        return Vector3{p.x, p.y, p.z};
    }
    static OrvixEngine::Texture* Shown(OrvixEngine::LineRenderer* line)
    {
        return line->get_material()->get_mainTexture();
    }
    ScriptArray<OrvixEngine::Texture*>* Frames(int count)
    {
        // ShownIndex tells frames apart by pointer, so every entry needs a texture of its own.
        auto* frames = ScriptArrayNew<OrvixEngine::Texture*>(count);
        for (int i = 0; i < count; ++i)
            frames->At(i) = SmallTexture();
        return frames;
    }
    // Which of `frames` the line shows; -1 for none of them.
    static int ShownIndex(OrvixEngine::LineRenderer* line,
                          ScriptArray<OrvixEngine::Texture*>* frames)
    {
        for (int i = 0; i < frames->Length(); ++i)
            if (frames->At(i) == Shown(line))
                return i;
        return -1;
    }
};

using LaserBeamEffectTest = BeamTest;
using LightningBeamEffectTest = BeamTest;

TEST_F(LaserBeamEffectTest, NothingInRangeGivesTheFullLengthTheFarFlareAndNoPush)
{
    // The sniper kind is the one that makes an impact when it hits, so the empty list at the end
    // is a real result of the miss.
    BeamPrefab<LaserBeamEffect>("Beam",
                                [](LaserBeamEffect* b) { b->weaponKind = WeaponKind::Sniper; });
    MakeTurret();
    // The box is 2 deep around z = 30, so its near face at 29 lies beyond the beam's 20 units.
    OrvixEngine::Rigidbody* far = Target(Vector3{0.0f, 0.0f, 30.0f}, Vector3{2.0f, 2.0f, 2.0f});
    Frame(0.02);
    auto* beam = HandOut<LaserBeamEffect>("Beam");
    Frame(0.02);
    EXPECT_EQ(20.0f, beam->beamLength);
    EXPECT_EQ(20.0f, Point(beam->beamLine, 1).z);
    // On a miss the flare sits right at the far end; on a hit it is drawn back by 0.5, as the next
    // test shows.
    EXPECT_NEAR(20.0f, beam->endFlare->get_position().z, 1e-5f);
    EXPECT_NEAR(0.1f, beam->startFlare->get_position().z, 1e-6f);
    // 20 units at 2 tiles per 10 units give 20 / 10 * 2 = 4 tiles.
    EXPECT_NEAR(4.0f, TextureScaleX(beam->beamLine->get_material()), 1e-5f);
    EXPECT_EQ(0.0f, far->get_velocity().z);
    EXPECT_TRUE(Handed("sniperImpact").empty());
}

TEST_F(LaserBeamEffectTest, AOneShotSniperBeamThatHitsMakesOneImpactAndOnePushOfFour)
{
    BeamPrefab<LaserBeamEffect>("Beam",
                                [](LaserBeamEffect* b)
                                {
                                    b->weaponKind = WeaponKind::Sniper;
                                    b->castOnce = true;
                                });
    MakeTurret();
    // Its near face at z = 11.
    OrvixEngine::Rigidbody* box = Target(Vector3{0.0f, 0.0f, 12.0f}, Vector3{2.0f, 2.0f, 2.0f});
    Frame(0.02);
    auto* beam = HandOut<LaserBeamEffect>("Beam");
    // Five frames for a beam that casts once: a cast per frame would show as several impacts and a
    // push well above 4.
    for (int frame = 0; frame < 5; ++frame)
        Frame(0.02);
    EXPECT_NEAR(11.0f, beam->beamLength, 1e-4f);
    EXPECT_NEAR(11.0f, Point(beam->beamLine, 1).z, 1e-4f);
    // The end flare sits half a unit in front of the hit point, 11 - 0.5 = 10.5.
    EXPECT_NEAR(10.5f, beam->endFlare->get_position().z, 1e-4f);
    const std::vector<Transform*> impacts = Handed("sniperImpact");
    // Fatal, because the next line reads the first element.
    ASSERT_EQ(1u, impacts.size());
    EXPECT_NEAR(10.8f, impacts[0]->get_position().z, 1e-4f) << "0.2 off the face";
    const Vector3 v = box->get_velocity();
    // The beam strikes the middle of the face along +z, so the velocity has no sideways part.
    EXPECT_NEAR(4.0f, v.z, 1e-4f);
    EXPECT_NEAR(0.0f, v.x, 1e-5f);
    EXPECT_NEAR(0.0f, v.y, 1e-5f);
}

TEST_F(LaserBeamEffectTest, AHeldPlasmaBeamPushesEveryFrameAndNeverSpawnsAnImpact)
{
    // castOnce is not set here, so the beam casts again in each frame, which is what the growing
    // velocity below depends on.
    BeamPrefab<LaserBeamEffect>("Beam",
                                [](LaserBeamEffect* b) { b->weaponKind = WeaponKind::PlasmaBeam; });
    MakeTurret();
    OrvixEngine::Rigidbody* box = Target(Vector3{0.0f, 0.0f, 12.0f}, Vector3{2.0f, 2.0f, 2.0f});
    Frame(0.02);
    HandOut<LaserBeamEffect>("Beam");
    // Read before any frame runs, so the messages counted are those up to and including the
    // hand-out.
    const std::vector<std::string> opened = Messages();
    int players = 0;
    for (const std::string& line : opened)
        players += line.find("Player") != std::string::npos ? 1 : 0;
    EXPECT_EQ(2, players) << "the open and loop sounds";
    for (int frame = 1; frame <= 4; ++frame)
    {
        Frame(0.02);
        // The pushes add up by 0.5 per frame, giving 0.5, 1.0, 1.5 and 2.0. That the total matches
        // the frame count rules out a second push in a frame.
        EXPECT_NEAR(0.5f * static_cast<float>(frame), box->get_velocity().z, 1e-4f) << frame;
    }
    for (const char* impact : {"sniperImpact", "railGunImpact", "vulcanImpact"})
        EXPECT_TRUE(Handed(impact).empty()) << impact;
}

TEST_F(LaserBeamEffectTest, ThreeFramesShowZeroAtHandOutThenOneAndTwoAndStayOnTwo)
{
    ScriptArray<OrvixEngine::Texture*>* frames = Frames(3);
    BeamPrefab<LaserBeamEffect>("Beam",
                                [frames](LaserBeamEffect* b)
                                {
                                    b->castOnce = true;
                                    b->frameTextures = frames;
                                    // Equal to the length of the frames run below, so the
                                    // animation moves on by one texture per frame.
                                    b->frameInterval = 0.1f;
                                });
    MakeTurret();
    auto* beam = HandOut<LaserBeamEffect>("Beam");
    // The first entry is taken before any frame has run, so texture 0 must be shown by the
    // hand-out itself.
    std::vector<int> shown{ShownIndex(beam->beamLine, frames)};
    for (int frame = 0; frame < 5; ++frame)
    {
        Frame(0.1);
        shown.push_back(ShownIndex(beam->beamLine, frames));
    }
    // The animation runs once and holds its last texture; the ordered lightning animation further
    // down starts over instead.
    EXPECT_EQ((std::vector<int>{0, 1, 2, 2, 2, 2}), shown);
    // The pool may hand the same beam out again, so returning it must rewind the animation and
    // give up the timer. An id of -1 means that no timer is held.
    m_Pool->Despawn(beam->get_transform());
    EXPECT_EQ(0, beam->nextFrame);
    EXPECT_EQ(-1, beam->frameTimerId);
}

TEST_F(LaserBeamEffectTest, TheTilingFollowsTheVisibleLength)
{
    BeamPrefab<LaserBeamEffect>("Beam", [](LaserBeamEffect* b)
                                { b->weaponKind = WeaponKind::PlasmaBeamHeavy; });
    MakeTurret();
    // A wall without a body, its near face at z = 5.
    Target(Vector3{0.0f, 0.0f, 6.0f}, Vector3{4.0f, 4.0f, 2.0f}, false);
    Frame(0.02);
    auto* beam = HandOut<LaserBeamEffect>("Beam");
    Frame(0.02);
    // The wall is 2 deep around z = 6, so the beam ends at 6 - 1 = 5, although it could reach 20.
    EXPECT_NEAR(5.0f, beam->beamLength, 1e-4f);
    // Tiles follow the visible part: 5 / 10 * 2 = 1, where the full length would give 4.
    EXPECT_NEAR(1.0f, TextureScaleX(beam->beamLine->get_material()), 1e-5f);
}

TEST_F(LightningBeamEffectTest, TheRedrawBreaksTheLineIntoJitteredPointsByLength)
{
    struct Case
    {
        // The count is length / 10 * pointsPer10Units, but at least the two ends: 25 / 10 * 4 =
        // 10, while 2 / 10 * 4 = 0.8 is raised to 2.
        float length;
        int points;
    } cases[] = {{25.0f, 10}, {2.0f, 2}};
    for (const Case& c : cases)
    {
        // Both passes name their prefab "Lightning", so the earlier one is dropped before a new
        // one of that name is added.
        m_ExtraPrefabs.clear();
        BeamPrefab<LightningBeamEffect>("Lightning",
                                        [&c](LightningBeamEffect* b)
                                        {
                                            b->maxBeamLength = c.length;
                                            b->jitterLine = true;
                                            b->pointsPer10Units = 4;
                                            b->jitter = 0.5f;
                                            b->jitterInterval = 0.1f;
                                        });
        MakeTurret();
        auto* beam = HandOut<LightningBeamEffect>("Lightning");
        // Two frames of 0.1 seconds cover the jitter interval, so the line has been redrawn before
        // it is read.
        Frame(0.1);
        Frame(0.1);
        ::LineRenderer& line = Line(beam->beamLine);
        // Fatal, since the points below are read by index up to this count.
        ASSERT_EQ(c.points, line.GetVertexCount()) << c.length;
        EXPECT_EQ(Vector3{}.z, Point(beam->beamLine, 0).z);
        const Vector3 last = Point(beam->beamLine, c.points - 1);
        // Both ends stay in place and only the points between them are jittered, so the line still
        // starts at the emitter and reaches its exact length.
        EXPECT_EQ(0.0f, last.x);
        EXPECT_EQ(0.0f, last.y);
        EXPECT_EQ(c.length, last.z);
        bool moved = false;
        // Leaves out the two ends. With two points the range is empty and `moved` stays false.
        for (int i = 1; i <= c.points - 2; ++i)
        {
            const Vector3 p = Point(beam->beamLine, i);
            // Jitter moves points sideways only; along z they are evenly spaced. For 10 points
            // over 25 units, point 3 is at 25 * 3 / 9 = 8.33.
            EXPECT_NEAR(c.length * static_cast<float>(i) / static_cast<float>(c.points - 1), p.z,
                        1e-4f);
            EXPECT_LE(std::fabs(p.x), 0.5f);
            EXPECT_LE(std::fabs(p.y), 0.5f);
            moved = moved || p.x != 0.0f || p.y != 0.0f;
        }
        // One displaced point is enough, as a single random offset could be zero. The short line
        // has nothing to displace, so false is expected there.
        EXPECT_EQ(c.points > 2, moved) << c.length;
        // Returning the beam must stop its repeating jitter timer, or it would go on redrawing a
        // line that is back in the pool.
        ReturnAll();
        EXPECT_EQ(-1, beam->jitterTimerId);
    }
}

TEST_F(LightningBeamEffectTest, WithoutJitterTheLineIsStraightFollowsEveryCastAndPushesByATenth)
{
    // The empty setter keeps the shared defaults of BeamPrefab, such as the length of 20, and
    // leaves the jitter as the component has it.
    BeamPrefab<LightningBeamEffect>("Lightning", [](LightningBeamEffect*) {});
    MakeTurret();
    OrvixEngine::Rigidbody* box = Target(Vector3{0.0f, 0.0f, 12.0f}, Vector3{2.0f, 2.0f, 2.0f});
    Frame(0.02);
    auto* beam = HandOut<LightningBeamEffect>("Lightning");
    Frame(0.02);
    // A straight line needs just its two ends, whatever its length.
    EXPECT_EQ(2, Line(beam->beamLine).GetVertexCount());
    EXPECT_NEAR(11.0f, Point(beam->beamLine, 1).z, 1e-3f);
    // One frame has run since the hand-out, so this is a single push of 0.1.
    EXPECT_NEAR(0.1f, box->get_velocity().z, 1e-4f);
    // Puts the near face at 29, out of the beam's reach, without handing out a new beam. The line
    // can only grow back if it is cast again in the next frame.
    box->get_transform()->set_position(Vector3{0.0f, 0.0f, 30.0f});
    Frame(0.02);
    EXPECT_EQ(20.0f, Point(beam->beamLine, 1).z) << "the far end once the box is gone";
}

TEST_F(LightningBeamEffectTest, OrderedFramesCycleAndRandomFramesMayRepeat)
{
    for (bool random : {false, true})
    {
        ScriptArray<OrvixEngine::Texture*>* frames = Frames(3);
        m_ExtraPrefabs.clear();
        BeamPrefab<LightningBeamEffect>("Lightning",
                                        [frames, random](LightningBeamEffect* b)
                                        {
                                            b->frameTextures = frames;
                                            b->frameInterval = 0.1f;
                                            b->randomFrames = random;
                                        });
        MakeTurret();
        // A constant seed makes the random order the same on every run. It is set after the scene
        // is built, so random numbers drawn during that setup cannot shift the sequence.
        SeedRandomState(GetGlobalRandomState(), 5);
        auto* beam = HandOut<LightningBeamEffect>("Lightning");
        // Texture 0 comes first in the ordered case, and the 30 frames add one entry each, for 31
        // in all.
        std::vector<int> shown{ShownIndex(beam->beamLine, frames)};
        for (int frame = 0; frame < 30; ++frame)
        {
            Frame(0.1);
            shown.push_back(ShownIndex(beam->beamLine, frames));
        }
        if (!random)
        {
            // After the third texture the order starts again: 0, 1, 2, 0, 1 and so on, so entry 30
            // shows texture 30 % 3 = 0.
            for (std::size_t i = 0; i < shown.size(); ++i)
                EXPECT_EQ(static_cast<int>(i % 3), shown[i]) << i;
            continue;
        }
        bool repeated = false;
        for (std::size_t i = 1; i < shown.size(); ++i)
        {
            // ShownIndex gives -1 for a texture outside the array, so this also catches a random
            // index that goes out of range.
            EXPECT_GE(shown[i], 0);
            repeated = repeated || shown[i] == shown[i - 1];
        }
        // Picking may give the same texture twice running. A picker that avoided the current
        // texture would never set this flag.
        EXPECT_TRUE(repeated);
    }
}
} // namespace
