/*
 * Sets up and cleans the process-wide engine around each director test. SetUp empties the captured
 * messages and the script log and installs the log hooks; the tests then create nodes and players
 * through the fixture, which remembers the native nodes and the players. TearDown undoes this in a
 * fixed order, from players over states and script nodes to native nodes.
 */
#include "DirectorTestSupport.h"

#include "DirectorScriptClasses.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Core/Objects/Object.h"
#include "tests/Runtime/Mono/Behaviour/BehaviourTestSupport.h"

namespace
{
// Kept outside the fixture because the log hook is a plain function with no fixture to reach.
std::vector<std::string> s_Messages;

void CollectMessage(const char* message, std::string&, std::string&, int, std::string&, int&, int,
                    std::int32_t)
{
    s_Messages.push_back(message);
}

bool QuietConsole(int, const char*, va_list)
{
    return false;
}
} // namespace

void DirectorTest::SetUp()
{
    ASSERT_NE(nullptr, GetDirectorManagerPtr()) << "the start-up callbacks make the manager";
    s_Messages.clear();
    ScriptLog().clear();
    SetLogMessageHook(&CollectMessage);
    SetConsolePrintHook(&QuietConsole);
}

void DirectorTest::TearDown()
{
    // Players go first, so that their states are released before the update point below; native
    // nodes go last, once no state refers to them.
    for (RecordingDirectorPlayer* player : m_Players)
        DestroyObjectNow(player);
    m_Players.clear();
    // Retires the released states and deletes every script node.
    Manager().RunUpdatePoint(kDirectorAfterLateUpdate);
    Manager().Clear();
    for (Playable* node : m_Nodes)
        DestroyPlayable(node);
    m_Nodes.clear();
    SetLogMessageHook(nullptr);
    SetConsolePrintHook(nullptr);
    ResetBehaviourTestWorld();
}

Playable* DirectorTest::ScriptNode(const char* className)
{
    ScriptingClassPtr klass = DirectorTestClass(className);
    EXPECT_NE(nullptr, klass) << className;
    // Not added to m_Nodes: the manager owns script nodes, and TearDown would otherwise destroy
    // them twice.
    return CreatePlayable<Playable>(klass);
}

RecordingDirectorPlayer* DirectorTest::Player()
{
    RecordingDirectorPlayer* player = CreateRecordingDirectorPlayer();
    EXPECT_NE(nullptr, player);
    m_Players.push_back(player);
    return player;
}

// Counts messages, not occurrences: a message that contains the text twice adds 1.
int DirectorTest::LoggedCount(const std::string& part) const
{
    int count = 0;
    for (const std::string& message : s_Messages)
        count += message.find(part) != std::string::npos ? 1 : 0;
    return count;
}

const std::vector<std::string>& DirectorTest::Logged() const
{
    return s_Messages;
}
