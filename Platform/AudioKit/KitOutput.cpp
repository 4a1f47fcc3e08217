// The outputs: the no-sound output (a mixer thread paced by the engine's
// monotonic clock, asleep until the next block is due), the device output
// (SDL's audio thread renders the blocks SDL asks for), and the manual output
// of the test hooks (no thread).
#include "Platform/AudioKit/Internal/KitState.h"

#include "Runtime/Base/Sync/Clock.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

namespace AudioKit
{
struct OutputBackend
{
    SystemRecord* system = nullptr;
    KitBlock buffer; // one block, for the no-sound thread and the manual output
    // No-sound output. `quit` changes under `quitLock`, so a stop never falls
    // between the thread's check and its wait.
    Thread thread;
    std::mutex quitLock;
    std::condition_variable quitChanged;
    bool quit = false;
    bool threadRunning = false;
    // Device output: a partial block carries over to SDL's next request.
    SDL_AudioDeviceID device = 0;
    KitBlock carry;
    unsigned carryOffset = 0;
    unsigned carryFrames = 0;
};

namespace
{
bool QuitRequested(OutputBackend& backend)
{
    std::lock_guard<std::mutex> lock(backend.quitLock);
    return backend.quit;
}

void* OutputNoSoundThreadMain(void* userData)
{
    OutputBackend& backend = *static_cast<OutputBackend*>(userData);
    SystemRecord& system = *backend.system;
    const std::uint64_t blockNanoseconds =
        std::max<std::uint64_t>(1, static_cast<std::uint64_t>(system.dspLength) * 1000000000ull / system.rate);
    const std::uint64_t blocksPerSecond = std::max<std::uint64_t>(1, 1000000000ull / blockNanoseconds);
    const std::uint64_t start = GetMonotonicNanoseconds();
    std::uint64_t mixed = 0;
    for (;;)
    {
        // Block k is mixed when its time begins, as a device would ask for it.
        const std::uint64_t due = (GetMonotonicNanoseconds() - start) / blockNanoseconds + 1;
        if (due > mixed + blocksPerSecond)
            mixed = due - 1; // the process stood still (suspended): no catching up on a second of silence
        while (mixed < due && !QuitRequested(backend))
        {
            MixBlock(system, backend.buffer.As<float>());
            ++mixed;
        }
        // Asleep until block `mixed` begins. The engine clock may be a test's,
        // held still or stepped by hand, so the wait is at most one block and
        // the due time is read again after it.
        const std::uint64_t elapsed = GetMonotonicNanoseconds() - start;
        const std::uint64_t nextBlockAt = mixed * blockNanoseconds;
        const std::uint64_t waitNanoseconds =
            std::min(blockNanoseconds, nextBlockAt > elapsed ? nextBlockAt - elapsed : 0);
        std::unique_lock<std::mutex> lock(backend.quitLock);
        if (backend.quit)
            break;
        backend.quitChanged.wait_for(lock, std::chrono::nanoseconds(waitNanoseconds),
                                     [&backend] { return backend.quit; });
        if (backend.quit)
            break;
    }
    return nullptr;
}

void OutputDeviceCallback(void* userData, Uint8* stream, int length)
{
    OutputBackend& backend = *static_cast<OutputBackend*>(userData);
    SystemRecord& system = *backend.system;
    const unsigned channels = static_cast<unsigned>(system.outputChannels);
    float* out = reinterpret_cast<float*>(stream);
    unsigned frames = static_cast<unsigned>(length) / (channels * sizeof(float));
    while (frames > 0)
    {
        if (backend.carryFrames == 0)
        {
            MixBlock(system, backend.carry.As<float>());
            backend.carryOffset = 0;
            backend.carryFrames = system.dspLength;
        }
        const unsigned take = std::min(frames, backend.carryFrames);
        std::memcpy(out, backend.carry.As<float>() + backend.carryOffset * channels, take * channels * sizeof(float));
        out += take * channels;
        frames -= take;
        backend.carryOffset += take;
        backend.carryFrames -= take;
    }
}

Result OutputOpenDevice(SystemRecord& system, OutputBackend& backend)
{
    if (!system.sdlAudio || system.driver < 0 || system.driver >= CountDevices(system))
        return kResultOutputInit;
    if (!backend.carry.Allocate(static_cast<std::size_t>(system.dspLength) * system.outputChannels * sizeof(float),
                                kMemoryTypeDSPBuffer))
        return kResultMemory;
    backend.carryFrames = 0;
    SDL_AudioSpec wanted{};
    wanted.freq = system.rate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = static_cast<Uint8>(system.outputChannels);
    wanted.samples = static_cast<Uint16>(system.dspLength);
    wanted.callback = OutputDeviceCallback;
    wanted.userdata = &backend;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts to what the device takes, so the mix
    // stays at the software format.
    backend.device = SDL_OpenAudioDevice(SDL_GetAudioDeviceName(system.driver, 0), 0, &wanted, &obtained, 0);
    if (backend.device == 0)
        return kResultOutputInit;
    SDL_PauseAudioDevice(backend.device, 0);
    return kResultOK;
}

void OutputCloseDevice(OutputBackend& backend)
{
    if (backend.device != 0)
        SDL_CloseAudioDevice(backend.device); // waits for a running callback
    backend.device = 0;
}
} // namespace

void AcquireDeviceLayer(SystemRecord& system)
{
    system.sdlAudio = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    system.lastDeviceCount = CountDevices(system);
}

namespace
{
std::atomic<bool> s_LeaveDeviceLayerToExit{false};
}

void LeaveDeviceLayerToProcessExit()
{
    s_LeaveDeviceLayerToExit.store(true);
}

void ReleaseDeviceLayer(SystemRecord& system)
{
    if (system.sdlAudio && !s_LeaveDeviceLayerToExit.load())
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    system.sdlAudio = false;
}

int CountDevices(SystemRecord& system)
{
    return system.sdlAudio ? std::max(0, SDL_GetNumAudioDevices(0)) : 0;
}

bool GetDeviceFacts(SystemRecord& system, int driver, int* rate, int* channels)
{
    *rate = 0;
    *channels = 0;
    if (!system.sdlAudio || driver < 0 || driver >= CountDevices(system))
        return false;
    SDL_AudioSpec spec{};
    if (SDL_GetAudioDeviceSpec(driver, 0, &spec) == 0)
    {
        *rate = spec.freq;
        *channels = spec.channels;
    }
    return true;
}

Result StartOutput(SystemRecord& system)
{
    OutputBackend* backend = KitNew<OutputBackend>();
    if (!backend)
        return kResultMemory;
    backend->system = &system;
    if (!backend->buffer.Allocate(static_cast<std::size_t>(system.dspLength) * system.outputChannels * sizeof(float),
                                  kMemoryTypeDSPBuffer))
    {
        KitDelete(backend);
        return kResultMemory;
    }
    system.backend = backend;
    OutputType chosen = system.output;
    if (system.manualOutput)
        chosen = kOutputNoSound;
    else if (chosen == kOutputAutoDetect)
        chosen = CountDevices(system) > 0 ? kOutputDevice : kOutputNoSound;
    system.activeOutput = chosen;
    Result result = kResultOK;
    if (chosen == kOutputDevice)
    {
        result = OutputOpenDevice(system, *backend);
    }
    else if (!system.manualOutput)
    {
        backend->thread.m_Name = "AudioKitMixer";
        backend->threadRunning = ThreadRun(backend->thread, OutputNoSoundThreadMain, backend);
        if (!backend->threadRunning)
            result = kResultOutputInit;
    }
    if (result != kResultOK)
        StopOutput(system);
    return result;
}

void StopOutput(SystemRecord& system)
{
    OutputBackend* backend = system.backend;
    if (!backend)
        return;
    OutputCloseDevice(*backend);
    if (backend->threadRunning)
    {
        {
            std::lock_guard<std::mutex> lock(backend->quitLock);
            backend->quit = true;
        }
        backend->quitChanged.notify_all();
        ThreadWaitForExit(backend->thread, 0);
        backend->threadRunning = false;
    }
    system.backend = nullptr;
    KitDelete(backend);
}

Result RestartDeviceOutput(SystemRecord& system)
{
    OutputBackend* backend = system.backend;
    if (!backend || system.activeOutput != kOutputDevice)
        return kResultOK;
    OutputCloseDevice(*backend);
    return OutputOpenDevice(system, *backend);
}

float* OutputBlockBuffer(SystemRecord& system)
{
    return system.backend ? system.backend->buffer.As<float>() : nullptr;
}
} // namespace AudioKit
