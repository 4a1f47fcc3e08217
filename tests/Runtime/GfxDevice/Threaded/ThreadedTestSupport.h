// Shared set-up of the threaded device tests: the recording back end as the
// real device, a console capture that any thread may print into, and a
// client whose worker runs no thread, pumped by the test.
#pragma once

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Sync/Mutex.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "tests/Support/RecordingThreadableDevice.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

class ThreadedConsoleCapture
{
public:
    ThreadedConsoleCapture()
    {
        s_Active = this;
        SetConsolePrintHook(&Capture);
    }
    ~ThreadedConsoleCapture()
    {
        SetConsolePrintHook(nullptr);
        s_Active = nullptr;
    }
    std::string Text()
    {
        AutoLock lock(m_Mutex);
        return m_Text;
    }

private:
    static bool Capture(int, const char* format, va_list args)
    {
        char line[1024];
        std::vsnprintf(line, sizeof(line), format, args);
        if (ThreadedConsoleCapture* active = s_Active)
        {
            AutoLock lock(active->m_Mutex);
            active->m_Text += line;
            active->m_Text += '\n';
        }
        return false;
    }
    static inline ThreadedConsoleCapture* s_Active = nullptr;
    Mutex m_Mutex;
    std::string m_Text;
};

// The 32-bit word at a byte offset of a stream.
inline std::uint32_t WordAt(const std::uint8_t* bytes, std::size_t offset)
{
    std::uint32_t word = 0;
    std::memcpy(&word, bytes + offset, 4);
    return word;
}

// Threaded client over the recording device with a worker that runs no
// thread: the test plays the worker with Pump on its own thread.
// Device is the real device's type, made by its static Create.
template <typename Device> struct PumpedClientOf
{
    explicit PumpedClientOf(std::uint32_t ringBytes = 64 * 1024)
    {
        RegisterGfxDeviceCreator(kGfxRendererOpenGLES3x, Device::Create);
        client = std::make_unique<GfxDeviceClient>(true, false, ringBytes);
        real = static_cast<Device*>(client->GetWorker()->Startup(kGfxRendererOpenGLES3x, false, 0));
        client->SetRealDevice(real);
    }
    // Submits what the client wrote, then runs that many commands.
    void Pump(int commands)
    {
        client->Submit();
        for (int i = 0; i < commands; ++i)
            client->GetWorker()->RunCommand(client->GetMainStream());
    }
    const std::uint8_t* Bytes()
    {
        return static_cast<const std::uint8_t*>(client->GetMainStream().GetBuffer());
    }

    std::unique_ptr<GfxDeviceClient> client;
    Device* real = nullptr;
};
using PumpedClient = PumpedClientOf<RecordingThreadableDevice>;
