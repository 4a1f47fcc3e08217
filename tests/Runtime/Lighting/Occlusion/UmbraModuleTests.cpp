// The occlusion module over our layer: loading, portal states, the merge of
// a split query, the box and sphere tests, and the module callbacks.
#include "OcclusionTestSupport.h"

#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Camera/Camera/CullingOutput.h"
#include "Runtime/Camera/Occlusion/OcclusionPortal.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"

#include <vector>

namespace
{
// Drives the occlusion module through its interface, with tomes held either by a TomeScope or by
// scene settings. TomeScope loads in its constructor and unloads in its destructor, so it must not
// outlive the module and must not be copied, or the same tome would be unloaded twice. Portal
// states are bit masks that the caller owns and frees, and they depend on the installed settings,
// their portal list and the components it refers to. Split queries write into separate
// visibilities, which are then merged into the camera's list.
struct TomeScope
{
    explicit TomeScope(const std::vector<std::uint8_t>& bytes) : tome(GetIUmbra()->LoadTome(bytes.data(), bytes.size())) {}
    ~TomeScope() { GetIUmbra()->UnloadTome(tome); }
    UmbraTome* tome;
};
} // namespace

TEST_F(OcclusionTest, LoadingTakesOurTomesAndRefusesEverythingElse)
{
    const std::vector<std::uint8_t> tome = Tome5();
    m_Log.Clear();
    EXPECT_EQ(Umbra().LoadTome(nullptr, 10), nullptr);
    EXPECT_EQ(Umbra().LoadTome(tome.data(), 0), nullptr);
    EXPECT_TRUE(m_Log.Messages().empty()) << "no bytes: null without a message";
    // Three bytes short of the stated counts. Unlike the calls without bytes, this one has to log
    // the warning.
    const std::vector<std::uint8_t> truncated(tome.begin(), tome.end() - 3);
    EXPECT_EQ(Umbra().LoadTome(truncated.data(), truncated.size()), nullptr);
    EXPECT_EQ(m_Log.CountContaining(kDeprecatedOcclusionWarning), 1);

    TomeScope loaded(tome);
    ASSERT_NE(loaded.tome, nullptr);
    EXPECT_EQ(Umbra().GetTomeSize(loaded.tome), tome.size());
    EXPECT_EQ(Umbra().GetObjectCount(loaded.tome), 5);
    EXPECT_EQ(Umbra().GetObjectUserID(loaded.tome, 3), 1);
    // Unloading null is accepted, which lets TomeScope unload without a check even when its load
    // was refused.
    Umbra().UnloadTome(nullptr);
}

TEST_F(OcclusionTest, PortalStatesAreAllOpenAndNeedAPortalList)
{
    // No settings: no gate states.
    EXPECT_EQ(Umbra().CreatePortalStates(), nullptr);
    SceneSettings& settings = MakeSettings(true);
    settings.LoadTomeBytes(Tome5().data(), Tome5().size());
    ASSERT_NE(settings.GetTome(), nullptr);
    EXPECT_EQ(Umbra().CreatePortalStates(), nullptr) << "an empty portal list gives none";

    // Two entries are enough to get states although the tome has three portals; the mask of 7
    // looks at one bit for each of those three.
    settings.GetPVSPortalsArray().resize(2);
    std::uint32_t* states = Umbra().CreatePortalStates();
    ASSERT_NE(states, nullptr);
    // Unresolved portals stay open.
    EXPECT_EQ(states[0] & 7u, 7u);
    // Closing portal 1 clears bit 1: binary 111 becomes 101, which is 5.
    Umbra().SetPortalState(settings.GetTome(), states, 1, false);
    EXPECT_EQ(states[0] & 7u, 5u);
    m_Log.Clear();
    // The tome's portals are 0 to 2, so 3 is the first index out of range. It is logged and the
    // bits stay as they were.
    Umbra().SetPortalState(settings.GetTome(), states, 3, false);
    EXPECT_EQ(m_Log.CountContaining("Invalid portal index"), 1);
    EXPECT_EQ(states[0] & 7u, 5u);
    Umbra().SetPortalState(nullptr, states, 0, false);
    EXPECT_EQ(states[0] & 7u, 5u);
    // The caller owns the array and frees it under the culling label.
    MemoryFree(states, kMemCulling);
}

TEST_F(OcclusionTest, PortalComponentsSetTheirGateAndLearnTheirIndex)
{
    SceneSettings& settings = MakeSettings(true);
    settings.LoadTomeBytes(Tome5().data(), Tome5().size());
    ASSERT_NE(settings.GetTome(), nullptr);
    // Portal user IDs 5, 6, 9 over five renderer entries: entries 0, 1, 4.
    settings.GetPVSObjectsArray().resize(5);
    // User IDs count on from the renderer entries, so 5 - 5 = 0 and 6 - 5 = 1 reach the first two
    // portals. 9 - 5 = 4 lies beyond these three entries, so portal 2 has no component.
    settings.GetPVSPortalsArray().resize(3);

    auto* gameObject = static_cast<Orvix::GameObject*>(Object::CreateByClassID(
        Orvix::GameObject::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    // The game object has to be active for the closed flag to count, as the second half of the
    // test shows.
    gameObject->Activate();
    ASSERT_TRUE(gameObject->IsActive());
    OcclusionPortal* closed = NewObjectOfClass<OcclusionPortal>(kMemBaseObject, kCreateObjectDefault);
    // The ID has to exist before it is stored in the portal list, which refers to components by
    // instance ID.
    closed->AllocateInstanceID();
    closed->SetGameObjectInternal(gameObject);
    closed->SetOpenFlag(false);
    // Without a game object a portal counts as open, whatever its flag.
    OcclusionPortal* loose = NewObjectOfClass<OcclusionPortal>(kMemBaseObject, kCreateObjectDefault);
    loose->AllocateInstanceID();
    loose->SetOpenFlag(false);
    settings.GetPVSPortalsArray()[0].instanceID = closed->GetInstanceID();
    settings.GetPVSPortalsArray()[1].instanceID = loose->GetInstanceID();

    std::uint32_t* states = Umbra().CreatePortalStates();
    ASSERT_NE(states, nullptr);
    EXPECT_EQ(states[0] & 7u, 6u) << "portal 0 closed; 1 open without a game object; 2 unresolved, open";
    // Creating the states also tells each component which portal it controls. The loose one learns
    // its index too, although its flag is ignored.
    EXPECT_EQ(closed->GetPortalIndex(), 0);
    EXPECT_EQ(loose->GetPortalIndex(), 1);
    MemoryFree(states, kMemCulling);

    // An inactive game object opens the portal again.
    gameObject->SetActive(false);
    // States are a snapshot. The change shows up in a newly created array, where portal 0 is open
    // again although its flag is still false.
    states = Umbra().CreatePortalStates();
    ASSERT_NE(states, nullptr);
    EXPECT_EQ(states[0] & 7u, 7u);
    MemoryFree(states, kMemCulling);

    DestroyObjectNow(closed);
    DestroyObjectNow(loose);
    DestroyObjectNow(gameObject);
}

TEST_F(OcclusionTest, CombineKeepsTheFirstJobsOrderWithoutDuplicates)
{
    TomeScope loaded(Tome5());
    std::vector<std::int32_t> cameraList(5);
    // The first visibility writes straight into the camera's list, and the others are created with
    // null in place of a list. The first one's result is therefore already in place when the merge
    // begins.
    UmbraVisibility* visibilities[3] = {
        Umbra().CreateVisibility(loaded.tome, cameraList.data(), kMemCulling),
        Umbra().CreateVisibility(loaded.tome, nullptr, kMemTempJobAlloc),
        Umbra().CreateVisibility(loaded.tome, nullptr, kMemTempJobAlloc)};
    CullingParameters parameters;
    // Our query splits the objects by job; jobs 0 and 1 each run twice to
    // give overlapping answers.
    EXPECT_FALSE(Umbra().QueryPortalVisibility(visibilities[0], parameters, loaded.tome, nullptr, 0, 1, 2));
    EXPECT_FALSE(Umbra().QueryPortalVisibility(visibilities[1], parameters, loaded.tome, nullptr, 0, 0, 1));
    EXPECT_FALSE(Umbra().QueryPortalVisibility(visibilities[2], parameters, loaded.tome, nullptr, 0, 1, 2));
    // Starts at a value no merge can give, so an unwritten count is noticed.
    std::int32_t count = -1;
    UmbraCameraResults camera;
    camera.visibleIndices = cameraList.data();
    camera.visibleCount = &count;
    camera.useOcclusion = true;
    camera.visibility = visibilities[0];
    // The first answer holds 2, 3, 4, the second all five objects, the third 2, 3, 4 again. The
    // merge keeps the first as it stands, appends the missing 0 and 1 from the second and takes
    // nothing from the third.
    Umbra().CombineVisibilities(camera, loaded.tome, visibilities, 3);
    ASSERT_EQ(count, 5);
    EXPECT_EQ(cameraList, (std::vector<std::int32_t>{2, 3, 4, 0, 1}));
    // Each visibility is destroyed under the memory label it was created with, so the camera's one
    // is handled apart from the two temporary ones.
    for (int i = 1; i < 3; ++i)
        Umbra().DestroyVisibility(visibilities[i], 1, kMemTempJobAlloc);
    Umbra().DestroyVisibility(visibilities[0], 0, kMemCulling);
}

TEST_F(OcclusionTest, BoxAndSphereTestsHideNothing)
{
    const float boxes[12] = {0, 0, 0, 1, 1, 1, 5, 5, 5, 1, 1, 1};
    // Listed in descending order, so that sorting or rebuilding the list would be noticed as well
    // as dropping an entry.
    std::int32_t indices[2] = {1, 0};
    UmbraIndexList list{indices, 2};
    Umbra().CullIndexList(boxes, nullptr, list);
    EXPECT_EQ(list.count, 2);
    EXPECT_EQ(indices[0], 1);

    const float spheres[8] = {0, 0, 0, 1, 9, 9, 9, 2};
    std::uint8_t flags[2] = {0x10, 0x00};
    // The mark is added to the flags already there: 0x10 becomes 0x11 and 0x00 becomes 0x01.
    // Storing the mark outright would lose the 0x10.
    Umbra().MarkVisible(spheres, nullptr, 0, 2, flags, 0x01, false);
    EXPECT_EQ(flags[0], 0x11);
    EXPECT_EQ(flags[1], 0x01);

    UmbraShadowCuller* culler = Umbra().CreateShadowCuller();
    ASSERT_NE(culler, nullptr);
    Umbra().DestroyShadowCuller(culler);
}

TEST_F(OcclusionTest, ModuleCallbacksRegisterAndClearTheInterface)
{
    EXPECT_NE(GetIUmbra(), nullptr);
    UmbraModule::Destroy();
    EXPECT_EQ(GetIUmbra(), nullptr);
    // Registered again because the fixture's TearDown expects a module to destroy.
    UmbraModule::Create();
    EXPECT_NE(GetIUmbra(), nullptr);
}
