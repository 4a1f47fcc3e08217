// Shared by the screens' player tests: the in-process player on the canvas
// test scene (Fixtures/screens-scene.json: two screens, hit-tested images, a
// pulsing raw image, a scaled label, an event system and the game audio) on
// a 160 x 240 screen at 20 frames a second of game time, and small test
// panels deriving from the panel base.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Scripts/Game/Screens/PanelBase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ScreensTests
{
constexpr int kScreenWidth = 160;
constexpr int kScreenHeight = 240;
constexpr float kFrame = 0.05f;

// Up to the scene's first frames; check HasFatalFailure after it.
void StartOnScreensScene();

// Each test starts the player on the scene (skipped when an earlier test of
// the process did) and quits it at its end.
class ScreensPlayerTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
};

// Whether the call raised the managed exception E.
template <class E, class F> bool Raises(F call)
{
    try
    {
        call();
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        return ScriptCatch<E>(wrapper) != nullptr;
    }
    return false;
}

// What the test panels did, "<name> <hook>", in order.
std::vector<std::string>& PanelLog();

// Every hook overridden; listeners noted in PanelLog.
struct TestPanel : Kelvandor::PanelBase
{
    void Init_Impl() {}
    void OnEnable_Impl() {}
    void OnDisable_Impl() {}
    void AddListeners_Impl();
    void RemoveListeners_Impl();
};
struct TestSubPanel : TestPanel
{
};
// Overrides nothing: every hook raises.
struct BarePanel : Kelvandor::PanelBase
{
};
} // namespace ScreensTests
