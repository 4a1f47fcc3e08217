/*
 * Checks how a surface's size, the reported orientation and the screen manager's requests combine.
 * Layouts go in through the free function OnUpdateSurfaceSize and results come back from m_Screen
 * or from free getters, so both work on one screen record outside the fixture, which is reset
 * around each test. A requested resolution reaches GetWidth and GetHeight only with the next
 * layout, so the order of calls matters.
 */
#include "Classes/Player/ScreenManagerIPhone.h"

#include <gtest/gtest.h>

namespace
{
class ScreenManagerIPhoneTest : public ::testing::Test
{
protected:
    void SetUp() override { ResetScreenRecord(); }
    void TearDown() override { ResetScreenRecord(); }
    ScreenManagerIPhone m_Screen;
};

TEST_F(ScreenManagerIPhoneTest, SurfaceShapeCorrectsTheReportedOrientation)
{
    struct Case
    {
        unsigned width, height;
        int reported, expected;
    };
    // A wide surface turns 1 into 3 and 2 into 4, a tall one turns 4 into 1 and 3 into 2; a
    // matching value and 0 pass through.
    const Case cases[] = {
        {2048, 1536, 1, 3}, {2048, 1536, 2, 4}, {640, 1136, 4, 1},
        {640, 1136, 3, 2},  {640, 1136, 1, 1},  {640, 1136, 0, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.expected, OnUpdateSurfaceSize(c.width, c.height, c.reported))
            << c.width << "x" << c.height << " reported " << c.reported;
    }
}

TEST_F(ScreenManagerIPhoneTest, RequestedResolutionFollowsTheOrientationsShape)
{
    OnUpdateSurfaceSize(640, 1136, 1);
    // Orientation 1 is upright, so 1024 by 768 is stored swapped, as 768 by 1024.
    m_Screen.RequestResolution(1024, 768, true, -1);
    int width = 0;
    int height = 0;
    GetRequestedRenderingSize(width, height);
    EXPECT_EQ(768, width);
    EXPECT_EQ(1024, height);

    // The next layout makes the request the screen size.
    OnUpdateSurfaceSize(640, 1136, 1);
    EXPECT_EQ(768, m_Screen.GetWidth());
    EXPECT_EQ(1024, m_Screen.GetHeight());
}

TEST_F(ScreenManagerIPhoneTest, NoRequestLeavesTheSurfaceSize)
{
    m_Screen.RequestResolution(0, 0, true, -1);
    OnUpdateSurfaceSize(640, 1136, 1);
    EXPECT_EQ(640, m_Screen.GetWidth());
    EXPECT_EQ(1136, m_Screen.GetHeight());
    EXPECT_EQ(60, m_Screen.DisplayMode().refreshRate);
}

TEST_F(ScreenManagerIPhoneTest, AutorotationAnswersTheCurrentOrientation)
{
    OnUpdateSurfaceSize(1136, 640, 3);
    m_Screen.RequestOrientation(5);
    EXPECT_TRUE(IsAutorotating());
    EXPECT_EQ(3, GetRequestedOrientation());
    OnUpdateSurfaceSize(640, 1136, 1);
    EXPECT_EQ(1, GetRequestedOrientation());
}

TEST_F(ScreenManagerIPhoneTest, SleepTimeoutSwitchesTheIdleTimer)
{
    EXPECT_EQ(15, m_Screen.GetSleepTimeout());
    m_Screen.SetSleepTimeout(-1);
    EXPECT_EQ(-1, m_Screen.GetSleepTimeout());
    // 30 is not kept: it reads back as 15.
    m_Screen.SetSleepTimeout(30);
    EXPECT_EQ(15, m_Screen.GetSleepTimeout());
}
} // namespace
