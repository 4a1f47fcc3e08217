// Comparison helpers and log capture shared by the math library's tests.
#pragma once

#include "Runtime/Base/Math/Matrix3x3f.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Math/Quaternionf.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Base/Log/LogAssert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

// Each vector argument is evaluated once, into a local copy, so a call with side effects may be
// passed; the tolerance is pasted three times. The do/while makes the macro a single statement,
// usable under an unbraced if.
#define EXPECT_VEC3_NEAR(a, b, tolerance)                                                          \
    do                                                                                             \
    {                                                                                              \
        const Vector3f expectA_ = (a);                                                             \
        const Vector3f expectB_ = (b);                                                             \
        EXPECT_NEAR(expectA_.x, expectB_.x, tolerance);                                            \
        EXPECT_NEAR(expectA_.y, expectB_.y, tolerance);                                            \
        EXPECT_NEAR(expectA_.z, expectB_.z, tolerance);                                            \
    } while (0)

// Compares components, so q and -q count as different; use SameRotation when the sign does not
// matter. A NaN component yields false.
inline bool QuaternionsNear(const Quaternionf& a, const Quaternionf& b, float tolerance)
{
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
           std::fabs(a.z - b.z) <= tolerance && std::fabs(a.w - b.w) <= tolerance;
}

// q and -q are the same rotation.
inline bool SameRotation(const Quaternionf& a, const Quaternionf& b, float tolerance)
{
    return QuaternionsNear(a, b, tolerance) || QuaternionsNear(a, -b, tolerance);
}

inline Matrix4x4f IdentityMatrix()
{
    Matrix4x4f m;
    m.SetIdentity();
    return m;
}

inline Matrix3x3f Matrix3FromRows(float m00, float m01, float m02, float m10, float m11, float m12,
                                  float m20, float m21, float m22)
{
    Matrix3x3f m;
    const float rows[3][3] = {{m00, m01, m02}, {m10, m11, m12}, {m20, m21, m22}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m.Get(r, c) = rows[r][c];
    return m;
}

// Captures console lines (error reports included) for the life of the object.
class ConsoleCapture
{
public:
    // Use one instance at a time: the lines are shared by all instances and cleared here, and the
    // destructor sets the hook to null instead of restoring an earlier one.
    ConsoleCapture()
    {
        Lines().clear();
        SetConsolePrintHook(&Capture);
    }
    ~ConsoleCapture() { SetConsolePrintHook(nullptr); }

    // Static because the hook is a plain function pointer without a context argument, so Capture
    // has no object to write to. Lines stay readable after the capture ends, until the next one
    // starts.
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    bool Contains(const std::string& text) const
    {
        for (const std::string& line : Lines())
        {
            if (line.find(text) != std::string::npos)
                return true;
        }
        return false;
    }

private:
    static bool Capture(int, const char* format, va_list args)
    {
        // Longer messages are cut to 2047 characters plus the terminator, so Contains cannot find
        // text beyond that point.
        char buffer[2048];
        std::vsnprintf(buffer, sizeof(buffer), format, args);
        Lines().push_back(buffer);
        return false;
    }
};
