#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Services/Unload/UnloadUnusedAssets.h"
#include "tests/Runtime/Core/Lifecycle/LifecycleTestSupport.h"

#include <cstdarg>
#include <cstdio>

namespace
{
// Texture2D (28): a leaf; it holds a reference the sweep must never follow.
class TestTexture : public NamedObject
{
public:
    static constexpr int kClassID = 28;
    TestTexture(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    int GetClassID() const override { return kClassID; }
    ORVIX_DECLARE_OBJECT_TRANSFER
    PPtr<Object> link;
};

// Material (21): followed through its transfer.
class TestMaterial : public NamedObject
{
public:
    static constexpr int kClassID = 21;
    TestMaterial(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    int GetClassID() const override { return kClassID; }
    ORVIX_DECLARE_OBJECT_TRANSFER
    PPtr<Object> texture;
};
} // namespace

template <class TransferFunction> void TestTexture::TransferFields(TransferFunction& transfer)
{
    // The link does go through the transfer, so a sweep that followed textures would find it; the
    // tests rely on it being ignored.
    transfer.Transfer(link, "m_Link");
}
ORVIX_IMPLEMENT_OBJECT_TRANSFER(TestTexture, NamedObject)

template <class TransferFunction> void TestMaterial::TransferFields(TransferFunction& transfer)
{
    transfer.Transfer(texture, "m_Texture");
}
ORVIX_IMPLEMENT_OBJECT_TRANSFER(TestMaterial, NamedObject)

namespace
{
template <class T> Object* Factory(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<T>(label, mode);
}
void RegisterTexture()
{
    // Class 130 is registered first because the call below refers to it.
    EnsureClassRegistered(130);
    RegisterClassInfo(28, 130, "Texture2D", sizeof(TestTexture), &Factory<TestTexture>, false);
}
void RegisterMaterial()
{
    EnsureClassRegistered(130);
    RegisterClassInfo(21, 130, "Material", sizeof(TestMaterial), &Factory<TestMaterial>, false);
}
// Constructed during static initialization, so both classes are announced before any test body
// runs.
const EngineClassRegistration s_Texture(28, &RegisterTexture, nullptr, nullptr, nullptr);
const EngineClassRegistration s_Material(21, &RegisterMaterial, nullptr, nullptr, nullptr);

std::vector<std::string> s_Console;
bool CaptureConsole(int, const char* format, va_list args)
{
    // Longer lines are cut to 511 characters plus the terminator, which is ample for the two lines
    // the sweep prints.
    char buffer[512];
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    s_Console.push_back(buffer);
    return false;
}

// The script layer's side of the sweep, faked: the walk reports what the
// test says managed code reaches; teardowns are recorded.
struct FakeWalk
{
    UnloadScriptHooks::ReportReached report;
    void* context;
};
std::vector<InstanceID> s_ReachedFromStatics;
// Reported only as the walk ends, as the script layer's last batch is.
std::vector<InstanceID> s_ReachedAtFinish;
std::vector<InstanceID> s_TornDown;
int s_FinishedWalks = 0;

void InstallScriptHooks()
{
    UnloadScriptHooks& hooks = GetUnloadScriptHooks();
    // The walk state is allocated here, handed back as an opaque pointer to the other hooks and
    // deleted by finishWalk, so each walk that begins has to be finished once.
    hooks.beginWalk = [](std::size_t, UnloadScriptHooks::ReportReached report, void* context) {
        return static_cast<void*>(new FakeWalk{report, context});
    };
    hooks.walkStatics = [](void* walk) {
        FakeWalk& fake = *static_cast<FakeWalk*>(walk);
        fake.report(s_ReachedFromStatics.data(), s_ReachedFromStatics.size(), fake.context);
    };
    // Behaviours contribute nothing to the walk: no script id here and no references in the next
    // hook. What managed code reaches is decided by the two lists alone.
    hooks.scriptOf = [](Object&) -> InstanceID { return kInstanceIDNone; };
    hooks.walkBehaviour = [](void*, Object&) {};
    hooks.finishWalk = [](void* walk) {
        FakeWalk& fake = *static_cast<FakeWalk*>(walk);
        // The last batch has to go out before the delete, since the callback and its context are
        // stored in the walk itself.
        fake.report(s_ReachedAtFinish.data(), s_ReachedAtFinish.size(), fake.context);
        delete &fake;
        ++s_FinishedWalks;
    };
    hooks.teardownBehaviour = [](Object& behaviour) {
        // The id is recorded rather than the address, because the object is gone by the time the
        // test looks.
        s_TornDown.push_back(behaviour.GetInstanceID());
    };
}

class UnloadUnusedAssetsTest : public LifecycleTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first; the lists are globals and would otherwise carry over
        // entries from the previous test.
        LifecycleTest::SetUp();
        s_Console.clear();
        s_ReachedFromStatics.clear();
        s_ReachedAtFinish.clear();
        s_TornDown.clear();
        s_FinishedWalks = 0;
        SetConsolePrintHook(&CaptureConsole);
        InstallScriptHooks();
    }
    void TearDown() override
    {
        // A default-constructed hook set replaces the fakes before the base teardown, so that
        // objects destroyed there no longer reach them.
        GetUnloadScriptHooks() = UnloadScriptHooks();
        SetConsolePrintHook(nullptr);
        LifecycleTest::TearDown();
    }
    // Creates the object through the class table, so T must be registered under its kClassID and
    // the factory there must build exactly a T for the downcast to hold.
    template <class T> T& MakeAsset()
    {
        return *static_cast<T*>(Object::CreateByClassID(T::kClassID, kInstanceIDNone,
                                                        kMemBaseObject, kCreateObjectDefault));
    }
    // Takes the count from the first captured line that yields both numbers: "Unloading 2 unused
    // Assets ... now: 9." gives 2. Returns -1 if no line matches, which keeps a missing line apart
    // from a sweep that unloaded 0. Clear s_Console before a second sweep, or the older line is
    // found.
    int UnloadedCount() const
    {
        int count = -1;
        int live = -1;
        for (const std::string& line : s_Console)
        {
            if (std::sscanf(line.c_str(),
                            "\nUnloading %d unused Assets to reduce memory usage. Loaded Objects "
                            "now: %d.",
                            &count, &live) == 2)
                return count;
        }
        return -1;
    }
};

TEST_F(UnloadUnusedAssetsTest, UnreferencedAssetsGoUnlessKeptByHideFlag32AndTheLinesArePrinted)
{
    TestMesh& unused = MakeMesh("unused");
    TestMesh& kept = MakeMesh("kept");
    kept.SetHideFlags(32);
    GameObject& scene = MakeGameObject("scene");
    // Ids are taken before the sweep, because the reference to an unloaded object may not be used
    // afterwards.
    const InstanceID unusedID = unused.GetInstanceID();
    const std::size_t liveBefore = GetRegisteredObjectCount();

    UnloadUnusedAssets(1);

    EXPECT_FALSE(IsAlive(unusedID));
    EXPECT_TRUE(IsAlive(kept.GetInstanceID()));
    EXPECT_TRUE(IsAlive(scene.GetInstanceID()));
    ASSERT_EQ(2u, s_Console.size());
    // One mesh goes, so with 5 live objects before the sweep the line has to say 4.
    EXPECT_EQ("\nUnloading 1 unused Assets to reduce memory usage. Loaded Objects now: " +
                  std::to_string(liveBefore - 1) + ".\n",
              s_Console[0]);
    EXPECT_EQ(0u, s_Console[1].find("Total: "));
    EXPECT_NE(std::string::npos, s_Console[1].find(" ms  DeleteObjects: "));
    EXPECT_EQ(1, s_FinishedWalks);

    // Nothing left to unload: 0 and the same live count.
    s_Console.clear();
    UnloadUnusedAssets(1);
    EXPECT_EQ(0, UnloadedCount());
}

TEST_F(UnloadUnusedAssetsTest, AssetsReachedFromTheSceneStayUntilTheirUserIsGone)
{
    TestTexture& texture = MakeAsset<TestTexture>();
    TestMaterial& material = MakeAsset<TestMaterial>();
    TestMesh& behindLeaf = MakeMesh("behind a leaf");
    TestMaterial& behindTexture = MakeAsset<TestMaterial>();
    material.texture = &texture;
    texture.link = &behindTexture;
    GameObject& user = MakeGameObject("user");
    // The chain is now game object, referencer component, material, texture, and behind the
    // texture a second material that only the texture names.
    AddComponent<TestReferencer>(user).asset = &material;
    const InstanceID textureID = texture.GetInstanceID();
    const InstanceID materialID = material.GetInstanceID();
    const InstanceID behindTextureID = behindTexture.GetInstanceID();
    const InstanceID behindLeafID = behindLeaf.GetInstanceID();

    UnloadUnusedAssets(1);
    EXPECT_TRUE(IsAlive(textureID));
    EXPECT_TRUE(IsAlive(materialID));
    // A texture's references are never followed.
    EXPECT_FALSE(IsAlive(behindTextureID));
    EXPECT_FALSE(IsAlive(behindLeafID));

    DestroyObjectChecked(&user);
    // Drops the first sweep's lines so that UnloadedCount reads the second sweep's.
    s_Console.clear();
    UnloadUnusedAssets(1);
    EXPECT_FALSE(IsAlive(textureID));
    EXPECT_FALSE(IsAlive(materialID));
    // Only the first material and its texture are left to count; the objects behind them went in
    // the first sweep.
    EXPECT_EQ(2, UnloadedCount());
}

TEST_F(UnloadUnusedAssetsTest, ManagedReachabilityAndGlobalManagersAreRoots)
{
    TestMesh& fromStatics = MakeMesh("held by a static");
    TestMaterial& fromManager = MakeAsset<TestMaterial>();
    TestMesh& managerTexture = MakeMesh("used by the manager's material");
    fromManager.texture = &managerTexture;
    const InstanceID fromStaticsID = fromStatics.GetInstanceID();
    s_ReachedFromStatics = {fromStaticsID};

    // The material stands in a global manager slot here; the sweep only asks
    // the table.
    GetGlobalManagerTable().managers[kManagerResourceManager] =
        reinterpret_cast<GameManager*>(static_cast<Object*>(&fromManager));
    UnloadUnusedAssets(1);
    // The slot is emptied at once: the table is global, and the material is not really a
    // GameManager, so nothing else may find it there.
    GetGlobalManagerTable().managers[kManagerResourceManager] = nullptr;
    EXPECT_TRUE(IsAlive(fromStaticsID));
    EXPECT_TRUE(IsAlive(fromManager.GetInstanceID()));
    EXPECT_TRUE(IsAlive(managerTexture.GetInstanceID()));

    // Mode 0 runs no managed walk.
    UnloadUnusedAssets(0);
    // The id is still in s_ReachedFromStatics, but without a walk nobody reports it, so the mesh
    // loses its only root.
    EXPECT_FALSE(IsAlive(fromStaticsID));
    // The single finished walk is the one from the mode 1 sweep.
    EXPECT_EQ(1, s_FinishedWalks);
}

TEST_F(UnloadUnusedAssetsTest, DetachedScriptComponentsAreTornDownAndUnloadedAttachedOnesStay)
{
    GameObject& holder = MakeGameObject("holder");
    TestScript& attached = AddComponent<TestScript>(holder);
    // Created without a game object, which is what makes it detached; the other script gets its
    // holder through AddComponent.
    TestScript& detached = MakeAsset<TestScript>();
    const InstanceID detachedID = detached.GetInstanceID();

    UnloadUnusedAssets(1);
    EXPECT_TRUE(IsAlive(attached.GetInstanceID()));
    EXPECT_FALSE(IsAlive(detachedID));
    // Comparing the whole list also shows that the attached script was not torn down and the
    // detached one only once.
    EXPECT_EQ(std::vector<InstanceID>{detachedID}, s_TornDown);
}
} // namespace

// A material managed code reaches, reported in the walk's last batch: it
// stays, and so does the texture it names.
TEST_F(UnloadUnusedAssetsTest, WhatTheWalksLastBatchReachesKeepsWhatItNames)
{
    TestTexture& texture = MakeAsset<TestTexture>();
    TestMaterial& material = MakeAsset<TestMaterial>();
    material.texture = &texture;
    // Nothing else names the material, so it survives only if ids arriving from finishWalk are
    // still marked and then followed to the texture.
    s_ReachedAtFinish = {material.GetInstanceID()};
    const InstanceID textureID = texture.GetInstanceID();
    const InstanceID materialID = material.GetInstanceID();

    UnloadUnusedAssets(1);
    EXPECT_TRUE(IsAlive(materialID));
    EXPECT_TRUE(IsAlive(textureID)) << "the late-reported material's texture";

    // With the report gone neither object has a root, so the same pair must now be unloaded.
    s_ReachedAtFinish.clear();
    UnloadUnusedAssets(1);
    EXPECT_FALSE(IsAlive(materialID));
    EXPECT_FALSE(IsAlive(textureID));
}
