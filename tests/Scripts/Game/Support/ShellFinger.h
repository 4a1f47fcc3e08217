// One finger through the shell's touch path for the game's player tests, in
// screen pixels from the bottom left (the shell's points run from the top);
// between the steps the test's own frame function runs. Main thread.
#pragma once

#include "Classes/Input/TouchInput.h"

#include <cstdint>
#include <memory>

namespace KelvandorTests
{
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
