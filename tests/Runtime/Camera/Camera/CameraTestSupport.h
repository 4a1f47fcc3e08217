// Fixture of the camera tests: a fresh object and class registry per test
// with the engine's classes initialised as the start-up stages do, the camera
// registry, a matrix-keeping device as the main device and a screen of a size
// the test picks (1000 x 800 unless changed).
#pragma once

#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/Camera/CameraRegistry.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Services/Settings/ScreenManager.h"
#include "tests/Support/MatrixGfxDevice.h"
#include "tests/Support/SizedScreen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class TestScreen : public SizedScreen
{
public:
    TestScreen() : SizedScreen(1000, 800) {}
};

class CameraTest : public ::testing::Test
{
public:
    // Error messages logged since SetUp.
    static std::vector<std::string>& Errors();

protected:
    void SetUp() override;
    void TearDown() override;

    // An active GameObject with a Transform at the position and an enabled
    // Camera of the depth.
    Camera& MakeCamera(const char* name, float depth = 0.0f, bool active = true);
    Orvix::GameObject& MakeGameObject(const char* name, bool active);

    MatrixGfxDevice m_Device;
    RenderSurfaceBase m_BackBufferColor;
    RenderSurfaceBase m_BackBufferDepth;
    TestScreen* m_Screen = nullptr;
    // Whether a class's initialisation (GraphicsSettings) made the registry.
    bool m_RegistryMadeByClasses = false;
};
