#include "Runtime/Textures/LightAttenuation/LightAttenuation.h"

#include <gtest/gtest.h>

TEST(LightAttenuationCurve, FallsOffAsOneOverOnePlus25TAndFadesToZeroAtOne)
{
    struct Case
    {
        float t;
        float expected;
    };
    const Case cases[] = {
        {0.0f, 1.0f},
        {0.5f, 1.0f / 13.5f},
        {0.82f, 0.5f / 21.5f}, // half way through the fade
        {1.0f, 0.0f},
        {1.5f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(LightAttenuationCurve(c.t), c.expected, 1e-6f) << c.t;
    // The fade starts just above 0.64: below it the plain curve holds.
    EXPECT_EQ(LightAttenuationCurve(0.64f), 1.0f / (1.0f + 25.0f * 0.64f));
    EXPECT_LT(LightAttenuationCurve(0.7f), 1.0f / (1.0f + 25.0f * 0.7f));
}
