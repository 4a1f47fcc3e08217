/*
 * Four components turn the engine's clock, and in one case the managed heap's counters, into
 * on-screen text. The two half-second read-outs share a pair of templates that count frames
 * against real time and differ only in the type of their label. The other two sum per-frame rates
 * through AccumulateFrame until timeLeft runs out, then show the mean and clear the sums. Start
 * has to come before Update, since it finds the label or sets the countdown and the heap baseline.
 */
#include "Scripts/Game/Utility/Display/FrameReadouts.h"

#include "Platform/ScriptRuntime/BaseLibrary/GC.h"
#include "Platform/ScriptRuntime/BaseLibrary/StringBuilder.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Utility/UtilityNames.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/Application.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/TextComponents.h"
#include "Scripts/OrvixEngine/Time.h"

#include <algorithm>
#include <type_traits>

namespace Kelvandor
{
using OrvixEngine::Color;
using OrvixEngine::GUIText;
using OrvixEngine::Time;

namespace
{
constexpr float kReadoutPeriod = 0.5f;

// The component type to look for is taken from the label field's own declaration, so one template
// serves both text classes. A missing label is not noticed here; it raises when the first rate is
// written.
template <class Readout> void StartReadout(Readout* readout)
{
    readout->nextUpdateTime = Time::get_realtimeSinceStartup() + kReadoutPeriod;
    using Label = std::remove_pointer_t<decltype(readout->label)>;
    readout->label = readout->template GetComponent<Label>();
}

// Frames per half second, doubled. After a stall the schedule restarts
// from now instead of updating every frame until it has caught up.
template <class Readout> void CountReadoutFrame(Readout* readout)
{
    ++readout->framesCounted;
    const float now = Time::get_realtimeSinceStartup();
    if (!(now > readout->nextUpdateTime))
        return;
    // With a period of half a second, 30 counted frames are shown as 60.
    readout->shownRate =
        static_cast<std::int32_t>(static_cast<float>(readout->framesCounted) * 2.0f);
    readout->framesCounted = 0;
    // Advancing from the due time, not from now, keeps the rhythm even: an update due at 1.0 but
    // reached at 1.01 sets the next to 1.5. If it is reached only at 3.0, 1.5 is already past and
    // the next becomes 3.5.
    readout->nextUpdateTime += kReadoutPeriod;
    if (!(readout->nextUpdateTime > now))
        readout->nextUpdateTime = now + kReadoutPeriod;
    ScriptNullCheck(readout->label)
        ->set_text(System::String::Format(UtilityNames::FrameRateReadoutFormat(),
                                          ScriptBoxValue(readout->shownRate)));
}

// Red below `slow`, yellow below `fast`, green otherwise.
void ColourByRate(GUIText* text, float fps, float slow, float fast)
{
    // Both limits belong to the better colour: with 10 and 30, a rate of exactly 10 is yellow and
    // exactly 30 is green. The text is used without a check, so callers must pass a non-null one.
    const Color colour = fps < slow   ? Color::get_red()
                         : fps < fast ? Color::get_yellow()
                                      : Color::get_green();
    ScriptNullCheck(text->get_material())->set_color(colour);
}

// Time scale over frame time; a frame without time (a paused game) adds
// nothing, where its quotient 0 / 0 would poison the average.
bool AccumulateFrame(float& accumulated, std::int32_t& frames)
{
    const float frameTime = Time::get_deltaTime();
    if (!(frameTime > 0.0f))
        return false;
    // Frame time is scaled by the time scale, so the division cancels it and leaves the real rate:
    // 1 / 0.02 is 50, and at half speed 0.5 / 0.01 is 50 as well.
    accumulated += Time::get_timeScale() / frameTime;
    ++frames;
    return true;
}

// The start of both texts: false (logged, disabled) without a GUI text.
GUIText* FindTextOrDisable(OrvixEngine::MonoBehaviour* self)
{
    GUIText* text = self->GetComponent<GUIText>();
    if (OrvixEngine::Object::op_Implicit(text))
        return text;
    OrvixEngine::Debug::Log(UtilityNames::MissingGuiTextLog());
    // Update raises when there is no text, so the component is switched off to keep it from
    // running.
    self->set_enabled(false);
    return nullptr;
}
} // namespace

void FrameRateReadout::Start()
{
    StartReadout(this);
}

void FrameRateReadout::Update()
{
    CountReadoutFrame(this);
}

void FrameRateReadoutUI::Start()
{
    StartReadout(this);
}

void FrameRateReadoutUI::Update()
{
    CountReadoutFrame(this);
}

void FrameRateText::Start()
{
    if (GUIText* text = FindTextOrDisable(this))
    {
        timeLeft = updateInterval;
        text->set_fontSize(13);
    }
}

void FrameRateText::Update()
{
    GUIText* text = ScriptNullCheck(GetComponent<GUIText>());
    // While hidden, neither the sums nor the countdown move, so averaging resumes where it
    // stopped.
    if (!showText)
    {
        text->set_text(System::String::get_Empty());
        return;
    }
    if (AccumulateFrame(accumulated, frames))
        timeLeft -= Time::get_deltaTime();
    // The frames test guards the division below when the countdown is already at zero but no frame
    // with time has been added, as with an interval of 0 in a paused game.
    if (timeLeft > 0.0f || frames == 0)
        return;
    // This is the mean of the per-frame rates, not frames over elapsed time: frames of 0.01 s and
    // 0.03 s give (100 + 33.3) / 2, about 67, where two frames in 0.04 s would be 50.
    const float fps = accumulated / static_cast<float>(frames);
    text->set_text(System::String::Format(UtilityNames::AveragedFrameRateFormat(), fps));
    ColourByRate(text, fps, 10.0f, 30.0f);
    timeLeft = updateInterval;
    accumulated = 0.0f;
    frames = 0;
}

void FrameStatsText::Ctor()
{
    updateInterval = 0.5f;
    // The text is appended before the first average is ready, so it starts as an empty string.
    fpsText = System::String::get_Empty();
    showStats = true;
    // A time far in the past makes the first visible Update take a heap sample at once.
    lastSampleTime = -9999.0f;
}

void FrameStatsText::Start()
{
    set_useGUILayout(false);
    if (FindTextOrDisable(this) != nullptr)
        timeLeft = updateInterval;
    // The first sample's growth is measured from here.
    lastSampleBytes = static_cast<std::int32_t>(System::GC::GetTotalMemory(false));
}

void FrameStatsText::Update()
{
    const float frameTime = Time::get_deltaTime();
    // The countdown runs before the visibility test, so unlike FrameRateText it continues while
    // hidden, and an average can be due on the first visible frame.
    timeLeft -= frameTime;
    GUIText* text = ScriptNullCheck(GetComponent<GUIText>());
    if (!showStats || (!OrvixEngine::Application::get_isPlaying() && !showInEditor))
    {
        text->set_text(System::String::get_Empty());
        return;
    }
    const float now = Time::get_realtimeSinceStartup();
    const float count = static_cast<float>(System::GC::CollectionCount(0));
    // A changed count means at least one collection since the last visible frame; several in
    // between are recorded as one.
    if (count != collectionCount)
    {
        collectionCount = count;
        collectInterval = now - lastCollectTime;
        lastCollectTime = now;
        collectFrameTime = frameTime;
        // This must come before heapBytes is refreshed below. Until then it still holds the
        // previous reading, the size before the collection.
        heapBeforeCollect = heapBytes;
    }
    heapBytes = static_cast<std::int32_t>(System::GC::GetTotalMemory(false));
    peakHeapBytes = std::max(peakHeapBytes, heapBytes);
    if (now - lastSampleTime > 0.3f)
    {
        const std::int32_t previous = lastSampleBytes;
        lastSampleBytes = heapBytes;
        lastSampleTime = now;
        // A shrinking heap keeps the last growth on display: from 12 MB down to 9 MB the step
        // stays as it was, but the baseline is already 9 MB, so the next growth is measured from
        // there.
        if (heapBytes - previous >= 0)
            allocationStep = heapBytes - previous;
    }

    using namespace UtilityNames;
    // Decimal megabytes: 2,500,000 bytes become 2.5.
    const auto megabytes = [](std::int32_t bytes)
    { return static_cast<float>(bytes) / 1000000.0f; };
    // The whole text is rebuilt on every visible frame. The pieces are picked by position, and
    // piece 1 is used twice, after the current heap size and after the allocation step, so
    // changing or reordering the table affects several places.
    auto* builder = ScriptNew<System::Text::StringBuilder>();
    builder->Append(ScriptStringNew(kStatsPieces[0]));
    builder->Append(ScriptToString(megabytes(heapBytes), kStatsFormatA));
    builder->Append(ScriptStringNew(kStatsPieces[1]));
    builder->Append(ScriptStringNew(kStatsPieces[2]));
    builder->Append(ScriptToString(megabytes(peakHeapBytes), kStatsFormatA));
    builder->Append(ScriptStringNew(kStatsPieces[3]));
    builder->Append(ScriptToString(megabytes(heapBeforeCollect), kStatsFormatA));
    builder->Append(ScriptStringNew(kStatsPieces[4]));
    builder->Append(ScriptStringNew(kStatsPieces[5]));
    builder->Append(ScriptToString(megabytes(allocationStep), kStatsFormatB));
    builder->Append(ScriptStringNew(kStatsPieces[1]));
    builder->Append(ScriptStringNew(kStatsPieces[6]));
    builder->Append(ScriptToString(collectInterval, kStatsFormatC));
    builder->Append(ScriptStringNew(kStatsPieces[7]));
    builder->Append(ScriptStringNew(kStatsPieces[8]));
    builder->Append(ScriptToString(collectFrameTime, kStatsFormatD));
    builder->Append(ScriptStringNew(kStatsPieces[9]));
    builder->Append(ScriptToString(1.0f / collectFrameTime, kStatsFormatB));
    builder->Append(ScriptStringNew(kStatsPieces[10]));
    if (showFrameRate)
    {
        // The result is ignored because timeLeft has already been reduced at the top, also for
        // frames without time.
        AccumulateFrame(accumulated, frames);
        if (timeLeft <= 0.0f && frames > 0)
        {
            const float fps = accumulated / static_cast<float>(frames);
            fpsText = System::String::Format(StatsFrameRateFormat(), fps);
            ColourByRate(text, fps, 20.0f, 40.0f);
            timeLeft = updateInterval;
            accumulated = 0.0f;
            frames = 0;
        }
        builder->Append(ScriptStringNew(kStatsPieces[11]));
        // fpsText keeps the last average, so the rate stays visible in the frames between two
        // averages.
        builder->Append(fpsText);
    }
    text->set_text(builder->ToString());
}

namespace
{
ORVIX_SCRIPT_CLASS(FrameRateReadout, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(framesCounted, nextUpdateTime, shownRate, label);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Start, Update);
}
ORVIX_SCRIPT_CLASS(FrameRateReadoutUI, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(framesCounted, nextUpdateTime, shownRate, label);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Start, Update);
}
ORVIX_SCRIPT_CLASS(FrameRateText, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(updateInterval, showText);
    ORVIX_PRIVATE_FIELDS(accumulated, frames, timeLeft);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Start, Update);
}
ORVIX_SCRIPT_CLASS(FrameStatsText, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    // The public and private lists alternate so that the fields are named in the struct's
    // declaration order.
    ORVIX_FIELDS(updateInterval);
    ORVIX_PRIVATE_FIELDS(accumulated, frames, timeLeft, fpsText);
    ORVIX_FIELDS(showStats, showFrameRate, showInEditor);
    ORVIX_PRIVATE_FIELDS(lastCollectTime, collectionCount, collectInterval, collectFrameTime,
                         allocationStep, lastSampleBytes, lastSampleTime, heapBytes,
                         heapBeforeCollect, peakHeapBytes);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Start, Update);
}
} // namespace
} // namespace Kelvandor
