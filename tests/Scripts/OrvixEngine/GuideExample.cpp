#include "GuideExample.h"

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"

using namespace Samples;
using IntList = System::Collections::Generic::List<std::int32_t>;

void ScoreKeeper::Ctor()
{
    ScriptRunClassConstructor(ScriptClassOf<ScoreKeeper>());
    m_History = ScriptNew<IntList>();
    ++s_Created;
}

void ScoreKeeper::Add(std::int32_t points)
{
    if (points < 0)
        ScriptRaise<System::ArgumentOutOfRangeException>("points must not be negative");
    m_Score += static_cast<std::int32_t>(static_cast<float>(points) * Clock::get_timeScale());
    m_History->Add(points);
    if (m_Changed != nullptr)
        m_Changed->Invoke(m_Score);
}

System::String* ScoreKeeper::Describe_Impl()
{
    System::String* score = ScriptBoxValue(m_Score)->ToString();
    return System::String::Concat(ORVIX_STR("Score "), score);
}

System::String* BonusKeeper::Describe_Impl()
{
    // `base.Describe()` is a direct, non-virtual call.
    return System::String::Concat(ORVIX_STR("Bonus! "), ScoreKeeper::Describe_Impl());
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
constexpr const char* kImage = "Samples.dll";

const ScriptClassRegistration<ScoreChanged>
    s_ScoreChanged(kImage, "Samples", "ScoreChanged",
                   [](ScriptClassBuilder<ScoreChanged>& builder)
                   {
                       builder.Parent<System::MulticastDelegate>();
                       builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
                       builder.DelegateInvoke();
                   });

const ScriptClassRegistration<SerializeFieldAttribute>
    s_SerializeField(kImage, "Samples", "SerializeFieldAttribute",
                     [](ScriptClassBuilder<SerializeFieldAttribute>& builder)
                     { builder.Parent<System::Attribute>(); });

const ScriptClassRegistration<IScored> s_IScored(kImage, "Samples", "IScored",
                                                 [](ScriptClassBuilder<IScored>& builder)
                                                 {
                                                     builder.InterfaceType();
                                                     builder.AbstractMethod<std::int32_t()>(
                                                         "GetScore", IScored::kSlotGetScore);
                                                 });

const ScriptClassRegistration<ScoreKeeper> s_ScoreKeeper(
    kImage, "Samples", "ScoreKeeper",
    [](ScriptClassBuilder<ScoreKeeper>& builder)
    {
        builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
        builder.Interface<IScored>();
        builder.StaticConstructor(&ScoreKeeper::StaticCtor);
        builder.StaticField("s_Created", &ScoreKeeper::s_Created);
        builder.Field("Changed", &ScoreKeeper::m_Changed);
        builder.Field("m_Score", &ScoreKeeper::m_Score, kScriptFieldPrivate)
            .Attribute<SerializeFieldAttribute>();
        builder.Field("m_History", &ScoreKeeper::m_History, kScriptFieldPrivate);
        builder.Constructor<&ScoreKeeper::Ctor>();
        builder.Method<&ScoreKeeper::GetScore>("GetScore");
        builder.Method<&ScoreKeeper::Add>("Add");
        builder.VirtualMethod<&ScoreKeeper::Describe_Impl>("Describe", ScoreKeeper::kSlotDescribe);
    });

const ScriptClassRegistration<BonusKeeper>
    s_BonusKeeper(kImage, "Samples", "BonusKeeper",
                  [](ScriptClassBuilder<BonusKeeper>& builder)
                  {
                      builder.Parent<ScoreKeeper>();
                      builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
                      builder.Override<&BonusKeeper::Describe_Impl>("Describe",
                                                                    ScoreKeeper::kSlotDescribe);
                  });
} // namespace
