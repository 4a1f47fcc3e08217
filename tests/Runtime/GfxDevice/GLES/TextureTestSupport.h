// Shared by the GLES texture tests: console capture and a block decoder that,
// like the texture system's, reads only PVRTC (and here decodes nothing).
#pragma once

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/TextureFormats/TextureFormat.h"

#include <cstdarg>
#include <cstdio>
#include <string>

// A GL enum (an unsigned int) as the recorded calls hold it.
inline long long E(unsigned int value)
{
    return static_cast<long long>(value);
}

// Collects console lines into a string while installed; the lines are not
// written out.
class ConsoleCapture
{
public:
    ConsoleCapture() { Target() = &m_Text; SetConsolePrintHook(Hook); }
    ~ConsoleCapture() { SetConsolePrintHook(nullptr); Target() = nullptr; }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    std::string& Text() { return m_Text; }

private:
    static std::string*& Target()
    {
        static std::string* target = nullptr;
        return target;
    }
    static bool Hook(int, const char* format, va_list args)
    {
        if (Target() != nullptr)
        {
            char line[2048];
            std::vsnprintf(line, sizeof(line), format, args);
            *Target() += line;
        }
        return false;
    }

    std::string m_Text;
};

inline bool CanDecompressOnlyPVRTC(std::int32_t format)
{
    return format >= kTexFormatPVRTC_RGB_2BPP && format <= kTexFormatPVRTC_RGBA_4BPP;
}
inline bool DecompressNothing(std::int32_t, int, int, const void*, int, int, void*)
{
    return false;
}
inline const TextureDecompressorGLES kPVRTCOnlyDecompressor = {CanDecompressOnlyPVRTC, DecompressNothing};
