// One finger through the shell's touch path for the game's player tests, in
// screen pixels from the bottom left (the shell's points run from the top);
// between the steps the test's own frame function runs; and the screen
// centre of a rect transform on an overlay canvas, whose world units are
// screen pixels. Main thread.
#pragma once

#include "Classes/Input/TouchInput.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/Vector3.h"

#include <cstdint>
#include <memory>

namespace KelvandorTests
{
inline OrvixEngine::Vector3 ScreenCentre(OrvixEngine::RectTransform* rect)
{
    auto* corners = ScriptArrayNew<OrvixEngine::Vector3>(4);
    rect->GetWorldCorners(corners);
    return OrvixEngine::Vector3{(corners->At(0).x + corners->At(2).x) * 0.5f,
                                (corners->At(0).y + corners->At(2).y) * 0.5f, 0.0f};
}

class ShellFinger
{
public:
    using FrameFunction = void (*)(int count);

    ShellFinger(int width, int height, FrameFunction frames) : m_Height(height), m_Frames(frames)
    {
        m_Touch = std::make_shared<ShellTouch>();
        m_Touch->view = &m_View;
        m_Touch->viewWidth = m_Touch->mainWidth = static_cast<float>(width);
        m_Touch->viewHeight = m_Touch->mainHeight = static_cast<float>(height);
        m_Touch->tapCount = 1;
    }

    void Down(float x, float y) { Send(x, y, kTouchBegan); }
    void Move(float x, float y) { Send(x, y, kTouchMoved); }
    void Up(float x, float y) { Send(x, y, kTouchEnded); }

    // Down, a frame, up, a frame.
    void Tap(float x, float y)
    {
        Down(x, y);
        m_Frames(1);
        Up(x, y);
        m_Frames(1);
    }
    void Tap(const OrvixEngine::Vector3& at) { Tap(at.x, at.y); }
    // From one point to the other in `steps` frames, then up.
    void Drag(float x0, float y0, float x1, float y1, int steps)
    {
        Down(x0, y0);
        m_Frames(1);
        for (int i = 1; i <= steps; ++i)
        {
            const float t = static_cast<float>(i) / static_cast<float>(steps);
            Move(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t);
            m_Frames(1);
        }
        Up(x1, y1);
        m_Frames(1);
    }

private:
    void Send(float x, float y, std::int32_t phase)
    {
        m_Touch->previousLocation = m_Touch->location;
        m_Touch->location = Vector2f(x, static_cast<float>(m_Height) - y);
        if (phase == kTouchBegan)
            m_Touch->previousLocation = m_Touch->location;
        m_Touch->previousMainLocation = m_Touch->previousLocation;
        m_Touch->mainLocation = m_Touch->location;
        m_Touch->phase = phase;
        ProcessTouchEvent(&m_Touch, 1, &m_Touch, 1);
    }

    int m_View = 0;
    int m_Height;
    FrameFunction m_Frames;
    ShellTouchRef m_Touch;
};
} // namespace KelvandorTests
