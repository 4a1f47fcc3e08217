// Reading the player's frame in the game's player tests: one pixel, colour
// distances, and where the camera draws the middle of a shown item's face.
// Main thread.
#pragma once

#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "Scripts/OrvixEngine/Vector3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace KelvandorTests
{
using Pixel = std::array<int, 3>;

inline Pixel ReadPixel(int x, int y)
{
    std::uint8_t rgba[4] = {};
    EXPECT_TRUE(GetGfxDevice().CaptureScreenshot(x, y, 1, 1, rgba));
    return {rgba[0], rgba[1], rgba[2]};
}

inline int PixelDistance(const Pixel& a, const Pixel& b)
{
    return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}

inline Pixel ToPixel(OrvixEngine::Color c)
{
    auto byte = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return {byte(c.r), byte(c.g), byte(c.b)};
}

inline std::string DescribePixel(const Pixel& p)
{
    return std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]);
}

// Half the size of the content build's item body (a 5.3 x 4 x 3.3 box).
inline const OrvixEngine::Vector3 kItemBodyHalfSize{2.65f, 2.0f, 1.65f};

// The screen point of the middle of the face nearest the camera of a box of
// `halfSize` around `item`'s origin: away from the decoration's band along
// the faces' edges. False when no face's middle is in front of the camera.
inline bool NearestFaceMiddle(Camera& camera, OrvixEngine::Transform* item, const OrvixEngine::Vector3& halfSize,
                              Vector3f& screen)
{
    const OrvixEngine::Vector3 faces[] = {{halfSize.x, 0, 0}, {-halfSize.x, 0, 0}, {0, halfSize.y, 0},
                                          {0, -halfSize.y, 0}, {0, 0, halfSize.z},  {0, 0, -halfSize.z}};
    bool found = false;
    for (const OrvixEngine::Vector3& face : faces)
    {
        const OrvixEngine::Vector3 middle = item->TransformPoint(face);
        Vector3f point;
        if (camera.WorldToScreenPoint(Vector3f(middle.x, middle.y, middle.z), point) && point.z > 0.0f &&
            (!found || point.z < screen.z))
        {
            screen = point;
            found = true;
        }
    }
    return found;
}
} // namespace KelvandorTests
