// Touch and sensor input, each beside its plain baseline in the same run:
// - ten fingers moving for 1,000 frames through ProcessTouchEvent and
//   ProcessTouchesForFrame, beside a plain copy of the same records per
//   frame;
// - 10,000 accelerometer samples from a second thread into the guarded
//   queue, beside pushing them into an unguarded vector.
#include "Classes/Input/SensorInput.h"
#include "Classes/Input/TouchInput.h"
#include "tests/Support/EngineStartup.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <thread>
#include <vector>

namespace
{
constexpr int kFingers = 10;
constexpr int kFrames = 1000;
constexpr int kSamples = 10000;

void ScreenSize(float& width, float& height)
{
    width = 640.0f;
    height = 960.0f;
}

void BM_TenFingersFor1000Frames(benchmark::State& state)
{
    StartEngineBaseForTests();
    SetTouchScreenSizeFunction(&ScreenSize);
    std::vector<ShellTouchRef> fingers;
    int view = 0;
    for (int i = 0; i < kFingers; ++i)
    {
        auto touch = std::make_shared<ShellTouch>();
        touch->view = &view;
        touch->viewWidth = touch->mainWidth = 320.0f;
        touch->viewHeight = touch->mainHeight = 480.0f;
        fingers.push_back(touch);
    }
    for (auto _ : state)
    {
        ResetInputState();
        for (int frame = 0; frame < kFrames; ++frame)
        {
            for (int i = 0; i < kFingers; ++i)
            {
                ShellTouch& touch = *fingers[static_cast<std::size_t>(i)];
                touch.previousLocation = touch.location;
                touch.location = Vector2f(static_cast<float>(i * 30), static_cast<float>(frame % 480));
                touch.phase = frame == 0 ? kTouchBegan : kTouchMoved;
                touch.timestamp = frame / 60.0;
                ProcessTouchEvent(&fingers[static_cast<std::size_t>(i)], 1, fingers.data(), fingers.size());
            }
            ProcessTouchesForFrame();
        }
        benchmark::DoNotOptimize(GetTouchCount());
    }
    ResetInputState();
    SetTouchScreenSizeFunction(nullptr);
}
BENCHMARK(BM_TenFingersFor1000Frames)->Unit(benchmark::kMicrosecond);

// Baseline: per frame, write the same ten records and copy them once.
void BM_PlainTouchRecordCopy(benchmark::State& state)
{
    Touch slots[kFingers];
    Touch published[kFingers];
    for (auto _ : state)
    {
        for (int frame = 0; frame < kFrames; ++frame)
        {
            for (int i = 0; i < kFingers; ++i)
            {
                slots[i].position = Vector2f(static_cast<float>(i * 60), static_cast<float>(960 - frame % 960));
                slots[i].phase = kTouchMoved;
            }
            std::memcpy(published, slots, sizeof(slots));
            benchmark::ClobberMemory();
        }
        benchmark::DoNotOptimize(published[kFingers - 1].position.x);
    }
}
BENCHMARK(BM_PlainTouchRecordCopy)->Unit(benchmark::kMicrosecond);

void BM_10000SamplesFromASecondThread(benchmark::State& state)
{
    StartEngineBaseForTests();
    for (auto _ : state)
    {
        ClearAccelerationQueue();
        std::thread sensor([] {
            for (int i = 0; i < kSamples; ++i)
                PlayerSetAcceleration(0.0f, 1.0f, static_cast<float>(i), 1.0 + i * 0.001);
        });
        sensor.join();
        benchmark::DoNotOptimize(GetLastAcceleration());
    }
}
BENCHMARK(BM_10000SamplesFromASecondThread)->Unit(benchmark::kMicrosecond);

// Baseline: the same samples pushed into an unguarded vector by a thread.
void BM_UnguardedVectorPush(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::vector<Acceleration> queue;
        std::thread sensor([&queue] {
            for (int i = 0; i < kSamples; ++i)
                queue.push_back(Acceleration{0.0f, 1.0f, static_cast<float>(i), 0.001f});
        });
        sensor.join();
        benchmark::DoNotOptimize(queue.data());
    }
}
BENCHMARK(BM_UnguardedVectorPush)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
