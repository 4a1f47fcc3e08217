/*
 * Checks the screen manager by calling it and then reading what a fake screen recorded. Resolution
 * and full-screen requests are held as pending values until ApplyPendingResolution turns them into
 * one recorded change, so each test queues first, applies second and compares last. The fixture
 * replaces the fake screen for each test, while the blit texture factory and the list of created
 * IDs are process-wide and have to be cleared by the test that uses them.
 */
#include "Runtime/Services/Settings/PlayerSettings.h"
#include "Runtime/Services/Settings/ScreenManager.h"

#include "SettingsTestSupport.h"

namespace
{
class ScreenManagerTest : public SettingsTest
{
};

// IDs of the objects the factory below made. Its size tells how many times the factory ran.
std::vector<InstanceID> s_Created;

// Stands in for the lower-resolution blit texture.
Object* CreateStandInTexture()
{
    // The class only has to be one that can be created by ID, because the test looks at identity,
    // hide flags and lifetime.
    Object* object = Object::CreateByClassID(PlayerSettings::kClassID, kInstanceIDNone, kMemManager,
                                             kCreateObjectDefault);
    s_Created.push_back(object->GetInstanceID());
    return object;
}
} // namespace

TEST_F(ScreenManagerTest, RequestsOfOneFrameCollapseIntoTheLastAndApplyOnce)
{
    m_Screen->RequestResolution(800, 600, true, 30);
    // Replaces the first request as a whole: neither its full-screen flag nor its rate of 30
    // survives.
    m_Screen->RequestResolution(1024, 768, false, 0);
    EXPECT_TRUE(m_Screen->ApplyPendingResolution());
    EXPECT_EQ((std::vector<ResolutionChange>{{1024, 768, false, 0}}), m_Screen->changes);

    // Nothing pending: no call.
    EXPECT_FALSE(m_Screen->HasPendingResolution());
    EXPECT_FALSE(m_Screen->ApplyPendingResolution());
    EXPECT_EQ(1u, m_Screen->changes.size());
}

TEST_F(ScreenManagerTest, FullScreenSwitchQueuesOnlyAChangeAndKeepsTheCurrentMode)
{
    m_Screen->SetFullScreen(false);
    EXPECT_FALSE(m_Screen->HasPendingResolution()) << "already windowed";

    m_Screen->SetFullScreen(true);
    // The width stays unrequested, so the size has to be filled in from the current mode when the
    // change is applied.
    EXPECT_EQ(ScreenManager::kNotRequested, m_Screen->GetRequestedWidth());
    EXPECT_EQ(1, m_Screen->GetRequestedFullScreen());
    // Switching back within the frame compares against the pending value.
    m_Screen->SetFullScreen(true);
    EXPECT_EQ(1, m_Screen->GetRequestedFullScreen());
    // The screen itself is still windowed. Compared with that, this call would count as no change
    // and wrongly leave the pending 1 in place.
    m_Screen->SetFullScreen(false);
    EXPECT_EQ(0, m_Screen->GetRequestedFullScreen());
    m_Screen->SetFullScreen(true);

    EXPECT_TRUE(m_Screen->ApplyPendingResolution());
    // 640, 480 and 60 are the fake screen's current mode, and only the full-screen flag comes from
    // the request.
    EXPECT_EQ((std::vector<ResolutionChange>{{640, 480, true, 60}}), m_Screen->changes);
}

TEST_F(ScreenManagerTest, OrientationMaskFollowsEnableCallsAndPlayerSettings)
{
    PlayerSettings* settings = CreateObject<PlayerSettings>();
    settings->Reset();
    settings->allowedAutorotateToPortraitUpsideDown = false;
    m_Screen->ApplyPlayerRotationSettings(*settings);
    EXPECT_EQ(kAllowPortrait | kAllowLandscapeLeft | kAllowLandscapeRight,
              m_Screen->GetAllowedOrientations());
    // One settings call causes four attempts, although only three orientations end up allowed.
    EXPECT_EQ(4, m_Screen->rotationAttempts) << "the shell is asked after every change";

    m_Screen->EnableOrientation(kAllowLandscapeLeft, false);
    EXPECT_EQ(kAllowPortrait | kAllowLandscapeRight, m_Screen->GetAllowedOrientations());
    EXPECT_FALSE(m_Screen->IsOrientationAllowed(kOrientationLandscapeLeft));
    EXPECT_TRUE(m_Screen->IsOrientationAllowed(kOrientationLandscapeRight));
    // 0 names no orientation, so it must not pass as allowed.
    EXPECT_FALSE(m_Screen->IsOrientationAllowed(0));
}

TEST_F(ScreenManagerTest, SettingsOrientationsMapToScreenOrientations)
{
    // Settings numbering -> requested screen orientation; out of range ignored.
    const std::pair<int, int> cases[] = {{0, 1}, {1, 2}, {2, 4}, {3, 3}, {4, 3}, {-1, 3}};
    // The manager is not reset between rows. The rows for 4 and -1 expect the 3 that the row {3,
    // 3} left behind, so the order of the table matters.
    for (const auto& [settingsOrientation, requested] : cases)
    {
        SCOPED_TRACE(settingsOrientation);
        m_Screen->RequestOrientationFromSettings(settingsOrientation);
        EXPECT_EQ(requested, m_Screen->GetRequestedOrientation());
    }
}

TEST_F(ScreenManagerTest, CursorLockAndInsideWindowFlags)
{
    m_Screen->EnableCursorLock(true);
    // The fake starts in lock mode 1, which makes the later drop to 0 visible.
    EXPECT_EQ(1, m_Screen->lockMode) << "allowing the lock leaves the mode";
    m_Screen->EnableCursorLock(false);
    EXPECT_EQ(0, m_Screen->lockMode);
    EXPECT_FALSE(m_Screen->IsCursorLockAllowed());

    // Written straight to the field, so visibilityCalls is still 0 and the single call counted
    // below comes from SetCursorInsideWindow.
    m_Screen->cursorVisible = false;
    m_Screen->SetCursorInsideWindow(true);
    EXPECT_TRUE(m_Screen->IsCursorInsideWindow());
    EXPECT_EQ(1, m_Screen->visibilityCalls) << "visibility is applied again";
    EXPECT_FALSE(m_Screen->cursorVisible);
}

TEST_F(ScreenManagerTest, BlitTextureIsMadeOnceThroughTheInstalledFactory)
{
    {
        ClearLogMessagesOnce();
        // The inner block ends the capture, which removes the log hooks before the factory part
        // starts.
        LogCapture log;
        EXPECT_EQ(nullptr, m_Screen->BlitTexture());
        EXPECT_EQ(1, log.Count("no texture factory is installed"));
    }
    SetBlitTextureFactory(&CreateStandInTexture);
    s_Created.clear();
    Object* texture = m_Screen->BlitTexture();
    ASSERT_NE(nullptr, texture);
    // The second call must return the cached object, and the factory count stays at 1.
    EXPECT_EQ(texture, m_Screen->BlitTexture());
    EXPECT_EQ(1u, s_Created.size());
    EXPECT_EQ(61, texture->GetHideFlags());

    // Deleted by engine clean-up: a later call makes a new one, never a
    // dangling pointer.
    DestroyObjectNow(texture);
    Object* again = m_Screen->BlitTexture();
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(2u, s_Created.size());
    // The factory's objects are not in the fixture's list, so TearDown would not destroy this one.
    DestroyObjectNow(again);
    // The factory pointer outlives the test, and the first check above relies on none being
    // installed.
    SetBlitTextureFactory(nullptr);
}
