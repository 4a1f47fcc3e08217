/*
 * Checks the order in which registered start-up and shut-down callbacks run, using one
 * process-wide table. Callbacks append signed names to g_Calls, so a test compares a whole run
 * with one expected list. Start-up sorts by order number and skips entries already marked as
 * started, while shut-down goes through the table backwards without looking at that mark. The
 * fixture swaps the table's contents out and back, because registrations made before the tests
 * must survive them.
 */
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Registrar/Internal/StartupShutdownTable.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> g_Calls;

// User data is the entry's name; the callbacks log "+name" and "-name".
void Startup(void* userData)
{
    g_Calls.push_back(std::string("+") + static_cast<const char*>(userData));
}

void Shutdown(void* userData)
{
    g_Calls.push_back(std::string("-") + static_cast<const char*>(userData));
}

// Registers another entry while the start-up pass is still running, to show that the pass picks up
// entries added under it.
void StartupThatRegistersLate(void* userData)
{
    Startup(userData);
    // Lands behind the current entry although its order number is lower.
    RegisterStartupShutdownCallbacks(Startup, Shutdown, -5, const_cast<char*>("late"));
}

// Re-enters the start-up run from inside a callback. This ends only because an entry counts as
// started before its callback is called; otherwise the nested run would call this function again
// without end.
void StartupThatRunsStartupAgain(void* userData)
{
    Startup(userData);
    RunStartupCallbacks();
}

// Death tests match stderr; the console writes to stdout.
bool ConsoleToStderr(int, const char* format, va_list args)
{
    std::vfprintf(stderr, format, args);
    return false;
}

// Each test starts from an empty table and leaves it empty; registrations made
// by the test program's own static initialisation are kept aside.
class Registrar : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Saved = GetStartupShutdownTable();
        // Resetting the count is enough to make the table look empty, as the entries were copied
        // into m_Saved beforehand.
        GetStartupShutdownTable().count = 0;
        g_Calls.clear();
    }
    // Assigns the whole table back, which drops whatever the test registered and restores the
    // saved entries with their started flags.
    void TearDown() override { GetStartupShutdownTable() = m_Saved; }

    StartupShutdownTable m_Saved;
};
} // namespace

TEST_F(Registrar, StartsInAscendingOrderAndShutsDownInReverse)
{
    // User data is a void pointer, hence the const_cast. The callbacks only read the text, and
    // string literals outlive the table entries that point to them.
    StartupShutdownRegistrar a(Startup, Shutdown, 1, const_cast<char*>("a"));
    StartupShutdownRegistrar b(Startup, Shutdown, 0, const_cast<char*>("b"));
    StartupShutdownRegistrar c(Startup, Shutdown, -1, const_cast<char*>("c"));
    StartupShutdownRegistrar d(Startup, Shutdown, 0, const_cast<char*>("d"));

    RunStartupCallbacks();
    // Equal order numbers keep their registration order.
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"+c", "+b", "+d", "+a"}));

    g_Calls.clear();
    RunShutdownCallbacks();
    // The exact reverse of the start-up list, so b and d, which share order 0, swap places too.
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"-a", "-d", "-b", "-c"}));
}

TEST_F(Registrar, SecondStartupRunOnlyRunsNewEntries)
{
    RegisterStartupShutdownCallbacks(Startup, nullptr, 0, const_cast<char*>("a"));
    RunStartupCallbacks();
    RegisterStartupShutdownCallbacks(Startup, nullptr, -1, const_cast<char*>("b"));
    RunStartupCallbacks();
    // A third run with nothing new registered must add no calls.
    RunStartupCallbacks();
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"+a", "+b"}));
    // The second run sorted the table: the newer, lower-ordered entry first.
    const StartupShutdownTable& table = GetStartupShutdownTable();
    ASSERT_EQ(table.count, 2);
    EXPECT_STREQ(static_cast<const char*>(table.entries[0].userData), "b");
    EXPECT_TRUE(table.entries[0].started);
    EXPECT_TRUE(table.entries[1].started);
}

TEST_F(Registrar, ShutdownRunsEvenWithoutStartupAndLeavesFlags)
{
    RegisterStartupShutdownCallbacks(nullptr, Shutdown, 0, const_cast<char*>("only-shutdown"));
    RegisterStartupShutdownCallbacks(Startup, nullptr, 0, const_cast<char*>("only-startup"));
    // The entry without a shut-down callback is passed over, and the other one is called although
    // it was not started.
    RunShutdownCallbacks();
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"-only-shutdown"}));
    EXPECT_FALSE(GetStartupShutdownTable().entries[1].started);

    g_Calls.clear();
    RunStartupCallbacks();
    RunShutdownCallbacks();
    // The shut-down callback runs a second time here, since no flag records that it already ran.
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"+only-startup", "-only-shutdown"}));
}

TEST_F(Registrar, EntryRegisteredByAStartupCallbackRunsInTheSamePass)
{
    RegisterStartupShutdownCallbacks(StartupThatRegistersLate, Shutdown, 0,
                                     const_cast<char*>("first"));
    RegisterStartupShutdownCallbacks(Startup, Shutdown, 1, const_cast<char*>("second"));
    RunStartupCallbacks();
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"+first", "+second", "+late"}));

    g_Calls.clear();
    RunShutdownCallbacks();
    // Shut-down follows the table as it stands and does not sort it again: "late" sits last and
    // goes first, in spite of its order number -5.
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"-late", "-second", "-first"}));
}

TEST_F(Registrar, NestedStartupRunDoesNotRunAnEntryTwice)
{
    RegisterStartupShutdownCallbacks(StartupThatRunsStartupAgain, nullptr, 0,
                                     const_cast<char*>("outer"));
    RegisterStartupShutdownCallbacks(Startup, nullptr, 1, const_cast<char*>("next"));
    RunStartupCallbacks();
    // The nested run starts "next", and the outer run then finds it marked and skips it.
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"+outer", "+next"}));
}

TEST_F(Registrar, TableHolds350EntriesAndThe351stIsFatal)
{
    // i % 3 - 1 cycles through -1, 0 and 1, so the table fills with mixed order numbers.
    for (int i = 0; i < kMaxStartupShutdownEntries; ++i)
        RegisterStartupShutdownCallbacks(nullptr, nullptr, i % 3 - 1);
    EXPECT_EQ(GetStartupShutdownTable().count, 350);

    EXPECT_DEATH(
        {
            SetConsolePrintHook(ConsoleToStderr);
            RegisterStartupShutdownCallbacks(nullptr, nullptr, 0);
        },
        "Too many start-up/shut-down registrations: the table holds 350 entries");
    // The death test's statement runs in a child process, so neither the failed registration nor
    // the changed console hook reaches this one.
    EXPECT_EQ(GetStartupShutdownTable().count, 350);
}

TEST(UserAuthorizationDialog, IsNeverPresent)
{
    EXPECT_EQ(GetUserAuthorizationDialog(), nullptr);
}
