/*
 * Squares, averages and roots the latest output samples of a source, then publishes the result as
 * the race's music level. Start makes the buffer that Analyze has filled on each Update, so Start
 * has to run first.
 */
#include "Scripts/Game/Race/OutputLevelMeter.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/OrvixEngine/AudioSource.h"
#include "Scripts/OrvixEngine/Debug.h"

#include <cmath>

namespace Kelvandor
{
void OutputLevelMeter::Ctor()
{
    sampleCount = 128;
    referenceValue = 0.1f;
}

void OutputLevelMeter::Start()
{
    samples = ScriptArrayNew<float>(sampleCount);
}

void OutputLevelMeter::Analyze()
{
    ScriptNullCheck(source)->GetOutputDataHelper(samples, 0);
    ScriptArray<float>* buffer = ScriptNullCheck(samples);
    float sum = 0.0f;
    for (std::int32_t i = 0; i < sampleCount; ++i)
    {
        // The buffer keeps the length it got in Start, so sampleCount must not grow beyond that
        // afterwards.
        const float sample = buffer->At(i);
        sum += sample * sample;
    }
    // A count of zero or less gives silence instead of a division by zero.
    rmsValue = sampleCount > 0 ? std::sqrt(sum / static_cast<float>(sampleCount)) : 0.0f;
    // Silence gives minus infinity, a zero reference not a number: both the floor.
    const float db = 20.0f * std::log10(rmsValue / referenceValue);
    // With a reference of 0.1, an rmsValue of 0.05 gives about -6 dB and 0.1 gives 0 dB.
    dbValue = db > kFloorDb ? db : kFloorDb;
}

void OutputLevelMeter::Update()
{
    Analyze();
    OrvixEngine::Debug::Log(ScriptBoxValue(rmsValue));
    RaceContext::musicLevel = rmsValue;
}

namespace
{
ORVIX_SCRIPT_CLASS(OutputLevelMeter, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_FIELDS(source, sampleCount, referenceValue, rmsValue, dbValue, samples);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Start, Analyze, Update);
}
} // namespace
} // namespace Kelvandor
