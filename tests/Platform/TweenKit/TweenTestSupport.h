// The fixture of the kit's tests: every test starts with no tween running
// and steps the kit by hand with fixed deltas.
#pragma once

#include "Platform/TweenKit/TweenKit.h"
#include "tests/Platform/TweenKit/TweenTestClasses.h"

#include <gtest/gtest.h>

#include <cstdint>

class TweenKitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TweenKitTests::RegisterNodeAccessors();
        if (TweenKit::Tweens::s_Running != nullptr)
        {
            for (TweenKit::Tween* tween : *TweenKit::Tweens::s_Running)
                tween->Kill();
        }
        TweenKit::Tweens::Update(0.0f);
    }

    static System::String* Name(const char* text) { return ScriptStringNew(text); }
    static TweenKit::TweenParams* Params() { return ScriptNew<TweenKit::TweenParams>(); }
    static TweenKit::SequenceParams* SequenceParams()
    {
        return ScriptNew<TweenKit::SequenceParams>();
    }
    static TweenKitTests::Holder* NewHolder() { return ScriptNew<TweenKitTests::Holder>(); }
    // The kit makes its list with the first tween, so a test that makes none
    // (or runs first) sees none running.
    static std::int32_t RunningCount()
    {
        return TweenKit::Tweens::s_Running != nullptr ? TweenKit::Tweens::s_Running->get_Count()
                                                      : 0;
    }
    // `count` updates of `delta` seconds.
    static void Step(int count, float delta)
    {
        for (int i = 0; i < count; ++i)
            TweenKit::Tweens::Update(delta);
    }
};
