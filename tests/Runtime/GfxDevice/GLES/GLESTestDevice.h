// A GLES device over the recording GL table, with shell hooks that need no
// GL context.
#pragma once

#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/Internal/GLTranslationTables.h"
#include "Runtime/GfxDevice/GLES/Internal/GfxDeviceGLES.h"
#include "tests/Runtime/GfxDevice/GLES/RecordingGL.h"
#include "tests/Support/EngineStartup.h"

#include <gtest/gtest.h>

#include <memory>

// Runs a GLES device against a recorded function table. SetUp installs hooks reporting a 64 by 64
// surface, and the test then calls MakeDevice, which resets the shared tables and capabilities,
// initialises the device and clears the log. Recorded calls therefore start with the test's own.
class RecordingDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartEngineBaseForTests();
        GLESPlatformHooks hooks;
        hooks.init = [](int) { return true; };
        hooks.surfaceSize = [](int& width, int& height) {
            width = 64;
            height = 64;
            return true;
        };
        hooks.present = [](const GfxDeviceStats&) {};
        hooks.shutdown = [] {};
        SetGLESPlatformHooks(hooks);
    }

    void TearDown() override
    {
        // The device goes first, while the hooks and tables it was initialised with are still in
        // place.
        m_Device.reset();
        SetGLESPlatformHooks(GLESPlatformHooks());
        ResetGLTranslationTablesForTests();
        ResetDeviceCaps();
    }

    // Extensions and integers of the fake driver must be set before.
    GfxDeviceGLES& MakeDevice(int level = kGLES30)
    {
        ResetGLTranslationTablesForTests();
        ResetDeviceCaps();
        m_Device = std::make_unique<GfxDeviceGLES>();
        // RecordingGL::Resolve supplies the entry points, so initialisation itself is logged too.
        EXPECT_TRUE(m_Device->InitWithResolver(level, RecordingGL::Resolve, nullptr));
        m_GL.Clear();
        return *m_Device;
    }

    RecordingGL m_GL;
    std::unique_ptr<GfxDeviceGLES> m_Device;
};
