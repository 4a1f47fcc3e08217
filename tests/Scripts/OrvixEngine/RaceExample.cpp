/*
 * Creates racers, records their laps and describes the sample types to the script runtime. The
 * constructor allocates the lap array and the log, which CompleteLap fills before it raises
 * LapDone. The registration blocks give each type its parent, interfaces and members, which
 * lookups by name and virtual dispatch through reflection depend on.
 */
#include "RaceExample.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"

using namespace Samples;

void Racer::Ctor(String* name, std::int32_t laps)
{
    m_Name = String::Concat(s_Prefix, name);
    m_LapTimes = ScriptArrayNew<float>(laps);
    m_Log = ScriptNew<System::Collections::Generic::List<String*>>();
    ++s_Count;
}

void Racer::CompleteLap(float seconds)
{
    // Both checks come before any write, so a rejected lap leaves the times, the log and m_Lap
    // unchanged.
    if (seconds <= 0) ScriptRaiseArgumentOutOfRange("seconds");
    if (m_Lap >= ScriptNullCheck(m_LapTimes)->Length()) ScriptRaise<System::InvalidOperationException>("race over");
    // The time goes to the old index, then m_Lap becomes the one-based lap number: the first lap
    // is stored at 0 and logged as lap 1.
    m_LapTimes->At(m_Lap++) = seconds;
    ScriptNullCheck(m_Log)->Add(String::Concat("lap ", m_Lap, ": ", ScriptToString(seconds, "F2"), "s"));
    if (LapDone != nullptr) LapDone->Invoke(this, m_Lap, seconds);
}

constexpr const char* kRaceImage = "Samples.dll";
ORVIX_SCRIPT_CLASS(LapRecord, kRaceImage, "Samples")
{
    ORVIX_FIELDS(Lap, Seconds);
}
ORVIX_SCRIPT_CLASS(LapCompleted, kRaceImage, "Samples") {}
ORVIX_SCRIPT_CLASS(IScorable, kRaceImage, "Samples")
{
    ORVIX_INTERFACE_METHODS(GetPoints, ResetScore);
}
ORVIX_SCRIPT_CLASS(Vehicle, kRaceImage, "Samples")
{
    builder.Parent<OrvixEngine::Object>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract);
    ORVIX_FIELDS(m_Lap, m_Speed, m_Name, m_LapTimes, m_Log);
    ORVIX_VIRTUALS(Describe);
    ORVIX_ABSTRACTS(TopSpeed);
}
ORVIX_SCRIPT_CLASS(Racer, kRaceImage, "Samples")
{
    builder.Parent<Vehicle>();
    builder.Interface<IScorable>();
    ORVIX_STATIC_CONSTRUCTOR();
    ORVIX_STATIC_FIELDS(s_Count, s_Prefix);
    ORVIX_FIELDS(LapDone);
    ORVIX_CONSTRUCTOR(String*, std::int32_t);
    ORVIX_OVERRIDES(Describe, TopSpeed);
    ORVIX_METHODS(GetPoints, ResetScore, CompleteLap, LastRecord);
}
ORVIX_SCRIPT_CLASS(BoostedRacer, kRaceImage, "Samples")
{
    builder.Parent<Racer>();
    ORVIX_CONSTRUCTOR(String*, std::int32_t);
    ORVIX_OVERRIDES(Describe, TopSpeed);
}
