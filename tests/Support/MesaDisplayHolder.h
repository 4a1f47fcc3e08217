// Keeps the headless display open for the rest of a test program's tests.
// The display stays open while a context uses it; closing it unloads the
// driver, and the next device loads and links it again: a third of a test's
// set-up where each test makes its own device. A fixture calls Hold after
// making its device; the program then keeps one small context of its own,
// never current, to the end of its tests.
#pragma once

#include "Platform/EAGL/GLContext.h"

#include <gtest/gtest.h>

class MesaDisplayHolder : public ::testing::Environment
{
public:
    // Only inside a test (or a suite's set-up): the environment is added
    // then, so it is torn down before the environments added before the
    // tests, whose shut-down empties the context table.
    static void Hold()
    {
        const ::testing::UnitTest& tests = *::testing::UnitTest::GetInstance();
        const bool inTest =
            tests.current_test_info() != nullptr || tests.current_test_suite() != nullptr;
        if (s_Context != 0 || !inTest)
            return;
        if (!s_Added)
        {
            // gtest owns and deletes the environment.
            ::testing::AddGlobalTestEnvironment(new MesaDisplayHolder);
            s_Added = true;
        }
        GLContextDesc desc;
        desc.width = 1;
        desc.height = 1;
        desc.depthBits = 0;
        desc.stencilBits = 0;
        s_Context = CreateGLContext(desc);
    }
    void TearDown() override
    {
        if (s_Context != 0)
            DestroyGLContext(s_Context);
        s_Context = 0;
    }

private:
    static inline bool s_Added = false;
    static inline GLContextHandle s_Context = 0;
};
