// Frame read-outs: the frame rate every half second into a GUI text or a UI
// text, the frame rate averaged over an interval with colours, and the
// managed heap's statistics. Main thread only.
#pragma once

#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include <cstdint>

namespace OrvixEngine
{
struct GUIText;
namespace UI
{
struct Text;
}
} // namespace OrvixEngine

namespace Kelvandor
{
struct FrameRateReadout : OrvixEngine::MonoBehaviour
{
    std::int32_t framesCounted;
    float nextUpdateTime;
    std::int32_t shownRate;
    OrvixEngine::GUIText* label;

    void Ctor() {}
    void Start();
    void Update();
};

struct FrameRateReadoutUI : OrvixEngine::MonoBehaviour
{
    std::int32_t framesCounted;
    float nextUpdateTime;
    std::int32_t shownRate;
    OrvixEngine::UI::Text* label;

    void Ctor() {}
    void Start();
    void Update();
};

struct FrameRateText : OrvixEngine::MonoBehaviour
{
    float updateInterval;
    bool showText;
    float accumulated;
    std::int32_t frames;
    float timeLeft;

    void Ctor()
    {
        updateInterval = 0.5f;
        showText = true;
    }
    void Start();
    void Update();
};

struct FrameStatsText : OrvixEngine::MonoBehaviour
{
    float updateInterval;
    float accumulated;
    std::int32_t frames;
    float timeLeft;
    System::String* fpsText;
    bool showStats;
    bool showFrameRate;
    bool showInEditor;
    float lastCollectTime;
    float collectionCount;
    float collectInterval;
    float collectFrameTime;
    std::int32_t allocationStep;
    std::int32_t lastSampleBytes;
    float lastSampleTime;
    std::int32_t heapBytes;
    std::int32_t heapBeforeCollect;
    std::int32_t peakHeapBytes;

    void Ctor();
    void Start();
    void Update();
};
} // namespace Kelvandor
