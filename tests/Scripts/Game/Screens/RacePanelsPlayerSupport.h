// Shared by the race panels' player tests: the in-process player on
// Fixtures/race-panels-scene.json (a 1050 x 600 scaled canvas with the track
// progress panel and the countdown popup, and the game audio) on a 320 x 240
// screen at 20 frames a second of game time.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptString.h"

#include <gtest/gtest.h>

#include <string>

namespace RacePanelsTests
{
constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 240;
constexpr float kFrame = 0.05f;

// Each test starts the player on the scene (skipped when an earlier test of
// the process did) and quits it at its end.
class RacePanelsPlayerTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
};

// Frames until that much game time has passed.
void RunSeconds(float seconds);
// A managed text as UTF-8 ("null" for none).
std::string Utf8(System::String* text);
} // namespace RacePanelsTests
