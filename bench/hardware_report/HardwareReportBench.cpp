// The hardware report's body (escaping every value and hashing the raw
// ones) beside libcrypto's MD5 of the same number of bytes; and 10,000 Game
// Center callbacks queued, then drained one per simulated frame into a
// script method found by name, beside a mutex-guarded deque of the same
// entries calling a plain function.
//
// Counters: bodies_per_s, callbacks_per_s (rates).
#include "Classes/GameCenter/GameCenterCallbacks.h"
#include "Classes/HardwareReport/HardwareStatsReport.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"

#include <benchmark/benchmark.h>

#include <openssl/evp.h>

#include <deque>
#include <mutex>
#include <string>

namespace OrvixEngine::SocialPlatforms::GameCenter
{
// Times two unrelated pieces of work: building a hardware report body from fixed facts against
// hashing finished bytes, and passing queued callbacks to a script method against a locked deque.
// The class declared first receives the queued callbacks; it is registered with the script runtime
// so that its static method can be found by name, and it adds each result to a running sum. The
// deque baseline keeps a sum of its own in the same way. Both queue benchmarks push all 10,000
// entries before taking the first one out, so the queue is at its longest when draining starts.
struct GameCenterPlatform : System::Object
{
    static inline std::int64_t s_Sum = 0;
    static void ScoreCallbackWrapper(std::int32_t result) { s_Sum += result; }
};
} // namespace OrvixEngine::SocialPlatforms::GameCenter

namespace
{
using BenchGameCenterPlatform = OrvixEngine::SocialPlatforms::GameCenter::GameCenterPlatform;

ORVIX_SCRIPT_CLASS_NAMED(BenchGameCenterPlatform, "OrvixEngine.dll", "OrvixEngine.SocialPlatforms.GameCenter",
                         "GameCenterPlatform")
{
    // Makes the method reachable by name; the text passed to QueueGameCenterCallback has to match
    // it exactly.
    ORVIX_METHODS(ScoreCallbackWrapper);
}

constexpr int kCallbacks = 10000;

// Fixed values give the same body in every iteration and in the digest baseline. Several contain
// spaces, brackets or slashes, which gives the escaping something to do.
HardwareStatsFacts BenchFacts()
{
    HardwareStatsFacts facts;
    facts.operatingSystem = "Linux 6.1.0-13-amd64";
    facts.architecture = "x86_64";
    facts.rendererName = "llvmpipe (LLVM 15.0.6, 256 bits)";
    facts.vendorName = "Mesa/X.org";
    facts.versionText = "OpenGL ES 3.2";
    facts.driverText = "Mesa 22.3.6";
    facts.processorCount = 8;
    facts.physicalMemoryMB = 15934;
    facts.videoMemoryMB = 2048.0f;
    facts.screenWidth = 640;
    facts.screenHeight = 1136;
    facts.bundleIdentifier = "com.orvix.kelvandor";
    facts.vendorIdentifier = "3F2504E0-4F89-41D3-9A0C-0305E82C3301";
    facts.deviceModel = "iPhone8,1";
    facts.buildVersion = "1.6.0";
    return facts;
}

void BM_HardwareStatsBody(benchmark::State& state)
{
    const HardwareStatsFacts facts = BenchFacts();
    for (auto _ : state)
    {
        // The string is built and freed in each iteration, so its allocations are part of the
        // time.
        std::string body = BuildHardwareStatsBody(facts, "OrvixPlayerHardwareSurvey#07");
        benchmark::DoNotOptimize(body.data());
    }
    // kIsRate divides the count by the elapsed time: 1,000 bodies in 0.01 seconds show as 100,000
    // per second.
    state.counters["bodies_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                        benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HardwareStatsBody);

// The baseline: the digest alone, over as many bytes as the body has.
void BM_LibcryptoMD5OfTheBody(benchmark::State& state)
{
    // Built once before the loop, so only the hashing is timed.
    const std::string body = BuildHardwareStatsBody(BenchFacts(), "OrvixPlayerHardwareSurvey#07");
    // An MD5 digest is 16 bytes long.
    unsigned char digest[16];
    unsigned int size = 0;
    for (auto _ : state)
    {
        EVP_Digest(body.data(), body.size(), digest, &size, EVP_md5(), nullptr);
        benchmark::DoNotOptimize(digest);
    }
    state.counters["bodies_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                        benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LibcryptoMD5OfTheBody);

void BM_GameCenterQueueOnePerFrame(benchmark::State& state)
{
    // Starts from an empty queue; callbacks left from before would be delivered first and push
    // this run's own entries back.
    ClearGameCenterCallbacks();
    for (auto _ : state)
    {
        // The results alternate between 0 and 1, so a full iteration adds 5,000 to the sum.
        for (int i = 0; i < kCallbacks; ++i)
            QueueGameCenterCallback("ScoreCallbackWrapper", i & 1);
        // With one callback delivered per call, it takes as many frames as entries to empty the
        // queue before the next iteration.
        for (int frame = 0; frame < kCallbacks; ++frame)
            DrainGameCenterCallbacks();
        benchmark::DoNotOptimize(BenchGameCenterPlatform::s_Sum);
    }
    state.counters["callbacks_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kCallbacks,
                                                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GameCenterQueueOnePerFrame)->Unit(benchmark::kMicrosecond);

// The name is a bare pointer to a string literal, which lives as long as the program, so copying
// an entry copies no text.
struct BaselineEntry
{
    const char* method;
    std::int32_t value;
};
std::int64_t s_BaselineSum = 0;
void BaselineCallback(const char*, std::int32_t value)
{
    s_BaselineSum += value;
}

// The baseline: the same entries through a std::mutex and a std::deque,
// delivered to a plain function.
void BM_MutexDequeOnePerFrame(benchmark::State& state)
{
    std::mutex mutex;
    std::deque<BaselineEntry> queue;
    for (auto _ : state)
    {
        for (int i = 0; i < kCallbacks; ++i)
        {
            // Locked for each entry and not once around the loop, so every push pays for the
            // mutex.
            std::lock_guard<std::mutex> lock(mutex);
            queue.push_back({"ScoreCallbackWrapper", i & 1});
        }
        for (int frame = 0; frame < kCallbacks; ++frame)
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Not reached here, as 10,000 pushes come before 10,000 pops, but the test is part of
            // the cost of a frame.
            if (queue.empty())
                continue;
            // The entry is read before pop_front destroys it. The lock is still held during the
            // call, so the callback must not take this mutex itself.
            BaselineCallback(queue.front().method, queue.front().value);
            queue.pop_front();
        }
        benchmark::DoNotOptimize(s_BaselineSum);
    }
    state.counters["callbacks_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kCallbacks,
                                                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MutexDequeOnePerFrame)->Unit(benchmark::kMicrosecond);
} // namespace
