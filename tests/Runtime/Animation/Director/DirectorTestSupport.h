// The fixture of the director tests: the process-wide engine of the script
// component tests (with the director manager its start-up made), a log
// capture, and clean-up of the nodes and players a test made.
#pragma once

#include "DirectorTestPlayers.h"
#include "Runtime/Animation/Director/DirectorManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class DirectorTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    DirectorManager& Manager() { return *GetDirectorManagerPtr(); }
    // A native node freed at the end of the test.
    template <class T = Playable> T* Node()
    {
        T* node = CreatePlayable<T>();
        m_Nodes.push_back(node);
        return node;
    }
    // A script node: the manager owns it (deleted at the next update point
    // once queued, or by a clear).
    Playable* ScriptNode(const char* className);
    RecordingDirectorPlayer* Player();

    // Messages reported since SetUp that contain the text.
    int LoggedCount(const std::string& part) const;
    const std::vector<std::string>& Logged() const;

private:
    std::vector<Playable*> m_Nodes;
    std::vector<RecordingDirectorPlayer*> m_Players;
};
