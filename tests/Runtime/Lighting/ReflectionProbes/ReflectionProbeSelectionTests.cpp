// Which probes a renderer samples and with what weight: the intersection
// volumes, the order, the weight rules with containment, anchors and box
// projection; and the probe arrays the choice reads.
#include "Runtime/Lighting/ReflectionProbes/ReflectionProbeManager.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Textures/Builtin/BuiltinTextures.h"
#include "Runtime/Textures/Cubemap/Cubemap.h"
#include "tests/Runtime/Lighting/RenderSettings/RenderSettingsTestSupport.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Static because the log hook is a plain function pointer with no user data to carry a target. It
// outlives a test, so a test clears it before installing the hook.
std::vector<std::string> s_SelectionMessages;

void KeepSelectionMessage(const char* message, std::string&, std::string&, int, std::string&, int&, int, std::int32_t)
{
    s_SelectionMessages.push_back(message);
}

// A box from its corners.
AABB Box(const Vector3f& lo, const Vector3f& hi)
{
    // Extents are half sizes: corners 0 and 8 give a centre of 4 and an extent of 4. Each corner
    // of lo must not exceed that of hi, or the extent turns negative.
    return AABB((lo + hi) * 0.5f, (hi - lo) * 0.5f);
}

// Gives each test a fresh manager and a set of probes the manager refers to but does not own.
// AddProbe registers a probe, and Select rebuilds the arrays and returns the chosen pair, so a
// test can change a probe's fields between two selections.
class ReflectionProbeSelection : public RenderSettingsTest
{
protected:
    void SetUp() override
    {
        RenderSettingsTest::SetUp();
        InitializeBuiltinTextures();
        m_Manager = std::make_unique<ReflectionProbeManager>();
    }
    void TearDown() override
    {
        // The manager goes first, while the probes it refers to and the builtin textures still
        // exist.
        m_Manager.reset();
        CleanupBuiltinTextures();
        RenderSettingsTest::TearDown();
    }

    // A baked cube probe whose box spans lo..hi, its position at the box's
    // centre unless given; its texture is a cubemap of its own.
    ReflectionProbe& AddProbe(const Vector3f& lo, const Vector3f& hi, int importance = 1)
    {
        auto probe = std::make_unique<ReflectionProbe>();
        const AABB box = Box(lo, hi);
        probe->position = box.m_Center;
        // The probe stores a full size, hence the doubling of the half extent.
        probe->boxSize = box.m_Extent * 2.0f;
        probe->importance = importance;
        auto* cube = static_cast<Cubemap*>(
            Object::CreateByClassID(Cubemap::kClassID, kInstanceIDNone, kMemTexture, kCreateObjectDefault));
        Track(cube);
        probe->bakedTexture = cube->GetInstanceID();
        m_Manager->AddProbe(*probe);
        // Moving the pointer leaves the probe at the same address, so the manager's reference and
        // the returned one hold while the vector grows.
        m_Probes.push_back(std::move(probe));
        return *m_Probes.back();
    }
    ReflectionProbeBlendPair Select(const AABB& bounds, int usage, InstanceID anchor = kInstanceIDNone)
    {
        // Selection reads the arrays, not the probes, so without this call a field changed after
        // AddProbe would go unnoticed.
        m_Manager->UpdateProbeArrays();
        ReflectionProbeBlendPair pair;
        m_Manager->SelectProbesForRenderer(bounds, anchor, usage, pair);
        return pair;
    }
    // Compares bytes rather than fields, so even 0.0 and -0.0 count as different.
    static bool SameEntry(const ReflectionProbeBlendInfo& a, const ReflectionProbeBlendInfo& b)
    {
        return std::memcmp(&a, &b, sizeof(a)) == 0;
    }

    std::unique_ptr<ReflectionProbeManager> m_Manager;
    std::vector<std::unique_ptr<ReflectionProbe>> m_Probes;
    // The renderer's bounds: 8 x 1 x 1 from the origin along x.
    const AABB m_Bounds = Box(Vector3f(0, 0, 0), Vector3f(8, 1, 1));
};
} // namespace

TEST_F(ReflectionProbeSelection, WithoutACutProbeEveryUsageGetsTheDefaultPair)
{
    const ReflectionProbeBlendPair defaults = m_Manager->GetDefaultBlendPair();
    for (int usage : {0, 1, 2, 3})
    {
        const ReflectionProbeBlendPair pair = Select(m_Bounds, usage);
        EXPECT_EQ(0, std::memcmp(&defaults, &pair, sizeof(defaults))) << usage;
    }
    AddProbe(Vector3f(20, 20, 20), Vector3f(30, 30, 30));
    const ReflectionProbeBlendPair far = Select(m_Bounds, 1);
    EXPECT_EQ(0, std::memcmp(&defaults, &far, sizeof(defaults))) << "a probe that does not touch the bounds";
}

TEST_F(ReflectionProbeSelection, WeightRulesByImportanceVolumeAndContainment)
{
    const struct
    {
        const char* name;
        // Probe boxes (lo, hi) and importances, in registration order.
        Vector3f lo0, hi0;
        int importance0;
        Vector3f lo1, hi1;
        int importance1;
        int usage;
        // Which registered probe comes first; -1: only one candidate.
        int first, second;
        // Share of the first entry, out of bounds of volume 8. Cuts of 6 and 2 give 6/8 = 0.75,
        // and 2/8 = 0.25 when importance puts the smaller cut first. With the second box inside
        // the first, the first keeps what the second does not cover, (8 - 2)/8 = 0.75. With the
        // first inside the second it takes all. A lone probe cutting x at 0..4 gets 1 under usage
        // 1 but 4/8 = 0.5 under usage 2.
        float weight;
    } cases[] = {
        // Cuts of 2 and 6 out of 8, the boxes overlapping, neither inside the other.
        {"equal importance", {5, 0, 0}, {14, 2.0f / 3.0f, 1}, 1, {-4, -5, -5}, {6, 5, 5}, 1, 1, 1, 0, 0.75f},
        {"higher importance first", {5, 0, 0}, {14, 2.0f / 3.0f, 1}, 2, {-4, -5, -5}, {6, 5, 5}, 1, 1, 0, 1, 0.25f},
        // A probe around the whole bounds with a smaller one inside it.
        {"second inside first", {-10, -10, -10}, {10, 10, 10}, 1, {0, 0, 0}, {2, 1, 1}, 1, 1, 0, 1, 0.75f},
        // Both cover the bounds; the nearer (inner) one comes first and lies inside.
        {"first inside second", {-1, -1, -1}, {9, 2, 2}, 1, {-50, -50, -50}, {60, 50, 50}, 1, 1, 0, 1, 1.0f},
        {"lone probe, usage 1", {-4, -5, -5}, {4, 5, 5}, 1, {50, 50, 50}, {51, 51, 51}, 1, 1, 0, -1, 1.0f},
        {"lone probe, usage 2", {-4, -5, -5}, {4, 5, 5}, 1, {50, 50, 50}, {51, 51, 51}, 1, 2, 0, -1, 0.5f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Replaced before the probes are cleared, so that no manager is left referring to
        // destroyed probes, and the last row's probes are no candidates in this one.
        m_Manager = std::make_unique<ReflectionProbeManager>();
        m_Probes.clear();
        ReflectionProbe& probe0 = AddProbe(c.lo0, c.hi0, c.importance0);
        ReflectionProbe& probe1 = AddProbe(c.lo1, c.hi1, c.importance1);
        const ReflectionProbeBlendPair pair = Select(m_Bounds, c.usage);
        const ReflectionProbe* probes[2] = {&probe0, &probe1};
        // The position identifies the probe, as the two boxes of a row have different centres.
        EXPECT_EQ(pair.probes[0].probePosition, probes[c.first]->position);
        // arrayIndex is valid here because Select has just rebuilt the arrays.
        EXPECT_EQ(pair.probes[0].textureID, m_Manager->GetCubeProbeData()[probes[c.first]->arrayIndex].textureID);
        if (c.second >= 0)
        {
            EXPECT_EQ(pair.probes[1].probePosition, probes[c.second]->position);
        }
        else
        {
            EXPECT_TRUE(SameEntry(pair.probes[1], m_Manager->GetDefaultBlendPair().probes[1]))
                << "a missing second entry keeps the default reflection";
        }
        // A tolerance is needed because the 2/3 edge of the first rows has no exact float form.
        EXPECT_NEAR(pair.weight, c.weight, 1e-5f);
    }
}

TEST_F(ReflectionProbeSelection, BoxProjectionGrowsTheEntryToEncloseTheBounds)
{
    ReflectionProbe& projected = AddProbe(Vector3f(-4, -5, -5), Vector3f(4, 5, 5));
    projected.boxProjection = true;
    const ReflectionProbeBlendPair pair = Select(m_Bounds, 1);
    EXPECT_EQ(pair.probes[0].boxProjection, 1.0f);
    // The probe covers x -4..4 and the bounds 0..8, so the union spans -4..8: centre 2, extent 6.
    // In y and z the probe already encloses the bounds and its extent of 5 stays.
    const AABB expected = Box(Vector3f(-4, -5, -5), Vector3f(8, 5, 5));
    EXPECT_EQ(pair.probes[0].bounds.m_Center, expected.m_Center);
    EXPECT_EQ(pair.probes[0].bounds.m_Extent, expected.m_Extent);

    projected.boxProjection = false;
    EXPECT_EQ(Select(m_Bounds, 1).probes[0].bounds.m_Extent, Vector3f(4, 5, 5)) << "unprojected: the probe's box";
}

// Covers the two ways an anchor steers the choice: through a probe on its own object, or by its
// position. Usage 2 is used throughout because it would lower a lone probe's weight to the covered
// fraction, so a weight of 1 says something.
TEST_F(ReflectionProbeSelection, AnAnchorWithAProbeUsesItAloneElseMovesTheBounds)
{
    Orvix::GameObject& anchorObject = *CreateGameObjectWithComponents("Anchor", {"Transform"});
    Track(&anchorObject);
    auto* anchor = anchorObject.QueryComponent<Transform>();
    ASSERT_NE(anchor, nullptr);
    anchor->SetPosition(Vector3f(100, 0, 0));
    ReflectionProbe& nearBounds = AddProbe(Vector3f(-4, -5, -5), Vector3f(4, 5, 5));
    ReflectionProbe& nearAnchor = AddProbe(Vector3f(90, -5, -5), Vector3f(110, 5, 5));

    // No probe on the anchor: the bounds move to it and find the probe there.
    ReflectionProbeBlendPair pair = Select(m_Bounds, 2, anchor->GetInstanceID());
    EXPECT_EQ(pair.probes[0].probePosition, nearAnchor.position);
    // The moved bounds lie wholly inside the 90..110 box, so the covered fraction is 1. At their
    // old place they would have found the other probe, half covering them, at 0.5.
    EXPECT_NEAR(pair.weight, 1.0f, 1e-6f);

    // A probe on the anchor's object is the only candidate, weight 1, even far away.
    nearBounds.gameObject = anchorObject.GetInstanceID();
    // These bounds touch neither probe, so by overlap alone the result would be the default pair.
    pair = Select(Box(Vector3f(500, 500, 500), Vector3f(501, 501, 501)), 2, anchor->GetInstanceID());
    EXPECT_EQ(pair.probes[0].probePosition, nearBounds.position);
    EXPECT_TRUE(SameEntry(pair.probes[1], m_Manager->GetDefaultBlendPair().probes[1]));
    EXPECT_EQ(pair.weight, 1.0f);
}

// Follows the probes into the per-type arrays: derived values first, then the fallback for a mode
// outside the known ones, then removal. Each check comes after an UpdateProbeArrays, since the
// arrays change only there.
TEST_F(ReflectionProbeSelection, ArraysFollowTheProbesAndAnUnknownModeFallsBackToBlack)
{
    ReflectionProbe& cube = AddProbe(Vector3f(0, 0, 0), Vector3f(2, 4, 6));
    cube.boxOffset = Vector3f(1, 0, 0);
    cube.intensity = 0.5f;
    // A local object that the manager refers to while it is registered; the manager lives on until
    // TearDown, so the card is removed before the test ends.
    ReflectionProbe card;
    card.type = kReflectionProbeCard;
    card.scale = Vector3f(0.001f, 4.0f, 1.0f);
    m_Manager->AddProbe(card);
    m_Manager->AddProbe(cube);  // a second add does nothing
    m_Manager->UpdateProbeArrays();

    ASSERT_EQ(m_Manager->GetCubeProbeData().size(), 1u);
    ASSERT_EQ(m_Manager->GetCardProbeData().size(), 1u);
    // Cubes and cards are numbered separately, so both start at 0.
    EXPECT_EQ(cube.arrayIndex, 0);
    EXPECT_EQ(card.arrayIndex, 0);
    const AABB& bounds = m_Manager->GetCubeProbeBounds()[0];
    // The box 0..(2, 4, 6) has its centre at (1, 2, 3), and the offset adds 1 in x.
    EXPECT_EQ(bounds.m_Center, Vector3f(2, 2, 3)) << "position + offset";
    EXPECT_EQ(bounds.m_Extent, Vector3f(1, 2, 3));
    EXPECT_EQ(m_Manager->GetCubeProbeData()[0].hdrDecodeValues.x, 0.5f);
    const CardProbeData& cardData = m_Manager->GetCardProbeData()[0];
    // The axes are scaled by the reciprocal of the size: 0.001 is raised to 0.01 and gives 100,
    // while a height of 4 gives 0.25.
    EXPECT_EQ(cardData.right, Vector3f(100.0f, 0, 0)) << "divided by at least 0.01";
    EXPECT_EQ(cardData.up, Vector3f(0, 0.25f, 0));
    EXPECT_EQ(cardData.textureID, GetBlackTextureID()) << "a card without a texture";

    s_SelectionMessages.clear();
    SetLogMessageHook(&KeepSelectionMessage);
    cube.mode = 7;
    m_Manager->UpdateProbeArrays();
    // Unhooked before the assertions, so a failing one cannot leave the hook installed for later
    // tests.
    SetLogMessageHook(nullptr);
    EXPECT_EQ(m_Manager->GetCubeProbeData()[0].textureID, GetBlackCubeTextureID());
    ASSERT_FALSE(s_SelectionMessages.empty());
    EXPECT_EQ(s_SelectionMessages[0], "Unknown probe mode: 7");

    m_Manager->RemoveProbe(card);
    m_Manager->UpdateProbeArrays();
    EXPECT_TRUE(m_Manager->GetCardProbeData().empty());
    // An index of -1 marks a probe that has no place in the arrays.
    EXPECT_EQ(card.arrayIndex, -1);
}
