// The connection verifier's log panel, test console and status probe against
// a loopback server, in the content tests' engine with the immediate-mode
// GUI: events go through the GUI dispatcher to each behaviour's OnGUI, and
// what the repaints draw is recorded. The tools switch is the engine's
// development-build flag, as the test sets it, or the race controller's
// testMode.
#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Platform/UIKit/PropertyList.h"
#include "Runtime/Services/Input/InputEventRecord.h"
#include "Runtime/Services/Settings/ScreenManager.h"
#include "Scripts/Game/Boot/ConnectionVerifier.h"
#include "Scripts/Game/Boot/ContentConstants.h"
#include "Scripts/Game/Boot/Diagnostics/DiagnosticsTexts.h"
#include "Scripts/Game/Boot/Diagnostics/VerifierLogPanel.h"
#include "Scripts/Game/Boot/Diagnostics/VerifierStatusProbe.h"
#include "Scripts/Game/Boot/Diagnostics/VerifierTestConsole.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/IMGUI/GUI.h"
#include "Scripts/OrvixEngine/WWW.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Boot/ContentTestSupport.h"
#include "tests/Scripts/Game/Utility/Gui/GuiTestSupport.h"
#include "tests/Support/SizedScreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
using namespace KelvandorTests;
using Kelvandor::ConnectionStatus;
using Kelvandor::ConnectionVerifier;
using Kelvandor::VerificationMethod;
using Kelvandor::VerifierLogPanel;
using Kelvandor::VerifierStatusProbe;
using Kelvandor::VerifierTestConsole;
using OrvixEngine::Rect;

// SetUp puts this text inside the body of /page and leaves it out of /other. As MakeVerifier's
// default expected text, it makes a Custom check pass on /page and end as ContentMismatch on
// /other.
constexpr const char* kExpected = "kelvandor-check-marker";
// The engine's key code of the backspace key.
constexpr int kBackspace = 8;

// DebugBuildFlag reads this on every call, so a test can switch between development and release
// build by assigning it, without registering the internal call again.
std::int32_t s_DebugBuild = 1;
std::int32_t DebugBuildFlag()
{
    return s_DebugBuild;
}

// Null and empty both come out as an empty string, so a check against "" passes for a log that was
// never written as well as for an empty one.
std::string Text(System::String* text)
{
    return text != nullptr ? ScriptStringToUTF8(text) : std::string();
}

// The lines of a running log, without their breaks.
std::vector<std::string> Lines(System::String* log)
{
    // Splits at the break and steps over it by one character, so the break has to be one character
    // long. With a break written as |, the log a|b| gives a and b, and start ends at 4, the length
    // of the whole. A null or empty log gives no lines, which is why callers check the size before
    // they use back() or iterator offsets.
    std::vector<std::string> lines;
    std::string all = Text(log);
    std::size_t start = 0;
    for (std::size_t end; (end = all.find(Kelvandor::LogLineBreak, start)) != std::string::npos;
         start = end + 1)
        lines.push_back(all.substr(start, end - start));
    // Text after the last break is not added to the result, so it is reported here instead of
    // being dropped unnoticed.
    EXPECT_EQ(all.size(), start) << "every line ends with the break";
    return lines;
}

// Compares whole lines, so a line that merely contains the text does not count.
bool HasLine(const std::vector<std::string>& lines, const std::string& line)
{
    for (const std::string& each : lines)
        if (each == line)
            return true;
    return false;
}

int CountStartingWith(const std::vector<std::string>& lines, const std::string& prefix)
{
    int count = 0;
    // A backward search from position 0 can match only at the start of the line, so a prefix that
    // appears later in a line is not counted.
    for (const std::string& each : lines)
        count += each.rfind(prefix, 0) == 0 ? 1 : 0;
    return count;
}

// Fixture shared by the tests below. It gives them the screen, the GUI module, the
// development-build flag and the served pages, and helpers that find a control by repainting and
// then press it where it was drawn. The static verifier instance and race controller outlive a
// test, so they are cleared on both sides of it.
class VerifierDiagnosticsTest : public ContentTest
{
protected:
    void SetUp() override
    {
        ContentTest::SetUp();
        // The panels take halves of the screen.
        if (GetScreenManager() == nullptr)
        {
            // Created only when no screen manager exists. m_OwnsScreen records that, so TearDown
            // releases this one and leaves alone a manager that was there before.
            InitScreenManager(std::make_unique<SizedScreen>(640, 480));
            m_OwnsScreen = true;
        }
        InstallGuiModule(true);
        ConnectionVerifier::instance = nullptr;
        Kelvandor::RaceContext::raceController = nullptr;
        // Resolved at its first call: registered before anything asks.
        s_DebugBuild = 1;
        RegisterInternalCall("OrvixEngine.Debug::get_isDebugBuild()",
                             reinterpret_cast<const void*>(&DebugBuildFlag));
        // The whole body is <p>kelvandor-check-marker</p>, which the log panel's report is later
        // expected to repeat in full.
        m_Server.AddBody("/page", std::string("<p>") + kExpected + "</p>");
        m_Server.AddBody("/other", "<p>nothing of note</p>");
        PlistValue info = PlistValue::Dictionary();
        // These two keys send the MarkerNearStart and RandomPath checks to the loopback server, so
        // a verifier using either method can finish without an outside network.
        info.Set(Kelvandor::MarkerNearStartUrlKey, PlistValue::String(m_Server.Url("/text")));
        info.Set(Kelvandor::RandomPathBaseUrlKey, PlistValue::String(m_Server.Url("/random/")));
        SetInfoPropertyList(info);
    }
    void TearDown() override
    {
        // Left off, so that a caller reaching DebugBuildFlag after this fixture is not told it
        // runs in a development build.
        s_DebugBuild = 0;
        Kelvandor::RaceContext::raceController = nullptr;
        ConnectionVerifier::instance = nullptr;
        RemoveGuiModule();
        if (m_OwnsScreen)
            ReleaseScreenManager();
        ContentTest::TearDown();
    }
    bool m_OwnsScreen = false;

    // A verifier on an object of its own; its Start runs on the next frame.
    ConnectionVerifier* MakeVerifier(VerificationMethod method, const std::string& url = "",
                                     const char* expected = kExpected)
    {
        // The method, address and expected text are assigned after AddComponent but before a frame
        // runs, so Start already finds them in place.
        OrvixEngine::GameObject* owner = Keep(Make("Verifier"));
        auto* verifier = owner->AddComponent<ConnectionVerifier>();
        // A fatal ASSERT cannot be used in a function that returns a value, so this records the
        // failure and the null return below stops the use of the pointer.
        EXPECT_NE(nullptr, verifier);
        if (verifier == nullptr)
            return nullptr;
        verifier->method = method;
        verifier->customUrl = ScriptStringNew(url.c_str());
        verifier->expectedText = ScriptStringNew(expected);
        return verifier;
    }

    // A verifier that turns Online on the first check, and the console.
    VerifierTestConsole* OnlineConsole(ConnectionVerifier*& verifier)
    {
        // The verifier is handed back through the reference and the console as the result.
        // Failures in here do not end the calling test, so callers check HasFatalFailure right
        // afterwards.
        verifier = MakeVerifier(VerificationMethod::MarkerNearStart);
        auto* console = Keep(Make("Console"))->AddComponent<VerifierTestConsole>();
        RunUntil([&] { return verifier->status == ConnectionStatus::Online; });
        EXPECT_TRUE(console->active);
        return console;
    }

    // A repaint (after its layout pass); what it drew.
    static std::vector<DrawnControl> Repainted()
    {
        // Cleared first, so the returned list holds what this one dispatch drew and nothing from
        // an earlier repaint or click.
        ClearDrawnControls();
        DispatchGuiEvent(kEventRepaint);
        return DrawnControls();
    }
    // The screen rectangle of the control drawn with that text in the
    // console's area (controls draw in their area's coordinates).
    static std::optional<Rect> ConsoleControl(const std::string& text, bool isLabel = false)
    {
        // Looking up a control sends a real repaint, so OnGUI runs again with whatever it does
        // besides drawing. The first match wins, and isLabel separates a label from a button or
        // field with the same text. A control drawn at (4, 30) in an area at (10, 100) comes back
        // at (14, 130), ready for ClickAt.
        for (const DrawnControl& drawn : Repainted())
            if (drawn.text == text && drawn.isLabel == isLabel)
                return Rect{drawn.rect.x + VerifierTestConsole::Area().x,
                            drawn.rect.y + VerifierTestConsole::Area().y, drawn.rect.width,
                            drawn.rect.height};
        return std::nullopt;
    }
    // A cell of the method grid: the grid draws its cells in its own
    // rectangle, which starts under the console's second title.
    static std::optional<Rect> GridCell(const std::string& name)
    {
        // Both lookups add the area's origin, so one of the two is taken off again below. With the
        // area at y 240, the title at 100 with height 20 and the cell at 5 in the grid, the
        // lookups give 340 and 245, and 245 + 340 + 20 - 240 = 365, which is 240 + 100 + 20 + 5.
        std::optional<Rect> title = ConsoleControl(Kelvandor::ConsoleTitle, true);
        std::optional<Rect> cell = ConsoleControl(name);
        if (!title.has_value() || !cell.has_value())
            return std::nullopt;
        return Rect{cell->x, cell->y + title->y + title->height - VerifierTestConsole::Area().y,
                    cell->width, cell->height};
    }
    static void ClickAt(const Rect& rect)
    {
        // Presses the centre, so rounding at an edge cannot move the press onto a neighbouring
        // control.
        ClickGui(rect.x + rect.width / 2.0f, rect.y + rect.height / 2.0f);
    }
    // The colour of the label drawn with that text; none when none was.
    static std::vector<float> DrawnColour(const std::vector<DrawnControl>& drawn,
                                          const std::string& text)
    {
        // Returns three components, or an empty vector when the label is missing. The empty one
        // differs from any expected colour, so a label that was not drawn fails the comparison.
        for (const DrawnControl& each : drawn)
            if (each.isLabel && each.text == text)
                return {each.colour[0], each.colour[1], each.colour[2]};
        return {};
    }
    // The console's result line as a repaint draws it: what comes after the
    // fetch row's text field, unless that is already the log (an empty line
    // may draw nothing).
    static std::string ResultLine(VerifierTestConsole* console)
    {
        // Relies on drawing order: the control recorded right after the text field is taken as the
        // result line. The field is recognised by showing testUrl, so a change in the console's
        // order of controls breaks this helper. If the next control shows the log, no result was
        // drawn and the answer is empty.
        const std::vector<DrawnControl> drawn = Repainted();
        const std::string field = Text(console->testUrl);
        for (std::size_t i = 0; i + 1 < drawn.size(); ++i)
            if (!drawn[i].isLabel && drawn[i].text == field)
                return drawn[i + 1].text == Text(console->log) ? std::string() : drawn[i + 1].text;
        // Marks the test as failed but lets it go on, since this helper must still return a
        // string.
        ADD_FAILURE() << "no text field " << field;
        return {};
    }
};

// Builds the line the behaviours are expected to log for a status: the prefix followed by the enum
// value's name, such as Online.
std::string StatusLine(ConnectionStatus status)
{
    return std::string(Kelvandor::StatusLogPrefix) + Text(ScriptToString(status));
}

// Runs one successful Custom check from start to finish and compares the panel's log, the engine's
// reports and the drawn labels with each other.
TEST_F(VerifierDiagnosticsTest, TheLogPanelLogsItsSettingsReportsItsCheckAndDrawsTheLog)
{
    const std::string url = m_Server.Url("/page");
    ConnectionVerifier* verifier = MakeVerifier(VerificationMethod::Custom, url);
    auto* panel = verifier->get_gameObject()->AddComponent<VerifierLogPanel>();
    ASSERT_NE(nullptr, panel);
    ReportCapture reports;
    RunUntil([&] { return verifier->status == ConnectionStatus::Online; });
    // A fatal assertion inside a helper leaves only that helper. Asking here stops the test before
    // it reads a state that was not reached.
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(panel->active);
    EXPECT_NE(nullptr, verifier->customCheck);

    const std::vector<std::string> lines = Lines(panel->log);
    // Guards the iterator range of six taken below. The opening lines are compared in exact order,
    // while the report is looked for anywhere in the log.
    ASSERT_LE(6u, lines.size());
    EXPECT_EQ((std::vector<std::string>{Kelvandor::PanelStartMessage,
                                        std::string(Kelvandor::MethodLogPrefix) + "Custom",
                                        Kelvandor::CustomUrlLogPrefix + url,
                                        std::string(Kelvandor::ExpectedTextLogPrefix) + kExpected,
                                        Kelvandor::CustomCheckSetMessage,
                                        // The loopback address holds the notice's trigger.
                                        Kelvandor::UrlNoticeMessage}),
              std::vector<std::string>(lines.begin(), lines.begin() + 6));
    // The report joins the outcome, the expected text and the full body received, each after its
    // own part of the wording.
    const std::string report = std::string(Kelvandor::CheckReportParts[0]) + "True" +
                               Kelvandor::CheckReportParts[1] + kExpected +
                               Kelvandor::CheckReportParts[2] + "<p>" + kExpected + "</p>";
    EXPECT_TRUE(HasLine(lines, report)) << Text(panel->log);
    // The status is the last line, so the check's report has to be logged before the verifier's
    // status changes.
    EXPECT_EQ(StatusLine(ConnectionStatus::Online), lines.back());
    // Each line also went to the engine log, naming the panel.
    EXPECT_EQ(1, reports.CountContaining(report));
    // Messages and InstanceIDs run in parallel: the same index gives a message and the object it
    // was logged for.
    for (std::size_t i = 0; i < reports.Messages().size(); ++i)
    {
        if (reports.Messages()[i] == Kelvandor::PanelStartMessage)
        {
            EXPECT_EQ(panel->GetInstanceID(), reports.InstanceIDs()[i]);
        }
    }

    // The title, the caption and the values in their colours.
    const std::vector<float> title = {0.9f, 0.95f, 1.0f};
    const std::vector<float> caption = {0.7f, 0.8f, 0.9f};
    const std::vector<float> value = {1.0f, 1.0f, 1.0f};
    // One repaint serves all four colour checks, so they describe the same drawing.
    const std::vector<DrawnControl> drawn = Repainted();
    EXPECT_EQ(title, DrawnColour(drawn, Kelvandor::PanelTitle));
    EXPECT_EQ(caption, DrawnColour(drawn, Kelvandor::StatusCaption));
    EXPECT_EQ(value, DrawnColour(drawn, "Online"));
    EXPECT_EQ(value, DrawnColour(drawn, Text(panel->log))) << "the log in one label";
}

// One failing check. The path is served by the loopback server except for the word refused, which
// the test replaces with an address where nothing listens. The status is both what the test waits
// for and what selects the checks on the log's last lines.
struct CheckCase
{
    const char* name;
    const char* path;
    const char* expected;
    ConnectionStatus status;
    // A line the log must hold (empty: none asked for).
    std::string line;
};

TEST_F(VerifierDiagnosticsTest, TheLogPanelsCheckFailsWithoutTheTextAndAFailedRequestLogsItsError)
{
    // The first case uses the page that does hold the marker. An empty text would be found in any
    // body, so the case shows that a missing expected text counts as a mismatch and not as a
    // match. The second has a text to look for but a body without it, and must log False with the
    // body it received.
    const CheckCase cases[] = {
        {"EmptyExpectedText", "/page", "", ConnectionStatus::ContentMismatch,
         Kelvandor::MissingExpectedTextMessage},
        {"TextAbsent", "/other", kExpected, ConnectionStatus::ContentMismatch,
         std::string(Kelvandor::CheckReportParts[0]) + "False" + Kelvandor::CheckReportParts[1] +
             kExpected + Kelvandor::CheckReportParts[2] + "<p>nothing of note</p>"},
        // The unserved path answers 404, which arrives as an error.
        {"NotFound", "/nowhere", kExpected, ConnectionStatus::RequestFailed, ""},
        {"RefusedPort", "refused", kExpected, ConnectionStatus::RequestFailed, ""},
    };
    for (const CheckCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Port 9 (discard) is closed on the test machines: the connection is refused.
        const std::string url = std::string(c.path) == "refused"
                                    ? std::string("http://127.0.0.1:9/x")
                                    : m_Server.Url(c.path);
        ConnectionVerifier* verifier = MakeVerifier(VerificationMethod::Custom, url, c.expected);
        auto* panel = verifier->get_gameObject()->AddComponent<VerifierLogPanel>();
        ReportCapture quiet;
        // Waits for the exact status of the case, so ending in a different failure does not count
        // as reaching it.
        RunUntil([&] { return verifier->status == c.status; });
        ASSERT_FALSE(HasFatalFailure());
        const std::vector<std::string> lines = Lines(panel->log);
        if (!c.line.empty())
        {
            EXPECT_TRUE(HasLine(lines, c.line)) << Text(panel->log);
        }
        // Needed before back() is used, because an empty log gives an empty vector.
        ASSERT_LE(1u, lines.size());
        if (c.status == ConnectionStatus::RequestFailed)
        {
            // The status line, then the remote configuration's error line.
            ASSERT_LE(2u, lines.size());
            EXPECT_EQ(StatusLine(c.status), lines[lines.size() - 2]);
            // Compared with the verifier's own lastError and not with fixed wording, since the
            // text of a network error depends on the platform. The next check makes sure it is not
            // empty, or a bare prefix would pass.
            EXPECT_EQ(Kelvandor::RequestErrorPrefix + Text(verifier->lastError), lines.back());
            EXPECT_FALSE(Text(verifier->lastError).empty());
        }
        else
        {
            EXPECT_EQ(StatusLine(c.status), lines.back());
        }
        // The loop is stopped before its object is destroyed, and the static instance is cleared,
        // so the next case starts with a verifier of its own and no check left over.
        verifier->StopVerification();
        OrvixEngine::Object::DestroyImmediate(verifier->get_gameObject());
        ConnectionVerifier::instance = nullptr;
    }
}

// Sets the error and the status by hand, so the hint can be tested without a server that has a bad
// certificate.
TEST_F(VerifierDiagnosticsTest, ACertificateErrorAddsTheHintLineAfterTheErrorLine)
{
    ConnectionVerifier* verifier = MakeVerifier(VerificationMethod::Custom, "http://127.0.0.1:9/x");
    auto* panel = verifier->get_gameObject()->AddComponent<VerifierLogPanel>();
    // One frame lets the Starts run. Without it the panel would not yet be active and would miss
    // the status change.
    RunTestFrame(0.0);
    ASSERT_TRUE(panel->active);
    ReportCapture quiet;
    // Has to come before SetStatus: the log is read with no frame in between, so the panel writes
    // its error line during that call and needs the text by then.
    verifier->lastError = ScriptStringNew("SSL certificate problem: expired");
    verifier->SetStatus(ConnectionStatus::RequestFailed);
    const std::vector<std::string> lines = Lines(panel->log);
    ASSERT_LE(3u, lines.size());
    EXPECT_EQ((std::vector<std::string>{StatusLine(ConnectionStatus::RequestFailed),
                                        std::string(Kelvandor::RequestErrorPrefix) +
                                            "SSL certificate problem: expired",
                                        Kelvandor::ErrorHintMessage}),
              std::vector<std::string>(lines.end() - 3, lines.end()));
}

// Counts the notices exactly, so a status reported twice fails as well as one not reported.
TEST_F(VerifierDiagnosticsTest, TheStatusProbeLogsEachStatusAndRechecks)
{
    ConnectionVerifier* verifier = MakeVerifier(VerificationMethod::MarkerNearStart);
    auto* probe = verifier->get_gameObject()->AddComponent<VerifierStatusProbe>();
    ReportCapture reports;
    RunUntil([&] { return verifier->status == ConnectionStatus::Online; });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(probe->IsVerified());
    EXPECT_EQ(1, reports.CountContaining(std::string(Kelvandor::StatusNoticePrefix) + "Online"));
    probe->Recheck();
    // No frame runs between Recheck and this check, so the status must change within the call
    // itself.
    EXPECT_EQ(ConnectionStatus::Checking, verifier->status);
    EXPECT_FALSE(probe->IsVerified());
    EXPECT_EQ(1, reports.CountContaining(std::string(Kelvandor::StatusNoticePrefix) + "Checking"));
}

// One setting of the tools switch. testMode has an effect only when raceController is set, since
// otherwise no controller is made to carry it. The expected value is on when debugBuild is 1, or
// when there is a controller in test mode.
struct SwitchCase
{
    const char* name;
    std::int32_t debugBuild;
    bool raceController;
    bool testMode;
    bool on;
};

// Puts all three tools through each setting and checks the same actions both ways: starting,
// logging, drawing, fetching and rechecking.
TEST_F(VerifierDiagnosticsTest, OffWithoutADevelopmentBuildOrTestModeTheyDrawFetchAndChangeNothing)
{
    const SwitchCase cases[] = {
        {"ReleaseBuild", 0, false, false, false},
        {"ReleaseBuildWithoutTestMode", 0, true, false, false},
        {"ReleaseBuildWithTestMode", 0, true, true, true},
        {"DevelopmentBuild", 1, false, false, true},
    };
    for (const SwitchCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The flag and the race controller are in place before the behaviours are added and their
        // first frame runs, because the switch has to be readable when they start.
        s_DebugBuild = c.debugBuild;
        OrvixEngine::GameObject* race = nullptr;
        if (c.raceController)
        {
            race = Make("Race");
            auto* controller = race->AddComponent<Kelvandor::RaceController>();
            ASSERT_NE(nullptr, controller);
            controller->testMode = c.testMode;
            Kelvandor::RaceContext::raceController = controller;
        }
        ConnectionVerifier* verifier = MakeVerifier(VerificationMethod::MarkerNearStart);
        OrvixEngine::GameObject* owner = verifier->get_gameObject();
        auto* panel = owner->AddComponent<VerifierLogPanel>();
        auto* probe = owner->AddComponent<VerifierStatusProbe>();
        auto* console = Keep(Make("Console"))->AddComponent<VerifierTestConsole>();
        // A path for each case, such as /fetched-ReleaseBuild, keeps the request counts apart, as
        // the server lives through the whole loop.
        const std::string fetched = std::string("/fetched-") + c.name;
        console->testUrl = ScriptStringNew(m_Server.Url(fetched).c_str());
        ReportCapture reports;
        // Online is awaited in the off cases too: the switch turns off the tools, while the
        // verifier itself goes on working.
        RunUntil([&] { return verifier->status == ConnectionStatus::Online; });
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(c.on, panel->active);
        EXPECT_EQ(c.on, probe->active);
        EXPECT_EQ(c.on, console->active);
        EXPECT_EQ(c.on, verifier->customCheck != nullptr) << "the panel's check";
        // Three when off, one from each of the panel, the probe and the console.
        EXPECT_EQ(c.on ? 0 : 3, reports.CountContaining(Kelvandor::DiagnosticsOffMessage));
        EXPECT_EQ(c.on ? 1 : 0,
                  reports.CountContaining(std::string(Kelvandor::StatusNoticePrefix) + "Online"));

        const std::vector<DrawnControl> drawn = Repainted();
        EXPECT_EQ(c.on, !drawn.empty());
        if (c.on)
        {
            std::optional<Rect> button = ConsoleControl(Kelvandor::FetchButton);
            ASSERT_TRUE(button.has_value());
            ClickAt(*button);
        }
        else
        {
            // Presses all over the console's place.
            const Rect area = VerifierTestConsole::Area();
            // A press every 20 units across and 6 down, so a control at least that large inside
            // the area would be hit even though nothing is drawn to aim at.
            for (float y = area.y + 2.0f; y < area.y + area.height; y += 6.0f)
                for (float x = area.x + 2.0f; x < area.x + area.width; x += 20.0f)
                    ClickGui(x, y);
        }
        // Gives a started fetch time to reach the server. The off cases need the wait too, or a
        // count of 0 would only show that the request had not arrived yet.
        Advance(0.5);
        EXPECT_EQ(c.on ? 1u : 0u, Fetches(fetched));
        // When on, the status goes back to Checking at once. When off, the call must leave it at
        // Online.
        probe->Recheck();
        EXPECT_EQ(c.on ? ConnectionStatus::Checking : ConnectionStatus::Online, verifier->status);

        // The next case needs a clean start, so the loop is stopped, all objects of this case are
        // destroyed, and the statics are cleared so that they do not point at destroyed
        // components.
        verifier->StopVerification();
        OrvixEngine::Object::DestroyImmediate(owner);
        OrvixEngine::Object::DestroyImmediate(console->get_gameObject());
        if (race != nullptr)
            OrvixEngine::Object::DestroyImmediate(race);
        Kelvandor::RaceContext::raceController = nullptr;
        ConnectionVerifier::instance = nullptr;
    }
}

// Follows the console's fetch row through its states: nothing fetched, running, done, failed, and
// blocked because the verifier is not Online.
TEST_F(VerifierDiagnosticsTest, TheConsoleFetchesWithItsControlsOffWhileItRunsAndShowsTheResult)
{
    // A desktop player: its text fields take key events (a phone's open the
    // screen keyboard).
    SetPlatform(2);
    ConnectionVerifier* verifier = nullptr;
    VerifierTestConsole* console = OnlineConsole(verifier);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(Kelvandor::DefaultTestUrl, Text(console->testUrl));
    const std::vector<std::string> started = Lines(console->log);
    ASSERT_LE(2u, started.size());
    EXPECT_EQ(Kelvandor::ConsoleStartMessage, started[0]);
    EXPECT_EQ(std::string(Kelvandor::MethodLogPrefix) + "MarkerNearStart", started[1]);
    EXPECT_EQ("", ResultLine(console)) << "nothing before the first fetch";

    const std::string slow = m_Server.Url("/slow");
    console->testUrl = ScriptStringNew(slow.c_str());
    // Both places are found before the press and used again while the fetch runs, when the same
    // spots must no longer react.
    std::optional<Rect> button = ConsoleControl(Kelvandor::FetchButton);
    std::optional<Rect> field = ConsoleControl(slow);
    ASSERT_TRUE(button.has_value());
    ASSERT_TRUE(field.has_value());
    ClickAt(*button);
    ASSERT_TRUE(console->IsFetching());
    // Kept to compare identity later: a second fetch would put another request in testRequest.
    OrvixEngine::WWW* first = console->testRequest;

    // While it runs: the button starts nothing, the field takes no typing,
    // and the line shows the progress in percent.
    ClickAt(*button);
    // No control may hold the keyboard beforehand, or the check after the press on the field could
    // not show that the press gave it nothing.
    ASSERT_EQ(0, OrvixEngine::GUIUtility::get_keyboardControl());
    ClickAt(*field);
    EXPECT_EQ(0, OrvixEngine::GUIUtility::get_keyboardControl()) << "the field took the keyboard";
    // Had the field accepted typing, this would shorten the address from /slow to /slo, which the
    // comparison of testUrl would show.
    DispatchGuiKey(kBackspace);
    EXPECT_EQ(first, console->testRequest);
    EXPECT_EQ(slow, Text(console->testUrl));
    bool sawProgress = false;
    RunUntil(
        [&]
        {
            // Each pass repaints and reads the line anew. The size test leaves at least one
            // character between prefix and suffix, since std::stof throws when it finds no number.
            // With a prefix of 10 characters, a suffix of 1 and 42.5 between them, the line has
            // 15, and substr(10, 4) gives 42.5.
            const std::string line = ResultLine(console);
            const std::string prefix = Kelvandor::FetchProgressPrefix;
            const std::string suffix = Kelvandor::PercentSuffix;
            if (line.rfind(prefix, 0) == 0 && line.size() > prefix.size() + suffix.size() &&
                line.substr(line.size() - suffix.size()) == suffix)
            {
                const float percent = std::stof(
                    line.substr(prefix.size(), line.size() - prefix.size() - suffix.size()));
                EXPECT_GE(percent, 0.0f);
                EXPECT_LE(percent, 100.0f);
                // Stays true once set. The values 0 and 100 do not count, because a line jumping
                // from one to the other would show no progress.
                sawProgress = sawProgress || (percent > 0.0f && percent < 100.0f);
            }
            return !console->IsFetching();
        });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(sawProgress) << "a percentage between 0 and 100 while the pieces arrived";
    EXPECT_EQ(Kelvandor::FetchDoneText, ResultLine(console));
    // One request in spite of the second press on the button.
    EXPECT_EQ(1u, Fetches("/slow"));

    const std::string missing = m_Server.Url("/missing");
    const char* const failures[] = {"missing", "refused", "not an address"};
    // Three ways to fail: the server has no such path, the connection is refused, and the text is
    // not a URL. Each must end as a finished request with an error, which the result line repeats
    // after its prefix.
    for (const char* failure : failures)
    {
        SCOPED_TRACE(failure);
        const std::string url = std::string(failure) == "missing"   ? missing
                                : std::string(failure) == "refused" ? "http://127.0.0.1:9/x"
                                                                    : "not an address";
        console->testUrl = ScriptStringNew(url.c_str());
        button = ConsoleControl(Kelvandor::FetchButton);
        ASSERT_TRUE(button.has_value());
        ClickAt(*button);
        ASSERT_NE(nullptr, console->testRequest);
        RunUntil([&] { return !console->IsFetching(); });
        ASSERT_FALSE(HasFatalFailure());
        const std::string error = Text(console->testRequest->get_error());
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(Kelvandor::FetchErrorPrefix + error, ResultLine(console));
    }
    EXPECT_EQ(1u, Fetches("/missing"));

    // Not Online: the button starts nothing.
    verifier->StopVerification();
    // Follows StopVerification, because a loop still running could set the status again and turn
    // the button back on.
    verifier->SetStatus(ConnectionStatus::ContentMismatch);
    OrvixEngine::WWW* last = console->testRequest;
    console->testUrl = ScriptStringNew(m_Server.Url("/text").c_str());
    // The button is still drawn in this state, so it can be found and pressed. What must not
    // change is testRequest.
    button = ConsoleControl(Kelvandor::FetchButton);
    ASSERT_TRUE(button.has_value());
    ClickAt(*button);
    EXPECT_EQ(last, console->testRequest);

    // No fetch running: a press on the field gives it the keyboard.
    const std::string text = m_Server.Url("/text");
    field = ConsoleControl(text);
    ASSERT_TRUE(field.has_value());
    ClickAt(*field);
    // The counterpart of the earlier check during the fetch: the same kind of press now gives the
    // field the keyboard, so the earlier zero came from the disabled field and not from a press
    // that missed.
    EXPECT_NE(0, OrvixEngine::GUIUtility::get_keyboardControl());
}

// Presses cells of the grid and follows each choice into the verifier's method and the console's
// log, up to the replacement of PlatformDefault by the verification loop.
TEST_F(VerifierDiagnosticsTest, TheConsolesGridWritesTheMethodAndItsButtonRechecks)
{
    ConnectionVerifier* verifier = nullptr;
    VerifierTestConsole* console = OnlineConsole(verifier);
    ASSERT_FALSE(HasFatalFailure());
    verifier->customUrl = ScriptStringNew("http://127.0.0.1/config");
    ASSERT_NE(nullptr, console->methodNames);
    ASSERT_EQ(8, console->methodNames->Length());
    // The order matters as well as the names, since they are compared index by index with the
    // console's list.
    const char* const names[] = {"PlatformDefault", "StatusHeader",   "EmptyBody", "TextPrefix",
                                 "MarkerNearStart", "MarkerAtOffset", "Custom",    "RandomPath"};
    for (std::int32_t i = 0; i < 8; ++i)
        EXPECT_EQ(names[i], Text(console->methodNames->At(i)));

    // Custom: the query text and the address.
    std::optional<Rect> custom = GridCell("Custom");
    ASSERT_TRUE(custom.has_value());
    ClickAt(*custom);
    EXPECT_EQ(VerificationMethod::Custom, verifier->method);
    std::vector<std::string> lines = Lines(console->log);
    // The test has not touched appendRandomQuery yet, so this line also shows that it is on by
    // default.
    EXPECT_EQ(std::string(Kelvandor::CustomChosenPrefix) + Kelvandor::RandomQueryOnText +
                  "http://127.0.0.1/config",
              lines.back());
    verifier->appendRandomQuery = false;
    // Moves away from Custom first, so that the second press on it is a change of method and
    // writes a new line with the query text for off.
    ClickAt(*GridCell("EmptyBody"));
    EXPECT_EQ(VerificationMethod::EmptyBody, verifier->method);
    ClickAt(*custom);
    lines = Lines(console->log);
    EXPECT_EQ(std::string(Kelvandor::CustomChosenPrefix) + Kelvandor::RandomQueryOffText +
                  "http://127.0.0.1/config",
              lines.back());

    // PlatformDefault: the replaced method, once, at a later GUI event.
    const std::string resolved = std::string(Kelvandor::ResolvedMethodPrefix) + "RandomPath";
    std::optional<Rect> platformDefault = GridCell("PlatformDefault");
    ASSERT_TRUE(platformDefault.has_value());
    ClickAt(*platformDefault);
    EXPECT_EQ(VerificationMethod::PlatformDefault, verifier->method);
    // Called for what OnGUI does, not for what it draws: the method is still PlatformDefault here,
    // so the event must not log a replacement.
    Repainted();
    EXPECT_EQ(0, CountStartingWith(Lines(console->log), Kelvandor::ResolvedMethodPrefix));
    // The recheck button: Checking at once, and the loop's next pass replaces
    // the method.
    std::optional<Rect> recheck = ConsoleControl(Kelvandor::RecheckButton);
    ASSERT_TRUE(recheck.has_value());
    ReportCapture quiet;
    ClickAt(*recheck);
    EXPECT_EQ(ConnectionStatus::Checking, verifier->status);
    EXPECT_EQ(StatusLine(ConnectionStatus::Checking), Lines(console->log).back());
    AdvanceUntil([&] { return verifier->method == VerificationMethod::RandomPath; });
    ASSERT_FALSE(HasFatalFailure());
    // The method has been replaced, but no GUI event was sent since, so the console has had no
    // chance to log it.
    EXPECT_EQ(0, CountStartingWith(Lines(console->log), Kelvandor::ResolvedMethodPrefix));
    // The first repaint lets the console notice the replacement. The second shows that it does not
    // log it again, so the count stays at 1.
    Repainted();
    Repainted();
    lines = Lines(console->log);
    EXPECT_EQ(1, CountStartingWith(lines, Kelvandor::ResolvedMethodPrefix));
    EXPECT_TRUE(HasLine(lines, resolved)) << Text(console->log);
}

// SetUp cleared the static instance and no verifier is made here, so all three behaviours start
// with nothing to attach to.
TEST_F(VerifierDiagnosticsTest, WithoutAVerifierEachLogsItsErrorAndDrawsNothing)
{
    auto* console = Keep(Make("Console"))->AddComponent<VerifierTestConsole>();
    OrvixEngine::GameObject* lone = Keep(Make("Lone"));
    auto* panel = lone->AddComponent<VerifierLogPanel>();
    auto* probe = lone->AddComponent<VerifierStatusProbe>();
    ReportCapture reports;
    RunTestFrame(0.0);
    EXPECT_FALSE(console->active);
    EXPECT_FALSE(panel->active);
    EXPECT_FALSE(probe->active);
    EXPECT_FALSE(probe->IsVerified());
    // Must return quietly without a verifier. It comes before the count, so another error of this
    // kind logged by it would make the total 4.
    probe->Recheck();
    ASSERT_EQ(3, reports.CountContaining(Kelvandor::NoVerifierMessage));
    // Each error names the behaviour that logged it.
    std::vector<std::int32_t> named;
    // Searches within the message, in the same way as CountContaining above, so both pick out the
    // same reports.
    for (std::size_t i = 0; i < reports.Messages().size(); ++i)
    {
        if (reports.Messages()[i].find(Kelvandor::NoVerifierMessage) != std::string::npos)
            named.push_back(reports.InstanceIDs()[i]);
    }
    // Both lists are sorted because the order in which the behaviours start is not what is tested.
    // Duplicates remain, so one behaviour logging twice in place of another would still fail.
    std::sort(named.begin(), named.end());
    std::vector<std::int32_t> expected = {console->GetInstanceID(), panel->GetInstanceID(),
                                          probe->GetInstanceID()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, named);
    EXPECT_TRUE(Repainted().empty());
    // The error goes to the engine's reports alone. Text gives "" for a null log too, so this
    // holds whether or not a log string was created.
    EXPECT_EQ("", Text(console->log));
    EXPECT_EQ("", Text(panel->log));
}
} // namespace
