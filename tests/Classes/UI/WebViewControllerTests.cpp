// The in-app web page: its fixed layout, what showing it does on a platform
// without a web view, the error page with its description escaped, and Close.
#include "Classes/Player/PlayerStages.h"
#include "Classes/UI/WebViewController.h"
#include "Platform/UIKit/Application.h"
#include "tests/Classes/UI/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Takes a web view controller through construction, load, failure and close, and reads back its
// frames, window flags and HTML. load checks the address, puts the page and its button into the
// key window and ends in the error page, which is the escaped description between these two
// strings. action undoes the display and resumes the player. Status bar and pause state belong to
// the process, so the fixture resets them after each test.
constexpr const char* kErrorPageStart = "<html><center><font size=+5 color='red'>An error occurred:<br>";
constexpr const char* kErrorPageEnd = "</font></center></html>";

class WebViewControllerTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        SetPlayerPause(kPlayerRunning, true);
        SetStatusBarHidden(false);
    }
};

void ExpectFrame(const WebViewFrame& expected, const WebViewFrame& actual)
{
    EXPECT_EQ(expected.x, actual.x);
    EXPECT_EQ(expected.y, actual.y);
    EXPECT_EQ(expected.width, actual.width);
    EXPECT_EQ(expected.height, actual.height);
}

TEST_F(WebViewControllerTest, ShowingAPageHereLogsTheAddressAndShowsTheErrorPage)
{
    WebViewController controller;
    // The parts fill a 320 by 480 screen without a gap: the page starts at 16 and is 432 high, so
    // it ends at 448, where the button's 32 begin.
    ExpectFrame(WebViewFrame{0, 16, 320, 432}, controller.webView().frame);
    ExpectFrame(WebViewFrame{0, 448, 320, 32}, controller.closeButton().frame);
    EXPECT_EQ("Close", controller.closeButton().title);
    EXPECT_TRUE(controller.closeButton().clearBackground);
    EXPECT_TRUE(controller.webView().whiteBackground && controller.webView().scalesPageToFit);
    // Constructing the controller shows nothing; the page enters the window only through load.
    EXPECT_FALSE(controller.webView().IsInKeyWindow());

    // Hidden beforehand, so that a visible status bar afterwards proves load changed it.
    SetStatusBarHidden(true);
    ConsoleCapture console;
    controller.load("https://example.com/news?id=4");
    EXPECT_TRUE(controller.webView().IsInKeyWindow());
    EXPECT_TRUE(controller.closeButton().inKeyWindow);
    EXPECT_FALSE(IsStatusBarHidden());
    EXPECT_NE(std::string::npos,
              console.Text().find("Web pages cannot be shown on this platform: https://example.com/news?id=4"));
    EXPECT_EQ(std::string(kErrorPageStart) + "Web pages cannot be shown on this platform" + kErrorPageEnd,
              controller.webView().LoadedHTML());
}

TEST_F(WebViewControllerTest, OnlyWebAddressesAreTakenAndErrorTextIsEscaped)
{
    struct Case
    {
        const char* text;
        bool taken;
    };
    // The scheme may be in upper case, and an accepted address is returned exactly as written. An
    // empty host, a space or a line break makes an address invalid even behind a correct scheme.
    const Case cases[] = {
        {"http://example.com", true},          {"HTTPS://example.com/a#b", true},
        {"javascript:alert(1)", false},        {"file:///etc/passwd", false},
        {"https://", false},                   {"https:///path", false},
        {"https://exa mple.com", false},       {"https://example.com/\n<script>", false},
        {"", false},                           {"ftp://example.com", false},
    };
    for (const Case& c : cases)
    {
        // Starts non-empty to show that a refused text also clears the output, so no earlier
        // address can be used by mistake.
        std::string address = "stale";
        EXPECT_EQ(c.taken, WebAddressFromText(c.text, address)) << c.text;
        EXPECT_EQ(c.taken ? std::string(c.text) : std::string(), address) << c.text;
    }

    WebViewController controller;
    ConsoleCapture console;
    controller.load("javascript:alert(1)");
    EXPECT_EQ(std::string::npos, console.Text().find("alert")) << "refused text is not echoed";
    // The refused address still produces a page, with a reason of its own.
    EXPECT_NE(std::string::npos, controller.webView().LoadedHTML().find("not a web address"));

    // Called directly to pass in a description with all five special characters. Each is replaced
    // once: the lone ampersand becomes &amp; while the one inside &lt; is not escaped again.
    controller.WebViewDidFailLoad(controller.webView(), "<script>alert('x')</script> & \"more\"");
    EXPECT_EQ(std::string(kErrorPageStart) +
                  "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; &quot;more&quot;" + kErrorPageEnd,
              controller.webView().LoadedHTML());
}

TEST_F(WebViewControllerTest, CloseRemovesThePageHidesTheStatusBarAndResumesEachTime)
{
    WebViewController controller;
    {
        // The capture covers only the load, whose message is of no interest here.
        ConsoleCapture console;
        controller.load("https://example.com");
    }
    // Paused first, since a player that was already running could not show that action resumes it.
    SetPlayerPause(kPlayerPausedInBackground, true);
    controller.action();
    EXPECT_FALSE(controller.webView().IsInKeyWindow());
    EXPECT_FALSE(controller.closeButton().inKeyWindow);
    EXPECT_TRUE(IsStatusBarHidden());
    EXPECT_EQ(kPlayerRunning, GetPlayerPause());

    SetPlayerPause(kPlayerPausedInBackground, true);
    // A second close has no page to remove, but it must still resume the player instead of
    // returning early.
    controller.action();
    EXPECT_FALSE(controller.webView().IsInKeyWindow()) << "nothing left to remove";
    EXPECT_EQ(kPlayerRunning, GetPlayerPause()) << "resumed again";
}
} // namespace
