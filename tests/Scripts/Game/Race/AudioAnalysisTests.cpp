// The spectrum analyser's index and band rules, its buffers, peaks and
// means, and the output level meter, without audio (the spectrum left as the
// test sets it) and over the audio module on the kit's manual output with
// WAV files the test writes: a constant 0.1 and a 1 kHz sine at 48 kHz.
#include "Scripts/Game/Race/OutputLevelMeter.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/MusicBands.h"

#include "Platform/AudioKit/AudioKitTestHooks.h"
#include "Scripts/OrvixEngine/AudioSettings.h"
#include "Scripts/OrvixEngine/AudioSource.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Runtime/Mono/Behaviour/BehaviourTestSupport.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"
#include "tests/Scripts/Game/Support/ManualAudio.h"
#include "tests/Scripts/Game/Support/TestWav.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>

namespace
{
using namespace KelvandorTests;
using Kelvandor::OutputLevelMeter;
using Kelvandor::RaceContext;
using Kelvandor::SpectrumAnalyzer;

constexpr double kFrame = 1.0 / 30.0;

class SpectrumAnalyzerTest : public GameScriptTest
{
protected:
    // Woken with the given band set; its Update runs in the frames.
    SpectrumAnalyzer* MakeAnalyzer(std::int32_t bandSet)
    {
        // Made inactive so that the band set is in place before SetActive wakes the analyser,
        // because waking already makes the band arrays in the set's size.
        OrvixEngine::GameObject* holder = Keep(Make("Analyzer", nullptr, false));
        auto* analyzer = holder->AddComponent<SpectrumAnalyzer>();
        analyzer->bandSet = bandSet;
        holder->SetActive(true);
        return analyzer;
    }
};

TEST_F(SpectrumAnalyzerTest, FrequencyIndexIsTheFlooredBinClampedToTheSpectrum)
{
    struct Case
    {
        float frequency;
        std::int32_t rate;
        std::int32_t length;
        std::int32_t index;
    };
    // The index is frequency / (rate / 2) * length, rounded down: 1000 / 24000 * 1024 is 42.67 and
    // gives 42. At 48 kHz a bin is 23.4375 Hz wide. The clamp also has to cover rate 0, where
    // there is no half rate to divide by.
    const Case cases[] = {
        {1000.0f, 48000, 1024, 42},    // 42.67
        {1000.0f, 44100, 1024, 46},    // 46.44
        {23.4f, 48000, 1024, 0},       // just under the first bin's end
        {23.5f, 48000, 1024, 1},
        {0.0f, 48000, 1024, 0},
        {-50.0f, 48000, 1024, 0},      // below the spectrum: its first value
        {24000.0f, 48000, 1024, 1023}, // the last bin's end
        {30000.0f, 48000, 1024, 1023}, // above: its last value
        {1000.0f, 0, 1024, 1023},      // no output: every band the last value
        {1000.0f, 48000, 64, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.frequency) + " Hz at " + std::to_string(c.rate));
        EXPECT_EQ(c.index, SpectrumAnalyzer::SpectrumIndex(c.frequency, c.rate, c.length));
    }
}

TEST_F(SpectrumAnalyzerTest, BandTablesHaveTheSixShapesAndEachSetRisesWithoutGaps)
{
    const std::int32_t counts[] = {4, 4, 8, 10, 26, 31};
    ScriptArray<ScriptArray<float>*>* centres = SpectrumAnalyzer::bandCentres;
    ScriptArray<float>* widths = SpectrumAnalyzer::bandWidths;
    ASSERT_EQ(6, centres->Length());
    ASSERT_EQ(6, widths->Length());
    // A width is the ratio from a band's centre to its edge, not a span in hertz. The square root
    // of 2 makes bands of one octave, the sixth root of 2 bands of a third of an octave.
    EXPECT_FLOAT_EQ(std::sqrt(2.0f), widths->At(3));
    EXPECT_FLOAT_EQ(std::pow(2.0f, 1.0f / 6.0f), widths->At(5));
    for (std::int32_t set = 0; set < 6; ++set)
    {
        SCOPED_TRACE(set);
        ScriptArray<float>* bands = centres->At(set);
        ASSERT_EQ(counts[set], bands->Length());
        // A band runs from centre / width to centre * width. The 3% allowed below is for rounded
        // nominal centres: third-octave bands at 31.5 and 40 end at 35.36 and begin at 35.64.
        const float width = widths->At(set);
        for (std::int32_t i = 1; i < bands->Length(); ++i)
        {
            EXPECT_GT(bands->At(i), bands->At(i - 1));
            // Neighbours meet or overlap: no frequency between them is lost.
            EXPECT_LE(bands->At(i) / width, bands->At(i - 1) * width * 1.03f) << i;
        }
    }
    EXPECT_FLOAT_EQ(31.5f, centres->At(3)->At(0));
    EXPECT_FLOAT_EQ(16000.0f, centres->At(3)->At(9));
    EXPECT_FLOAT_EQ(20.0f, centres->At(5)->At(0));
    EXPECT_FLOAT_EQ(20000.0f, centres->At(5)->At(30));
}

TEST_F(SpectrumAnalyzerTest, BandSetChangedAtRunTimeRemakesTheBandArraysWithZeros)
{
    SpectrumAnalyzer* analyzer = MakeAnalyzer(3);
    ASSERT_NE(nullptr, analyzer->rawSpectrum);
    EXPECT_EQ(1024, analyzer->rawSpectrum->Length()) << "made on wake";
    EXPECT_EQ(10, analyzer->get_levels()->Length());
    // Without audio the spectrum keeps what it holds.
    analyzer->rawSpectrum->At(1023) = 0.5f;
    RunTestFrame(kFrame);
    // The old array has to hold something other than 0 first, or the zeros expected after the
    // change would prove nothing.
    ASSERT_FLOAT_EQ(0.5f, analyzer->levels->At(0));
    ScriptArray<float>* spectrum = analyzer->rawSpectrum;
    ScriptArray<float>* oldLevels = analyzer->levels;

    analyzer->bandSet = 5;
    // Called directly instead of through a frame, whose Update would fill the new arrays before
    // they can be checked for zeros.
    analyzer->CheckBuffers();
    EXPECT_EQ(spectrum, analyzer->rawSpectrum) << "its length did not change";
    EXPECT_NE(oldLevels, analyzer->levels);
    for (ScriptArray<float>* band :
         {analyzer->get_levels(), analyzer->get_peakLevels(), analyzer->get_meanLevels()})
    {
        ASSERT_EQ(31, band->Length());
        for (std::int32_t i = 0; i < 31; ++i)
        {
            EXPECT_EQ(0.0f, band->At(i)) << i;
        }
    }
    ScriptArray<float>* remade = analyzer->levels;
    analyzer->CheckBuffers();
    EXPECT_EQ(remade, analyzer->levels) << "kept while the set stays";
    // The two sizes are independent: the sample count remakes the spectrum alone, as the band set
    // remakes the band arrays alone.
    analyzer->sampleCount = 512;
    analyzer->CheckBuffers();
    EXPECT_EQ(512, analyzer->rawSpectrum->Length());
    EXPECT_EQ(remade, analyzer->levels);
}

// No audio output: the rate is 0, so every band is the spectrum's last value
// and no fault is raised or reported.
TEST_F(SpectrumAnalyzerTest, PeakFallsByFallSpeedPerFrameAndMeanApproachesTheLevel)
{
    SpectrumAnalyzer* analyzer = MakeAnalyzer(0);
    ReportCapture reports;
    analyzer->rawSpectrum->At(1023) = 0.5f;
    RunTestFrame(kFrame);
    // The share of the old mean that remains after one frame. The mean starts at 0, so the first
    // frame at level 0.5 leaves 0.5 * (1 - keep), while the peak takes the level at once.
    const float keep = std::exp(-analyzer->sensitivity * static_cast<float>(kFrame));
    for (std::int32_t i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(0.5f, analyzer->levels->At(i));
        EXPECT_FLOAT_EQ(0.5f, analyzer->peakLevels->At(i));
        EXPECT_FLOAT_EQ(0.5f * (1.0f - keep), analyzer->meanLevels->At(i));
    }
    analyzer->rawSpectrum->At(1023) = 0.0f;
    float peak = 0.5f;
    float mean = analyzer->meanLevels->At(0);
    for (int frame = 0; frame < 5; ++frame)
    {
        // The peak falls by a fixed amount and the mean by a fixed ratio. The expected peak has no
        // floor, so the five frames suit a fallSpeed of up to 3: they take fallSpeed / 6 from 0.5.
        RunTestFrame(kFrame);
        peak -= analyzer->fallSpeed * static_cast<float>(kFrame);
        mean *= keep;
        EXPECT_EQ(0.0f, analyzer->levels->At(0));
        EXPECT_NEAR(peak, analyzer->peakLevels->At(0), 1e-6f) << frame;
        EXPECT_NEAR(mean, analyzer->meanLevels->At(0), 1e-6f) << frame;
    }
    // A higher level lifts the peak at once.
    analyzer->rawSpectrum->At(1023) = 0.7f;
    RunTestFrame(kFrame);
    EXPECT_FLOAT_EQ(0.7f, analyzer->peakLevels->At(3));
    // The message is built just when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(reports.Messages().empty()) << reports.Messages().front();
}

// Over the audio module on the manual output, with the test's WAV files.
class AudioAnalysisTest : public GameScriptTest
{
protected:
    // The rate of the files and of the clips made from them, and also the frame count, so each
    // file lasts one second.
    static constexpr int kRate = 48000;

    void SetUp() override
    {
        GameScriptTest::SetUp();
        m_Folder = std::filesystem::path(testing::TempDir()) / "audio-analysis";
        std::filesystem::create_directories(m_Folder);
        const auto constant = [](int) { return 0.1f; };
        const auto sine = [](int frame)
        {
            // A period is 48 frames, so the file holds 1000 whole periods and loops without a jump
            // that would spread over the spectrum.
            return 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 1000.0 *
                                                      frame / static_cast<double>(kRate)));
        };
        ASSERT_TRUE(WriteTestWav((m_Folder / "constant.wav").string(), kRate, 1, kRate, constant));
        ASSERT_TRUE(WriteTestWav((m_Folder / "sine1k.wav").string(), kRate, 1, kRate, sine));
        ASSERT_TRUE(WriteTestWav((m_Folder / "silence.wav").string(), kRate, 1, kRate,
                                 [](int) { return 0.0f; }));
        m_Sound.Start(m_Folder.c_str());
        ASSERT_FALSE(HasFatalFailure());
    }
    void TearDown() override
    {
        // The test's objects go first, while the sound system their sources play through is still
        // running.
        GameScriptTest::TearDown();
        m_Sound.Stop();
    }

    // A looping source playing the file, its output already captured.
    OrvixEngine::AudioSource* Play(const char* file)
    {
        OrvixEngine::GameObject* holder = Keep(Make("Music", nullptr, false));
        auto* source = holder->AddComponent<OrvixEngine::AudioSource>();
        source->set_clip(m_Sound.Clip(file, 1, 1.0f, kRate));
        source->set_loop(true);
        holder->SetActive(true);
        source->Play();
        m_Sound.Manager()->Update();
        // The groups keep their output from the first question on.
        ScriptArray<float>* first = ScriptArrayNew<float>(16);
        // The values read here are not used; the call just starts the capture. The test has to mix
        // some blocks afterwards before the output holds the file.
        source->GetOutputData(first, 0);
        return source;
    }
    void Mix(int blocks)
    {
        // Audio moves on by these blocks alone, so a test decides exactly how much has played. A
        // failure here ends this helper, not the calling test.
        ASSERT_EQ(AudioKit::kResultOK,
                  AudioKitTest::MixBlocks(m_Sound.Manager()->GetFMODSystem(), blocks, nullptr));
    }
    OutputLevelMeter* MakeMeter(OrvixEngine::AudioSource* source)
    {
        OrvixEngine::GameObject* holder = Keep(Make("Meter", nullptr, false));
        auto* meter = holder->AddComponent<OutputLevelMeter>();
        // The source is set while the holder is inactive, so the meter has it when it wakes.
        meter->source = source;
        holder->SetActive(true);
        return meter;
    }

    ManualAudio m_Sound;
    std::filesystem::path m_Folder;
};

TEST_F(AudioAnalysisTest, ConstantOutputIsItsOwnLevelAndSilenceTheFloor)
{
    OrvixEngine::AudioSource* source = Play("constant.wav");
    Mix(8);
    OutputLevelMeter* meter = MakeMeter(source);
    // This level is static and outlives a test, so it is cleared to show that the meter wrote the
    // value compared below.
    RaceContext::musicLevel = 0.0f;
    {
        ReportCapture reports;
        RunTestFrame(kFrame);
        RunTestFrame(kFrame);
        ASSERT_NE(nullptr, meter->samples) << "made on start";
        EXPECT_EQ(128, meter->samples->Length());
        // The root mean square of a constant is the constant. The level in dB is 20 * log10(rms /
        // reference), so 0 dB here means that the default reference is 0.1 too.
        EXPECT_NEAR(0.1f, meter->rmsValue, 1e-4f);
        EXPECT_NEAR(0.0f, meter->dbValue, 0.01f);
        EXPECT_EQ(meter->rmsValue, static_cast<float>(RaceContext::musicLevel));
        // One line with the value each frame.
        EXPECT_EQ(2, reports.CountContaining("0.1")) << ::testing::PrintToString(reports.Messages());
    }
    // Stopping is not enough: the captured output keeps the last samples until the update and the
    // mixed blocks replace them with silence.
    source->Stop();
    m_Sound.Manager()->Update();
    Mix(8);
    RunTestFrame(kFrame);
    EXPECT_EQ(0.0f, meter->rmsValue);
    // The logarithm of 0 has no finite value, so silence is given the floor instead.
    EXPECT_EQ(OutputLevelMeter::kFloorDb, meter->dbValue);
    EXPECT_EQ(0.0f, static_cast<float>(RaceContext::musicLevel));
    // Half the reference is 6 dB under it.
    meter->referenceValue = 0.2f;
    source->Play();
    m_Sound.Manager()->Update();
    Mix(8);
    // Measured by a direct call, without a frame: 20 * log10(0.1 / 0.2) is -6.02.
    meter->Analyze();
    EXPECT_NEAR(-6.02f, meter->dbValue, 0.02f);
}

TEST_F(AudioAnalysisTest, OneKilohertzSineLandsInTheOneKilohertzOctaveBand)
{
    // The expected index 42 and the band edges hold for this output rate, so the test stops here
    // at any other.
    ASSERT_EQ(kRate, OrvixEngine::AudioSettings::get_outputSampleRate());
    Play("sine1k.wav");
    OrvixEngine::GameObject* holder = Keep(Make("Analyzer", nullptr, false));
    auto* analyzer = holder->AddComponent<SpectrumAnalyzer>();
    holder->SetActive(true);
    EXPECT_EQ(42, analyzer->FrequencyToSpectrumIndex(1000.0f));
    // The master group keeps its spectrum from the first question on.
    RunTestFrame(kFrame);
    Mix(16);
    RunTestFrame(kFrame);
    ScriptArray<float>* levels = analyzer->levels;
    ASSERT_EQ(10, levels->Length());
    std::int32_t loudest = 0;
    for (std::int32_t i = 1; i < levels->Length(); ++i)
        loudest = levels->At(i) > levels->At(loudest) ? i : loudest;
    // The band around 1000 Hz runs from about 707 to 1414 Hz, bins 30 to 60, and the sine's bin 42
    // lies inside. On equal levels the loop above keeps the lower band.
    EXPECT_EQ(5, loudest) << "the 1000 Hz band";
    EXPECT_GT(levels->At(5), 0.01f);
    // Compared two octaves away; the adjacent bands share an edge with this one and are held just
    // to not being louder.
    EXPECT_GT(levels->At(5), 10.0f * levels->At(3)) << "250 Hz, two octaves down";
    EXPECT_GT(levels->At(5), 10.0f * levels->At(7)) << "4 kHz, two octaves up";
}
} // namespace
