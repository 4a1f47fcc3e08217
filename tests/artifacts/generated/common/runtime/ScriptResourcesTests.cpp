// OrvixEngine.Resources and TextAsset from script code over the real bodies:
// loads through the resource container, built-in resources and their
// refusals, the all-objects search, unloading, and text assets read as text
// and as bytes.
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/PersistentManager/PathNamePersistentManager.h"
#include "Runtime/Mono/TextAsset/TextAsset.h"
#include "Runtime/Services/Preload/PreloadManager.h"
#include "Runtime/Services/Resources/BuiltinResources.h"
#include "Runtime/Services/Resources/ResourceManager.h"
#include "Runtime/Textures/Procedural/SubstanceSystem.h"
#include "Scripts/OrvixEngine/AsyncOperation.h"
#include "Scripts/OrvixEngine/Resources.h"
#include "Scripts/OrvixEngine/TextAsset.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/artifacts/generated/common/runtime/ScriptObjectModelSupport.h"

#include <chrono>
#include <string>
#include <thread>

namespace
{
using OrvixEngine::Resources;
using ScriptTextAsset = OrvixEngine::TextAsset;

// Fixture that puts a real ResourceManager into its global slot, so that Resources calls from
// script code look paths up in whatever container the test has set on m_Manager.
class ScriptResources : public ScriptWorldTest
{
protected:
    void SetUp() override
    {
        m_Manager = static_cast<ResourceManager*>(Object::CreateByClassID(
            ResourceManager::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
        ASSERT_NE(nullptr, m_Manager);
        SetGlobalManager(kManagerResourceManager, m_Manager);
    }
    void TearDown() override
    {
        // The slot is emptied before the manager is destroyed, so that a lookup through the global
        // slot cannot reach a dead object.
        SetGlobalManager(kManagerResourceManager, nullptr);
        DestroyObjectNow(m_Manager);
        ScriptWorldTest::TearDown();
    }

    // A text asset holding exactly these bytes, destroyed after the test.
    ::TextAsset& MakeTextAsset(const std::string& bytes)
    {
        auto* asset = static_cast<::TextAsset*>(
            Object::CreateByClassID(::TextAsset::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        asset->SetScript(bytes);
        // The instance ID is recorded rather than the pointer, because a test may destroy the
        // asset itself and an ID can still be looked up afterwards.
        m_Made.push_back(asset->GetInstanceID());
        return *asset;
    }

    ResourceManager* m_Manager = nullptr;
};

TEST_F(ScriptResources, TextStopsAtTheFirstNulWhileBytesKeepEverything)
{
    const struct
    {
        // Contents with a NUL are built with an explicit length, since a plain literal would be
        // cut there: "ab\0cd" with length 5 must give the text "ab" but five bytes.
        std::string content;
        const char* text;
    } cases[] = {
        {std::string("ab\0cd", 5), "ab"},
        {"plain", "plain"},
        {"", ""},
        {std::string("\0x", 2), ""},
    };
    for (const auto& c : cases)
    {
        auto* asset = WrapperOf<ScriptTextAsset>(&MakeTextAsset(c.content));
        ASSERT_NE(nullptr, asset);
        EXPECT_EQ(c.text, ScriptStringToUTF8(asset->get_text()));
        EXPECT_EQ(c.text, ScriptStringToUTF8(asset->ToString())) << "ToString is the text";
        ScriptArray<std::uint8_t>* bytes = asset->get_bytes();
        // Empty content must still give an array, of length 0, rather than null.
        ASSERT_NE(nullptr, bytes);
        ASSERT_EQ(static_cast<std::int32_t>(c.content.size()), bytes->Length());
        EXPECT_EQ(c.content, std::string(reinterpret_cast<const char*>(bytes->Data()), c.content.size()));
    }

    auto* gone = WrapperOf<ScriptTextAsset>(&MakeTextAsset("x"));
    // This destroys the native object underneath while the script wrapper stays usable as an
    // object; both accessors must then raise instead of reading freed memory.
    DestroyObjectNow(static_cast<Object*>(gone->m_CachedPtr));
    // The first 29 characters are exactly the class name, so the comparison ignores any message
    // after it.
    EXPECT_EQ("System.NullReferenceException", Raised([&] { gone->get_text(); }).substr(0, 29));
    EXPECT_EQ("System.NullReferenceException", Raised([&] { gone->get_bytes(); }).substr(0, 29));
}

TEST_F(ScriptResources, LoadFindsAssetsAndComponentsCaseInsensitivelyAndMissesSilently)
{
    ::TextAsset& notes = MakeTextAsset("notes");
    OrvixEngine::GameObject* panel = Keep(Make("Panel"));
    dynamic_array<ResourceContainerEntry> entries;
    // The container keys are in lower case and point to their objects by instance ID; the lookups
    // below use other casings such as "UI/Notes" and "ui/PANEL".
    entries.push_back({"ui/notes", PPtr<Object>(notes.GetInstanceID())});
    entries.push_back({"ui/panel", PPtr<Object>(panel->GetInstanceID())});
    m_Manager->SetContainer(entries);

    ReportCapture reports;
    EXPECT_EQ(WrapperOf<ScriptTextAsset>(&notes), Resources::Load(Str("UI/Notes"))) << "any asset at the path";
    EXPECT_EQ(panel, Resources::Load(Str("ui/PANEL")));
    EXPECT_EQ(panel->get_transform(), Resources::Load<OrvixEngine::Transform>(Str("ui/panel")))
        << "a game object's component of the type";
    // The path exists, but its game object is no text asset, so a type mismatch gives the same
    // silent null as an unknown path.
    EXPECT_EQ(nullptr, Resources::Load<ScriptTextAsset>(Str("ui/panel"))) << "nothing of the type";
    EXPECT_EQ(nullptr, Resources::Load(Str("ui/none")));
    EXPECT_TRUE(reports.Messages().empty());
    // A null type raises even though "ui/notes" is in the container.
    EXPECT_EQ("System.NullReferenceException: (null)",
              Raised([&] { Resources::Load(Str("ui/notes"), nullptr); }));
}

// With the procedural material system present, a load answers only once its
// queued work is done (the main thread pumps it meanwhile).
TEST_F(ScriptResources, LoadWaitsForQueuedProceduralMaterialWork)
{
    ASSERT_NE(nullptr, SubstanceSystem::Create(0));
    ASSERT_TRUE(GetSubstanceSystem()->IsBusy()) << "its ready command is queued";
    // No container entry exists, so the answer is null in any case; what counts is that the system
    // was busy before the call and is idle after it.
    EXPECT_EQ(nullptr, Resources::Load(Str("ui/none")));
    EXPECT_FALSE(GetSubstanceSystem()->IsBusy());
    EXPECT_TRUE(GetSubstanceSystem()->IsEngineReady());
    // The system is reached through a global getter, so it is taken down here and does not stay
    // behind for later tests.
    SubstanceSystem::Destroy();
}

TEST_F(ScriptResources, BuiltinResourcesRefuseBadInputAndServeOnlyTheEarlyNames)
{
    System::Type* textType = ScriptTypeObjectOf<ScriptTextAsset>();
    EXPECT_EQ("System.NullReferenceException: (null)",
              Raised([&] { Resources::GetBuiltinResource(nullptr, Str("Soft.psd")); }));
    EXPECT_EQ("System.ArgumentException: Invalid path",
              Raised([&] { Resources::GetBuiltinResource(textType, Str("")); }));
    EXPECT_EQ("System.ArgumentException: Invalid path",
              Raised([&] { Resources::GetBuiltinResource(textType, nullptr); }));
    // The silent null below depends on this state: with all names allowed, "Default-Skin.guiskin"
    // would not be turned away for its name.
    ASSERT_FALSE(GetBuiltinResources().AreAllNamesAllowed());

    ReportCapture reports;
    EXPECT_EQ(nullptr, Resources::GetBuiltinResource(textType, Str("Default-Skin.guiskin")));
    EXPECT_TRUE(reports.Messages().empty()) << "outside the early names: null without a word";
    // "Soft.psd" passes the name check, so its failure comes from the lookup itself and is
    // reported once.
    EXPECT_EQ(nullptr, Resources::GetBuiltinResource(textType, Str("Soft.psd")));
    EXPECT_EQ(1, reports.CountContaining("The resource Soft.psd could not be loaded from the resource file!"));
}

TEST_F(ScriptResources, FindObjectsOfTypeAllSeesAssetsAndRefusesNonObjectTypes)
{
    ::TextAsset& hidden = MakeTextAsset("hidden");
    ScriptArray<OrvixEngine::Object*>* found = Resources::FindObjectsOfTypeAll(ScriptTypeObjectOf<ScriptTextAsset>());
    ASSERT_NE(nullptr, found);
    // The search may return other text assets too, so the test looks for its own wrapper instead
    // of expecting a fixed length.
    bool seen = false;
    for (std::int32_t i = 0; i < found->Length(); ++i)
        seen |= found->At(i) == WrapperOf<OrvixEngine::Object>(&hidden);
    EXPECT_TRUE(seen) << "assets are in the all-objects search";

    ReportCapture reports;
    // Both refusals answer null but log different texts: a null type is "Invalid Type", while
    // String is named as not derived from OrvixEngine.Object.
    EXPECT_EQ(nullptr, Resources::FindObjectsOfTypeAll(nullptr));
    EXPECT_EQ(nullptr, Resources::FindObjectsOfTypeAll(ScriptTypeObjectOf<System::String>()));
    EXPECT_EQ(1, reports.CountContaining("FindAllObjectsOfType: Invalid Type"));
    EXPECT_EQ(1, reports.CountContaining("The type has to be derived from OrvixEngine.Object. Type is String."));
}

TEST_F(ScriptResources, UnloadingTakesAssetsAndQueuesTheSweep)
{
    // Unloading null must pass without raising.
    Resources::UnloadAsset(nullptr);
    ::TextAsset& asset = MakeTextAsset("bye");
    // The ID is read before unloading, because the asset reference must not be used once its
    // object is gone.
    const InstanceID id = asset.GetInstanceID();
    auto* wrapper = WrapperOf<ScriptTextAsset>(&asset);
    Resources::UnloadAsset(wrapper);
    // The asset is gone as soon as UnloadAsset returns, without waiting for a sweep.
    EXPECT_EQ(nullptr, FindObjectInInstanceIDMap(id));
    Resources::UnloadAsset(wrapper); // destroyed: nothing happens

    // The sweep closes unused files first: it needs the persistent manager.
    CreateFileSystem();
    ASSERT_NE(nullptr, CreatePersistentManager());
    OrvixEngine::AsyncOperation* sweep = Resources::UnloadUnusedAssets();
    ASSERT_NE(nullptr, sweep);
    EXPECT_NE(nullptr, sweep->m_Ptr) << "the handle holds the operation";
    // The operation advances as the main thread pumps the preload manager. The limit of 2000
    // rounds with a 1 ms sleep makes a stuck sweep fail after a few seconds instead of hanging the
    // run.
    for (int i = 0; i < 2000 && !sweep->get_isDone(); ++i)
    {
        PreloadManagerUpdate();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(sweep->get_isDone());
    // The handle gives up its operation first, then the persistent manager and the file system go
    // in the reverse order of their creation.
    sweep->InternalDestroy();
    DestroyPersistentManager();
    DestroyFileSystem();
}
} // namespace
