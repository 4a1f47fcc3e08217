/*
 * Measures how loud the music is in each band of a chosen set and keeps the results in three
 * arrays for others to read. The static constructor copies the band tables into script arrays that
 * the instances share. Awake and Update both go through CheckBuffers, so the arrays fit the
 * current settings before anything indexes them. Update then reads the spectrum, turns the two
 * edges of a band into array positions with SpectrumIndex, and derives level, peak and mean from
 * the largest value between them.
 */
#include "Scripts/Game/Race/MusicBands.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/OrvixEngine/AudioListener.h"
#include "Scripts/OrvixEngine/AudioSettings.h"
#include "Scripts/OrvixEngine/Time.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace Kelvandor
{
namespace
{
ScriptArray<float>* BandArrayOf(std::span<const float> values)
{
    auto* array = ScriptArrayNew<float>(static_cast<std::int64_t>(values.size()));
    std::copy(values.begin(), values.end(), array->Data());
    return array;
}
} // namespace

void SpectrumAnalyzer::StaticCtor()
{
    const std::span<const float> sets[kBandSetCount] = {kBandSet0, kBandSet1, kBandSet2,
                                                        kBandSet3, kBandSet4, kBandSet5};
    auto* centres = ScriptArrayNew<ScriptArray<float>*>(kBandSetCount);
    for (std::int32_t i = 0; i < kBandSetCount; ++i)
        centres->AtUnchecked(i) = BandArrayOf(sets[i]);
    bandCentres = centres;
    bandWidths = BandArrayOf(kBandWidths);
}

void SpectrumAnalyzer::Ctor()
{
    // At an output rate of 48000 Hz, 1024 values lie about 23.4 Hz apart.
    sampleCount = 1024;
    bandSet = 3;
    fallSpeed = 0.08f;
    sensitivity = 8.0f;
}

void SpectrumAnalyzer::Awake()
{
    CheckBuffers();
}

void SpectrumAnalyzer::CheckBuffers()
{
    if (rawSpectrum == nullptr || rawSpectrum->Length() != sampleCount)
        rawSpectrum = ScriptArrayNew<float>(sampleCount);
    ScriptArray<ScriptArray<float>*>* centres = bandCentres;
    const std::int32_t bands = ScriptNullCheck(centres->At(bandSet))->Length();
    // The three arrays are made together, so the length of one stands for all. Sets 0 and 1 both
    // have four bands: a switch between them keeps the old peaks and means.
    if (levels == nullptr || levels->Length() != bands)
    {
        levels = ScriptArrayNew<float>(bands);
        peakLevels = ScriptArrayNew<float>(bands);
        meanLevels = ScriptArrayNew<float>(bands);
    }
}

std::int32_t SpectrumAnalyzer::SpectrumIndex(float frequency, std::int32_t outputRate,
                                             std::int32_t length)
{
    const float last = static_cast<float>(length - 1);
    // Half the output rate maps to `length`. With 1000 Hz, a rate of 48000 and 1024 values this
    // gives 42.67, so index 42.
    const float index = std::floor(frequency / static_cast<float>(outputRate) * 2.0f *
                                   static_cast<float>(length));
    // A rate of 0 makes the quotient infinite (or not a number): the last
    // value, as any index past the end.
    if (!(index < last))
        return std::max(length - 1, 0);
    if (index < 0.0f)
        return 0;
    return static_cast<std::int32_t>(index);
}

std::int32_t SpectrumAnalyzer::FrequencyToSpectrumIndex(float frequency)
{
    return SpectrumIndex(frequency, OrvixEngine::AudioSettings::get_outputSampleRate(),
                         ScriptNullCheck(rawSpectrum)->Length());
}

void SpectrumAnalyzer::Update()
{
    // Run each frame, so a changed sampleCount or bandSet takes effect before the loops below rely
    // on the lengths.
    CheckBuffers();
    OrvixEngine::AudioListener::GetSpectrumDataHelper(rawSpectrum, 0,
                                                      OrvixEngine::FFTWindow::BlackmanHarris);
    ScriptArray<ScriptArray<float>*>* sets = bandCentres;
    ScriptArray<float>* widths = bandWidths;
    ScriptArray<float>* centres = sets->At(bandSet);
    const float width = widths->At(bandSet);
    const float deltaTime = OrvixEngine::Time::get_deltaTime();
    const float fall = fallSpeed * deltaTime;
    // An exponential keeps the smoothing independent of the frame rate: two half-length frames
    // multiply to the same factor as one whole frame.
    const float keep = std::exp(-sensitivity * deltaTime);
    // The rate is read once a frame: every band edge would ask again.
    const std::int32_t rate = OrvixEngine::AudioSettings::get_outputSampleRate();
    const std::int32_t length = rawSpectrum->Length();
    const float* spectrum = rawSpectrum->Data();
    for (std::int32_t i = 0; i < centres->Length(); ++i)
    {
        const float centre = centres->AtUnchecked(i);
        // For the 1000 Hz band of set 3 the edges are about 707 and 1414 Hz: indices 30 to 60 at
        // 48000 Hz with 1024 values. The 2000 Hz band starts at 60 again, so neighbours can share
        // an edge value.
        const std::int32_t lo = SpectrumIndex(centre / width, rate, length);
        const std::int32_t hi = SpectrumIndex(centre * width, rate, length);
        float m = 0.0f;
        // Low narrow bands can have lo equal to hi, and the inclusive end still reads one value.
        // The test against length matters for an empty spectrum, where SpectrumIndex gives 0.
        for (std::int32_t k = lo; k <= hi && k < length; ++k)
            m = std::max(m, spectrum[k]);
        levels->AtUnchecked(i) = m;
        // A louder level lifts the peak at once; otherwise it sinks by `fall` but not below the
        // current level.
        peakLevels->AtUnchecked(i) = std::max(peakLevels->AtUnchecked(i) - fall, m);
        // With sensitivity 8 and a 0.02 s frame, keep is about 0.852, so a mean of 0 moves to
        // about 0.148 when m is 1.
        meanLevels->AtUnchecked(i) = m - keep * (m - meanLevels->AtUnchecked(i));
    }
}

namespace
{
ORVIX_SCRIPT_CLASS(SpectrumAnalyzer, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_STATIC_CONSTRUCTOR();
    ORVIX_STATIC_FIELDS(bandCentres, bandWidths);
    ORVIX_FIELDS(sampleCount, bandSet, fallSpeed, sensitivity, rawSpectrum, levels, peakLevels,
                 meanLevels);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(get_levels, get_peakLevels, get_meanLevels, Awake, CheckBuffers,
                  FrequencyToSpectrumIndex, SpectrumIndex, Update);
}
} // namespace
} // namespace Kelvandor
