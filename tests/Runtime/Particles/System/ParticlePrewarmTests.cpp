// Where a restarted simulation begins in the cycle and how long it runs.
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "tests/Support/EngineClasses.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <vector>

namespace
{
// The message pointer belongs to the caller, so the text is copied into a string that can still be
// compared after the call under test has returned.
struct PrewarmReport
{
    std::string text;
    std::int32_t instanceID;
};
std::vector<PrewarmReport> s_PrewarmReports;

// The parameter list is the one SetLogMessageHook takes; of it, just the message and the instance
// ID are kept, since the tests check nothing else.
void CollectPrewarmReport(const char* message, std::string&, std::string&, int, std::string&, int&, int,
                          std::int32_t instanceID)
{
    s_PrewarmReports.push_back({message, instanceID});
}
bool SilencePrewarmConsole(int, const char*, va_list)
{
    return false;
}

class ParticlePrewarmTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartEngineObjectsForTest();
        // The vector is shared by the tests of this file, so a report left by an earlier test
        // would break the empty and count checks.
        s_PrewarmReports.clear();
        SetLogMessageHook(&CollectPrewarmReport);
        SetConsolePrintHook(&SilencePrewarmConsole);
    }
    void TearDown() override
    {
        // The hooks come off before the engine objects stop, so messages from the shutdown are not
        // collected.
        SetLogMessageHook(nullptr);
        SetConsolePrintHook(nullptr);
        StopEngineObjectsForTest();
    }

    static ParticleSystem& NewSystem(InstanceID instanceID, float duration, float lifetime, bool looping,
                                     bool prewarm)
    {
        auto& made = *static_cast<ParticleSystem*>(
            Object::CreateByClassID(ParticleSystem::kClassID, instanceID, kMemBaseObject, kCreateObjectDefault));
        // Reset runs before the fields are set, so it cannot overwrite them.
        made.Reset();
        made.GetMainState().lengthInSec = duration;
        made.GetMainState().looping = looping;
        made.GetMainState().prewarm = prewarm;
        made.GetModules().initial.startLifetime.scalar = lifetime;
        made.GetModules().emission.rate.scalar = 10.0f;
        return made;
    }
};
} // namespace

TEST_F(ParticlePrewarmTest, PrewarmStartsOneLifetimeBeforeTheCycleEnds)
{
    ParticleSystem& system = NewSystem(90, 5.0f, 2.0f, true, true);
    float simulated = -1.0f;
    // The cycle lasts 5 s and particles live 2 s, so the run starts at 5 - 2 = 3 and covers the
    // last 2 s. The -1 put into simulated beforehand shows that the call writes it.
    ASSERT_TRUE(system.ComputePrewarmStart(simulated, 0.0f, 0.02f));
    EXPECT_FLOAT_EQ(2.0f, simulated);
    EXPECT_FLOAT_EQ(3.0f, system.GetState().time);
    // The carry of a system that had emitted all along, seen from behind.
    EXPECT_GT(system.GetState().emission.carry, 0.0f);
    EXPECT_LE(system.GetState().emission.carry, 1.0f + 1e-4f);
    EXPECT_TRUE(s_PrewarmReports.empty());
}

TEST_F(ParticlePrewarmTest, WithoutPrewarmTheRunIsCutToTheRequestedTime)
{
    ParticleSystem& system = NewSystem(92, 5.0f, 2.0f, true, false);
    float simulated = -1.0f;
    // The requested 10 s are two whole cycles. Only particles born in the last 2 s can still live,
    // so the run starts at 8 s, which is 3 s into the second cycle.
    ASSERT_TRUE(system.ComputePrewarmStart(simulated, 10.0f, 0.25f));
    EXPECT_FLOAT_EQ(2.0f, simulated);
    EXPECT_FLOAT_EQ(3.0f, system.GetState().time);

    ParticleSystem& shortRun = NewSystem(94, 5.0f, 2.0f, true, false);
    // Half a second is shorter than the 2 s lifetime, so nothing can be skipped and the run starts
    // at 0.
    ASSERT_TRUE(shortRun.ComputePrewarmStart(simulated, 0.5f, 0.25f));
    EXPECT_FLOAT_EQ(0.5f, simulated);
    EXPECT_FLOAT_EQ(0.0f, shortRun.GetState().time);
}

TEST_F(ParticlePrewarmTest, NonLoopingSystemPastItsEndFailsQuietly)
{
    ParticleSystem& system = NewSystem(96, 5.0f, 2.0f, false, false);
    float simulated = 0.0f;
    // By 7.5 s the last particle, born at 5 s at the latest, has been dead since 7 s. That is an
    // ordinary outcome, so it returns false without a report.
    EXPECT_FALSE(system.ComputePrewarmStart(simulated, 7.5f, 0.02f));
    EXPECT_TRUE(s_PrewarmReports.empty());
}

TEST_F(ParticlePrewarmTest, HugeLifetimeReportsThePrecisionIssueWithTheSystemsID)
{
    ParticleSystem& system = NewSystem(98, 5.0f, 1e6f, true, true);
    float simulated = 0.0f;
    // Near 1e6 neighbouring floats lie 0.0625 apart, so adding a step of 0.02 s would round back
    // to the same value.
    EXPECT_FALSE(system.ComputePrewarmStart(simulated, 0.0f, 0.02f));
    ASSERT_EQ(1u, s_PrewarmReports.size());
    EXPECT_EQ("Precision issue while prewarming particle system - 'Duration' or 'Start Lifetime' is likely a too "
              "large value.",
              s_PrewarmReports[0].text);
    EXPECT_EQ(system.GetInstanceID(), s_PrewarmReports[0].instanceID);
}
