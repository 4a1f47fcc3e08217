// The boot's start trigger inside the whole player on a manual clock, one
// player per case, on a scene the data builder makes from
// Fixtures/Boot/trigger-scene.json: a boot loader with no catalog, so a boot
// that starts stops at once for the missing catalog (and only an Online
// status could start it again).
#include "Scripts/Game/Boot/BootLoader.h"

#include "Runtime/Base/Sync/Clock.h"
#include "Scripts/Game/Boot/ConnectionVerifier.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "tests/Classes/Shell/InProcessPlayer.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Support/GamePlayerSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>

namespace
{
using Kelvandor::BootLoader;
using Kelvandor::ConnectionStatus;

constexpr const char* kStartLog = "Boot: starting, online ";
constexpr const char* kDelayedLog = "Boot: no answer from the connection check, starting";
constexpr const char* kWaitLog = "Boot: waiting for the connection check";

// Monotonic time that moves only when told.
class ManualClock : public ClockSource
{
public:
    std::uint64_t MonotonicNanoseconds() override { return m_Nanoseconds.load(); }
    std::int64_t RealTimeNanoseconds() override { return 0; }
    void Advance(double seconds) { m_Nanoseconds += static_cast<std::uint64_t>(seconds * 1e9); }

private:
    std::atomic<std::uint64_t> m_Nanoseconds{5000ull * 1000000000ull};
};

constexpr double kFrame = 1.0 / 60.0;

ManualClock& Clock()
{
    static ManualClock clock;
    return clock;
}

// Frames of 1/60 s for that many seconds.
void RunSeconds(double seconds)
{
    const int frames = static_cast<int>(seconds / kFrame + 0.5);
    for (int i = 0; i < frames; ++i)
    {
        Clock().Advance(kFrame);
        KelvandorTests::StepFrames(1);
    }
}

BootLoader* StartPlayer()
{
    SetClockSource(&Clock());
    InProcessPlayer::Start(ORVIX_BOOT_TRIGGER_BUNDLE, 32, 32);
    RunSeconds(2 * kFrame);
    return KelvandorTests::FindBehaviour<BootLoader>("Boot");
}

void Status(ConnectionStatus status)
{
    Kelvandor::EventMessenger<ConnectionStatus>::Broadcast(
        Kelvandor::EventNames::ConnectionStatusChanged(), status,
        Kelvandor::BroadcastMode::ListenerOptional);
}
} // namespace

TEST(BootTrigger, CheckingThenOnlineWithinFourSecondsStartsAtTheOnlineAndTheTimerNeverFires)
{
    BootLoader* loader = StartPlayer();
    ASSERT_NE(nullptr, loader);
    ReportCapture reports;
    Status(ConnectionStatus::Checking);
    EXPECT_EQ(1, reports.CountContaining(kWaitLog));
    RunSeconds(3.0);
    EXPECT_EQ(0, reports.CountContaining(kStartLog));
    Status(ConnectionStatus::Online);
    EXPECT_EQ(1, reports.CountContaining(kStartLog));
    RunSeconds(3.0);
    EXPECT_EQ(0, reports.CountContaining(kDelayedLog));
    EXPECT_EQ(1, reports.CountContaining(kStartLog));
}

TEST(BootTrigger, NoNetworkFirstStartsAtOnceAndAStatusAfterTheStartDoesNothing)
{
    BootLoader* loader = StartPlayer();
    ASSERT_NE(nullptr, loader);
    ReportCapture reports;
    Status(ConnectionStatus::NoNetwork);
    EXPECT_EQ(1, reports.CountContaining(std::string(kStartLog) + "False"));
    EXPECT_TRUE(loader->bootStarted);
    // In the same frame, while the boot runs.
    Status(ConnectionStatus::Online);
    Status(ConnectionStatus::Checking);
    EXPECT_EQ(0, reports.CountContaining(kWaitLog));
    RunSeconds(5.0);
    EXPECT_EQ(1, reports.CountContaining(kStartLog));
    EXPECT_EQ(0, reports.CountContaining(kDelayedLog));
}

TEST(BootTrigger, TwoCheckingsStartTwoTimersAndTheFirstToFireBoots)
{
    BootLoader* loader = StartPlayer();
    ASSERT_NE(nullptr, loader);
    ReportCapture reports;
    Status(ConnectionStatus::Checking);
    RunSeconds(1.0);
    Status(ConnectionStatus::Checking);
    EXPECT_EQ(2, reports.CountContaining(kWaitLog));
    RunSeconds(2.9);
    EXPECT_EQ(0, reports.CountContaining(kStartLog));
    RunSeconds(0.2);
    EXPECT_EQ(1, reports.CountContaining(kDelayedLog));
    EXPECT_EQ(1, reports.CountContaining(kStartLog));
    // The boot stops for the missing catalog before the second timer fires;
    // that timer does not start it again.
    RunSeconds(0.5);
    EXPECT_FALSE(loader->bootStarted);
    EXPECT_EQ(1, reports.CountContaining("Boot: missing content"));
    RunSeconds(1.0);
    EXPECT_EQ(1, reports.CountContaining(kDelayedLog));
    EXPECT_EQ(1, reports.CountContaining(kStartLog));
}
