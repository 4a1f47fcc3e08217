/*
 * Implements the sample script classes and describes them to the script runtime. Add is the main
 * path: it refuses negative points, scales the rest by the clock's time scale, records the amount
 * and hands the new total to the change delegate. The time scale comes through a binding found by
 * name, so a native body has to be registered before the first Add that gets past the check.
 */
#include "GuideExample.h"

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"

using namespace Samples;
using IntList = System::Collections::Generic::List<std::int32_t>;

void ScoreKeeper::Ctor()
{
    m_History = ScriptNew<IntList>();
    ++s_Created;
}

void ScoreKeeper::Add(std::int32_t points)
{
    // The check comes before the first write, so a refused call leaves score and history as they
    // were.
    if (points < 0)
        ScriptRaise<System::ArgumentOutOfRangeException>("points must not be negative");
    // The scaled product loses its fraction: 3 points at scale 0.5 give 1.5 and add 1.
    m_Score += static_cast<std::int32_t>(static_cast<float>(points) * Clock::get_timeScale());
    // The history takes the unscaled points, so its sum can differ from the score.
    ScriptNullCheck(m_History)->Add(points);
    if (m_Changed != nullptr)
        m_Changed->Invoke(m_Score);
}

System::String* ScoreKeeper::Describe_Impl()
{
    return System::String::Concat("Score ", m_Score);
}

System::String* BonusKeeper::Describe_Impl()
{
    // `base.Describe()` is a direct, non-virtual call.
    return System::String::Concat("Bonus! ", ScoreKeeper::Describe_Impl());
}

namespace
{
// One cache slot per binding, resolved on the first call.
ScriptBinding<float()> s_GetTimeScale("Samples.Clock::get_timeScale()");
} // namespace

float Clock::get_timeScale()
{
    return s_GetTimeScale();
}

namespace
{
constexpr const char* kGuideImage = "Samples.dll";

ORVIX_SCRIPT_CLASS(ScoreChanged, kGuideImage, "Samples") {}

ORVIX_SCRIPT_CLASS(SerializeFieldAttribute, kGuideImage, "Samples")
{
    builder.Parent<System::Attribute>();
}

ORVIX_SCRIPT_CLASS(IScored, kGuideImage, "Samples")
{
    ORVIX_INTERFACE_METHODS(GetScore);
}

ORVIX_SCRIPT_CLASS(ScoreKeeper, kGuideImage, "Samples")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    builder.Interface<IScored>();
    ORVIX_STATIC_CONSTRUCTOR();
    ORVIX_STATIC_FIELDS(s_Created);
    // The registered name differs from the C++ member name; a lookup by name has to use "Changed".
    builder.Field("Changed", &ScoreKeeper::m_Changed);
    builder.Field("m_Score", &ScoreKeeper::m_Score, kScriptFieldPrivate)
        .Attribute<SerializeFieldAttribute>();
    ORVIX_PRIVATE_FIELDS(m_History);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(GetScore, Add);
    ORVIX_VIRTUALS(Describe);
}

ORVIX_SCRIPT_CLASS(BonusKeeper, kGuideImage, "Samples")
{
    builder.Parent<ScoreKeeper>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_OVERRIDES(Describe);
}
} // namespace
