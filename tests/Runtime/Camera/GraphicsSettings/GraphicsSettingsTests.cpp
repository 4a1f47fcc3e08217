/*
 * Checks the graphics settings object: how it is reached as a global manager, how its stored form
 * survives the different readers, what a reset restores and how preloaded shader collections are
 * warmed up. Tests make their settings through the fixture, which leaves them unregistered, so a
 * test that needs the global pointer sets and clears it itself. The reader tests share one set of
 * expected values. The warm-up test installs a global callback that records ids in a file-level
 * list, and removes it again when done.
 */
#include "Runtime/Camera/GraphicsSettings/GraphicsSettings.h"

#include "tests/Runtime/Core/Support/SerializationTransferSupport.h"

#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "tests/Runtime/Camera/Camera/CameraTestSupport.h"
#include "tests/Runtime/Services/Time/TransferTestSupport.h"
#include "tests/Support/HexFixture.h"

#include <vector>

namespace
{
class GraphicsSettingsTest : public CameraTest
{
protected:
    // The object is not reset after creation, so tests start from the modes that creation gives.
    GraphicsSettings& MakeSettings()
    {
        auto* settings = static_cast<GraphicsSettings*>(Object::CreateByClassID(
            GraphicsSettings::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
        // This is an EXPECT because the ASSERT macros return without a value and cannot be used in
        // a method that returns a reference.
        EXPECT_NE(settings, nullptr);
        return *settings;
    }
};

void ExpectFixtureValues(const GraphicsSettings& settings)
{
    EXPECT_EQ(settings.m_Deferred.m_Mode, 2);
    EXPECT_EQ(settings.m_DeferredReflections.m_Mode, 3);
    // The stored-form test does not set this mode, so the 1 is the value it has from creation.
    EXPECT_EQ(settings.m_LegacyDeferred.m_Mode, 1);
    EXPECT_EQ(settings.m_Deferred.m_Shader.instanceID, kInstanceIDNone);
    // The list holds one empty reference. It must come back as an entry with no id instead of
    // being dropped, and the size is asserted before the entry is read.
    ASSERT_EQ(settings.m_AlwaysIncludedShaders.size(), 1u);
    EXPECT_EQ(settings.m_AlwaysIncludedShaders[0].instanceID, kInstanceIDNone);
    EXPECT_TRUE(settings.m_PreloadedShaders.empty());
}

std::vector<InstanceID> s_WarmedUp;
} // namespace

TEST_F(GraphicsSettingsTest, TheClassCreatesTheCameraRegistry)
{
    EXPECT_TRUE(m_RegistryMadeByClasses);
    // Making the registry does not make the settings: the pointer stays null until
    // SetGlobalManager is called.
    EXPECT_EQ(GetGraphicsSettings(), nullptr);
    GraphicsSettings& settings = MakeSettings();
    SetGlobalManager(kManagerGraphicsSettings, &settings);
    EXPECT_EQ(GetGraphicsSettingsIfExists(), &settings);
    // The global pointers would otherwise outlive this test and still name its object.
    ClearGlobalManagerPointers();
}

TEST_F(GraphicsSettingsTest, MatchesItsFixtureInEveryReader)
{
    const std::vector<std::uint8_t> fixture = ReadHexFixture("Fixtures/GraphicsSettings.hex");
    GraphicsSettings& written = MakeSettings();
    written.m_Deferred.m_Mode = 2;
    written.m_DeferredReflections.m_Mode = 3;
    written.m_AlwaysIncludedShaders.push_back(ShaderReference());
    // Comparing the written bytes with the fixture first means the readers below are tested on
    // data the current writer produces.
    EXPECT_EQ(fixture, Written(written));

    GraphicsSettings& plain = MakeSettings();
    ASSERT_TRUE(ReadPlain(plain, fixture));
    ExpectFixtureValues(plain);

    TypeTree tree;
    GenerateTypeTree(written, tree, kTransferNoFlags);
    const TypeTreeCursor deferred = tree.Root().FindChildByPath("m_Deferred");
    EXPECT_STREQ(deferred.Type(), "BuiltinShaderSettings");
    EXPECT_STREQ(deferred.FindChildByPath("m_Mode").Type(), "int");
    EXPECT_STREQ(deferred.FindChildByPath("m_Shader").Type(), "PPtr<Shader>");
    // The element type is part of the tree even though the list is empty, because the tree
    // describes the type and not the contents.
    EXPECT_STREQ(tree.Root().FindChildByPath("m_PreloadedShaders.Array.data").Type(),
                 "PPtr<ShaderVariantCollection>");

    GraphicsSettings& swapped = MakeSettings();
    // The swapped bytes are derived from the fixture with the help of the tree, which gives the
    // layout of the values to swap.
    ASSERT_TRUE(ReadSwapped(swapped, SwappedCopy(tree, fixture)));
    ExpectFixtureValues(swapped);
    GraphicsSettings& converted = MakeSettings();
    ReadConverting(converted, tree, fixture);
    ExpectFixtureValues(converted);
}

// Modes return to 1 from both 0 and 7, while shader references and the list of included shaders
// stay as the user set them.
TEST_F(GraphicsSettingsTest, ResetRestoresModesOnly)
{
    GraphicsSettings& settings = MakeSettings();
    settings.m_Deferred.m_Mode = 0;
    settings.m_LegacyDeferred.m_Mode = 7;
    settings.m_Deferred.m_Shader.instanceID = 1234;
    settings.m_AlwaysIncludedShaders.push_back(ShaderReference());
    settings.ResetAndNotify();
    EXPECT_EQ(settings.m_Deferred.m_Mode, 1);
    EXPECT_EQ(settings.m_LegacyDeferred.m_Mode, 1);
    EXPECT_EQ(settings.m_Deferred.m_Shader.instanceID, 1234);
    EXPECT_EQ(settings.m_AlwaysIncludedShaders.size(), 1u);
}

TEST_F(GraphicsSettingsTest, WarmUpSkipsMissingCollections)
{
    GraphicsSettings& settings = MakeSettings();
    Orvix::GameObject& first = MakeGameObject("first", false);
    Orvix::GameObject& second = MakeGameObject("second", false);
    // The unknown id sits between two live ones, so the test fails if warm-up stops at a missing
    // collection instead of going on. GameObjects will do as collections because the callback
    // takes a plain Object.
    for (InstanceID id : {first.GetInstanceID(), InstanceID(987654), second.GetInstanceID()})
    {
        ShaderVariantCollectionReference reference;
        reference.instanceID = id;
        settings.m_PreloadedShaders.push_back(reference);
    }
    settings.WarmUpPreloadedShaders(); // nothing installed: nothing happens
    s_WarmedUp.clear();
    SetShaderVariantWarmUp([](Object& collection)
                           { s_WarmedUp.push_back(collection.GetInstanceID()); });
    settings.WarmUpPreloadedShaders();
    // The callback is global state, so it is removed before the result is checked.
    SetShaderVariantWarmUp(nullptr);
    // The surviving collections are warmed up in list order.
    EXPECT_EQ(s_WarmedUp, (std::vector<InstanceID>{first.GetInstanceID(), second.GetInstanceID()}));
}
