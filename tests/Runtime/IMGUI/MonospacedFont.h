// A real monospaced font for the text editor and text field tests: DejaVu
// Sans Mono made through the text module on a headless Mesa device and set
// as the GUI's default font,
// with its advance and line height as the engine measures them, so that
// expected positions read as whole characters and lines.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptGCHandle.h"
#include "Runtime/Core/Objects/InstanceID.h"

namespace OrvixEngine
{
struct Font;
}

class MonospacedFont
{
public:
    // Makes the device, starts the text module, makes the font and sets it as the default;
    // false (with a test failure) when the font cannot be made.
    bool Create();
    // Drops the default font, destroys the font, stops the text module and
    // destroys the device.
    void Destroy();

    OrvixEngine::Font* Managed() const { return m_Managed; }
    // The pen's step from one character to the next.
    float Advance() const { return m_Advance; }
    float LineHeight() const { return m_LineHeight; }

private:
    OrvixEngine::Font* m_Managed = nullptr;
    ScriptStrongHandle m_Keep;
    InstanceID m_Native = kInstanceIDNone;
    bool m_Device = false;
    float m_Advance = 0.0f;
    float m_LineHeight = 0.0f;
};
