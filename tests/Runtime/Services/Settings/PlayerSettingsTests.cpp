/*
 * Checks how PlayerSettings gets its defaults, survives being stored and answers queries. Most
 * tests start from an object that has been Reset, set a few fields, then send it through the
 * writer or one of three readers: plain, byte-swapped, or converting by type tree. The load and
 * color space tests also depend on process-wide state, namely the graphics queries, the cursor
 * record and the global manager slot. A test that installs one of these clears it again as its
 * last step, because other tests expect to find it empty.
 */
#include "Runtime/Services/Settings/PlayerSettings.h"

#include "Runtime/Core/Objects/CursorRecord.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Transfer/TransferMath.h"
#include "Runtime/Services/CommandLine/SmallUtilities.h"
#include "SettingsTestSupport.h"

namespace
{
class PlayerSettingsTest : public SettingsTest
{
protected:
    // Reset has to follow creation because a bare object still has an empty bundleIdentifier and
    // bundleVersion, and the reader tests count on the default identifier.
    PlayerSettings* NewPlayerSettings()
    {
        PlayerSettings* settings = CreateObject<PlayerSettings>();
        settings->Reset();
        return settings;
    }
};

// Applied to the result of all three readers. It mixes fields the writing test sets, such as
// targetResolution 3, with ones it leaves at their defaults, such as the web height of 600, so a
// reader that slips by a few bytes can show up in either group.
void ExpectFixtureValues(const PlayerSettings& settings)
{
    EXPECT_EQ("Orvix", settings.companyName);
    EXPECT_EQ("Kelvandor", settings.productName);
    EXPECT_EQ(3, settings.targetResolution);
    EXPECT_EQ(3.0f, settings.cursorHotspot.y);
    EXPECT_EQ(600, settings.defaultScreenHeightWeb);
    EXPECT_EQ(-1, settings.androidShowActivityIndicatorOnLoading);
    EXPECT_TRUE(settings.runInBackground);
    EXPECT_TRUE(settings.gpuSkinning);
    EXPECT_FALSE(settings.xboxPIXTextureCapture);
    EXPECT_TRUE(settings.n3dsEnableVSync);
    EXPECT_TRUE(settings.wiiUAllowScreenCapture);
    EXPECT_EQ("com.Company.ProductName", settings.bundleIdentifier);
    // Stops on a wrong count, since the next line indexes element 0. The stop leaves only this
    // function; the calling test goes on.
    ASSERT_EQ(1u, settings.preloadedAssets.size());
    EXPECT_EQ(7, settings.preloadedAssets[0].GetInstanceID());
    EXPECT_TRUE(settings.virtualRealitySupported);
    EXPECT_EQ("p1", settings.cloudProjectId);
    EXPECT_TRUE(settings.cloudEnabled);
}

// An older layout: the two fields under their former names.
struct PlayerSettingsRenamed
{
    // False is the opposite of what Reset gives submitAnalytics, so a reader that ignores the
    // former name leaves true behind and is caught.
    bool enableHWStatistics = false;
    std::string iPhoneBundleVersion = "2.5";

    static const char* GetTypeString() { return "PlayerSettings"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The current layout also writes version 7, so the version number alone does not mark this
        // layout as older.
        transfer.SetVersion(7);
        transfer.Transfer(enableHWStatistics, "enableHWStatistics");
        transfer.Align();
        transfer.Transfer(iPhoneBundleVersion, "iPhoneBundleVersion");
    }
};

// These sit at namespace scope so that lambdas without captures can read them. The value is
// fetched at each query, so a test can change the answer without installing the queries again.
bool s_DevicePresent = false;
bool s_ColorSpaceCapability = false;
} // namespace

TEST_F(PlayerSettingsTest, NewAndResetManagersHaveTheirDefaults)
{
    PlayerSettings* settings = CreateObject<PlayerSettings>();
    EXPECT_TRUE(settings->bundleIdentifier.empty() && settings->bundleVersion.empty());
    EXPECT_TRUE(settings->m_SupportedAspectRatios.others);

    // Both fields are changed before Reset so that keeping and overwriting can be told apart: the
    // name stays, while 9 goes back to 2.
    settings->companyName = "Kept";
    settings->targetDevice = 9;
    settings->Reset();
    EXPECT_EQ("Kept", settings->companyName) << "strings keep their values";
    EXPECT_EQ(2, settings->targetDevice);
    EXPECT_EQ("com.Company.ProductName", settings->bundleIdentifier);
    EXPECT_EQ("1.0", settings->bundleVersion);
    EXPECT_EQ(1024, settings->defaultScreenWidth);
    EXPECT_EQ(768, settings->defaultScreenHeight);
    EXPECT_EQ(4, settings->defaultScreenOrientation);
    for (int orientation = 0; orientation < 4; ++orientation)
        EXPECT_TRUE(settings->IsRotationAllowed(orientation)) << orientation;
    EXPECT_EQ(2, settings->macFullscreenMode);
    EXPECT_TRUE(settings->n3dsEnableSharedListOpt);
}

TEST_F(PlayerSettingsTest, MatchesItsFixtureInEveryReader)
{
    const std::vector<std::uint8_t> fixture = ReadHexFixture("Fixtures/PlayerSettings.hex");
    PlayerSettings* written = NewPlayerSettings();
    written->companyName = "Orvix";
    written->productName = "Kelvandor";
    // 3 passes through a transfer unchanged. With 1 the object would hold 6 after the write below,
    // as the renumbering test shows.
    written->targetResolution = 3;
    written->cursorHotspot = Vector2f(2.0f, 3.0f);
    written->runInBackground = true;
    written->gpuSkinning = true;
    written->n3dsEnableVSync = true;
    written->preloadedAssets.push_back(PPtr<Object>(7));
    written->virtualRealitySupported = true;
    written->cloudProjectId = "p1";
    written->cloudEnabled = true;
    EXPECT_EQ(fixture, Written(*written));

    PlayerSettings* plain = NewPlayerSettings();
    ASSERT_TRUE(ReadPlain(*plain, fixture));
    ExpectFixtureValues(*plain);

    TypeTree tree;
    GenerateTypeTree(*written, tree, kTransferNoFlags);
    EXPECT_EQ(7, tree.Root().GetNode().m_Version);
    EXPECT_STREQ("PPtr<Texture2D>", tree.Root().FindChildByPath("defaultCursor").Type());
    EXPECT_STREQ("AspectRatios", tree.Root().FindChildByPath("m_SupportedAspectRatios").Type());
    EXPECT_STREQ("bool", tree.Root().FindChildByPath("m_SupportedAspectRatios.16:10").Type());

    PlayerSettings* swapped = NewPlayerSettings();
    ASSERT_TRUE(ReadSwapped(*swapped, SwappedCopy(tree, fixture)));
    ExpectFixtureValues(*swapped);

    PlayerSettings* converted = NewPlayerSettings();
    ReadConverting(*converted, tree, fixture);
    ExpectFixtureValues(*converted);
}

TEST_F(PlayerSettingsTest, TargetResolutionIsRenumberedByEveryTransfer)
{
    // Stored value -> value in the object after reading.
    const std::pair<int, int> cases[] = {{1, 6}, {2, 0}, {3, 3}, {0, 0}};
    std::vector<std::uint8_t> bytes = ReadHexFixture("Fixtures/PlayerSettings.hex");
    for (const auto& [stored, read] : cases)
    {
        SCOPED_TRACE(stored);
        // Offset 12 is the low byte of targetResolution. The fixture stores 3 there, so the other
        // bytes of the integer are zero and this one byte sets the whole value.
        bytes[12] = static_cast<std::uint8_t>(stored);
        PlayerSettings* settings = NewPlayerSettings();
        ASSERT_TRUE(ReadPlain(*settings, bytes));
        EXPECT_EQ(read, settings->targetResolution);
    }
    // Writing 1 writes 1 and leaves 6 behind.
    PlayerSettings* settings = NewPlayerSettings();
    settings->targetResolution = 1;
    EXPECT_EQ(1, Written(*settings)[12]);
    EXPECT_EQ(6, settings->targetResolution);
}

TEST_F(PlayerSettingsTest, FormerFieldNamesFillTheCurrentFields)
{
    PlayerSettingsRenamed layout;
    layout.enableHWStatistics = false;
    PlayerSettings* settings = NewPlayerSettings();
    ASSERT_TRUE(settings->submitAnalytics);
    ReadConverting(*settings, GenerateTree(layout), WriteValue(layout));
    EXPECT_FALSE(settings->submitAnalytics);
    EXPECT_EQ("2.5", settings->bundleVersion);
    EXPECT_EQ("com.Company.ProductName", settings->bundleIdentifier) << "not stored: kept";
}

TEST_F(PlayerSettingsTest, ConsistencyRotationAndColorSpaceQueries)
{
    PlayerSettings* settings = NewPlayerSettings();
    settings->m_RenderingPath = 7;
    settings->m_ActiveColorSpace = -2;
    settings->CheckConsistency();
    EXPECT_EQ(3, settings->m_RenderingPath);
    EXPECT_EQ(0, settings->m_ActiveColorSpace);

    {
        // Valid orientations run from 0 to 3, so 4 and -1 are the nearest bad values on each side.
        // The capture must exist before the first call to count both messages.
        LogCapture log;
        EXPECT_FALSE(settings->IsRotationAllowed(4));
        EXPECT_FALSE(settings->IsRotationAllowed(-1));
        EXPECT_EQ(2, log.Count("orientation out of range")) << "once per call";
    }
    // Orientation 3 is governed by the landscape-left flag; clearing it must not affect 2.
    settings->allowedAutorotateToLandscapeLeft = false;
    EXPECT_FALSE(settings->IsRotationAllowed(3));
    EXPECT_TRUE(settings->IsRotationAllowed(2));

    // The wanted space stays 1 from here on. It is returned only when the capability query says
    // yes; a missing query or a false answer gives 0.
    settings->m_ActiveColorSpace = 1;
    EXPECT_EQ(0, settings->GetColorSpaceForDevice()) << "no graphics capability installed";
    GraphicsQueries queries;
    queries.hasColorSpaceCapability = [] { return s_ColorSpaceCapability; };
    SetGraphicsQueries(queries);
    s_ColorSpaceCapability = true;
    EXPECT_EQ(1, settings->GetColorSpaceForDevice());
    s_ColorSpaceCapability = false;
    EXPECT_EQ(0, settings->GetColorSpaceForDevice());
    SetGraphicsQueries(GraphicsQueries());
}

TEST_F(PlayerSettingsTest, LoadInstallsTheDefaultCursorOnlyWithADevice)
{
    PlayerSettings* settings = NewPlayerSettings();
    // A record left from elsewhere would make the null check below fail.
    DestroyCursorRecord();
    settings->OnAfterLoad(1);
    EXPECT_EQ(nullptr, GetCursorRecord()) << "no graphics device";

    GraphicsQueries queries;
    queries.isDevicePresent = [] { return s_DevicePresent; };
    SetGraphicsQueries(queries);
    s_DevicePresent = true;
    // Has to run before mode 2, which creates the record; after that a null check could no longer
    // show that mode 0 did nothing.
    settings->OnAfterLoad(0);
    EXPECT_EQ(nullptr, GetCursorRecord()) << "mode 0 leaves the cursor";
    settings->OnAfterLoad(2);
    ASSERT_NE(nullptr, GetCursorRecord());
    // No texture is referenced: the record exists without a cursor texture.
    EXPECT_EQ(kInstanceIDNone, GetCursorRecord()->defaultCursor.textureInstanceID);
    DestroyCursorRecord();
    SetGraphicsQueries(GraphicsQueries());
}

TEST_F(PlayerSettingsTest, ActiveColorSpaceComesFromTheRegisteredSettings)
{
    EXPECT_EQ(-1, GetActiveColorSpace()) << "no player settings";
    PlayerSettings* settings = NewPlayerSettings();
    SetGlobalManager(kManagerPlayerSettings, settings);
    for (int space : {0, 1})
    {
        // Changed on the object already registered, so the value must be looked up at each call.
        // Unlike GetColorSpaceForDevice, this gives 1 even with no capability query installed.
        settings->m_ActiveColorSpace = space;
        EXPECT_EQ(space, GetActiveColorSpace());
    }
    SetGlobalManager(kManagerPlayerSettings, nullptr);
    EXPECT_EQ(-1, GetActiveColorSpace());
}
