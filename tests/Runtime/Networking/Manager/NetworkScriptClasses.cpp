/*
 * Defines script behaviours whose methods write what they received to the script log, so a test
 * can compare a decoded call with one line of text. The two helpers give strings and message infos
 * a fixed form inside those lines. The registrations at the end make the classes known to the
 * script runtime with their parents, fields and methods. A new method therefore needs a body here
 * and an entry in its class's list.
 */
#include "tests/Runtime/Networking/Manager/NetworkScriptClasses.h"

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "tests/Runtime/Mono/Behaviour/BehaviourTestSupport.h"

#include <string>

namespace
{
// A null string is written as "null", so it looks the same in the log as a string with that text.
std::string Text(System::String* text)
{
    return text != nullptr ? ScriptStringToUTF8(text) : "null";
}

// The order is time stamp, sender index, view ID, separated by spaces. Expected lines in tests
// depend on it.
std::string Info(const OrvixEngine::NetworkMessageInfo& info)
{
    return std::to_string(info.m_TimeStamp) + " " + std::to_string(info.m_Sender.index) + " " +
           std::to_string(info.m_ViewID.m_ID);
}
} // namespace

bool NetworkTests::TwoSteps::MoveNext_Impl()
{
    // The first call logs "step 0" and the second "step 1"; the third returns false and logs
    // nothing. m_Index has no initializer, so this relies on a new object starting at zero.
    if (m_Index >= 2)
        return false;
    AppendScriptLog("step " + std::to_string(m_Index++));
    ClearCurrent();
    return true;
}

void NetworkTests::Receiver::IntFloatInfo(std::int32_t number, float value,
                                          OrvixEngine::NetworkMessageInfo info)
{
    // std::to_string writes six decimals for a float, so 1.5 appears as "1.500000".
    AppendScriptLog("IntFloatInfo " + std::to_string(number) + " " + std::to_string(value) + " " +
                    Info(info));
}
void NetworkTests::Receiver::TakesDouble(double)
{
    // The value is left out, so this line shows only that the call got through.
    AppendScriptLog("TakesDouble");
}
void NetworkTests::Receiver::TakesStrings(ScriptArray<System::String*>*)
{
    AppendScriptLog("TakesStrings");
}
void NetworkTests::Receiver::Nothing()
{
    AppendScriptLog("Nothing");
}
void NetworkTests::Receiver::Throws()
{
    // Raises without logging, so the exception is the only trace of this call.
    ScriptRaise<System::InvalidOperationException>("thrown on purpose");
}
void NetworkTests::Receiver::IntsThenInt(ScriptArray<std::int32_t>* values, std::int32_t scalar)
{
    std::string line = "IntsThenInt";
    // Values 1 and 2 with scalar 3 give "IntsThenInt 1 2 / 3"; an empty array gives "IntsThenInt /
    // 3". The null check runs before the first element is read.
    for (std::int32_t i = 0; i < ScriptNullCheck(values)->Length(); ++i)
        line += " " + std::to_string(values->At(i));
    AppendScriptLog(line + " / " + std::to_string(scalar));
}
void NetworkTests::Receiver::TakesString(System::String* text)
{
    AppendScriptLog("TakesString " + Text(text));
}
System::Collections::IEnumerator* NetworkTests::Receiver::Steps()
{
    AppendScriptLog("Steps");
    // "Steps" is logged at the call, the step lines only as the iterator is advanced. The cast
    // leaves the pointer unchanged.
    return reinterpret_cast<System::Collections::IEnumerator*>(ScriptNew<TwoSteps>());
}
void NetworkTests::Receiver::Everything(bool flag, std::int32_t number, float value,
                                        System::String* text, OrvixEngine::NetworkPlayer player,
                                        OrvixEngine::NetworkViewID viewID,
                                        OrvixEngine::Vector3 position,
                                        OrvixEngine::Quaternion rotation,
                                        OrvixEngine::NetworkMessageInfo info,
                                        ScriptArray<OrvixEngine::Vector3>* points)
{
    // Of the position and rotation only the last components, z and w, are logged, which are the
    // ones a short or shifted read would get wrong. The flag prints as 1 or 0, and the points only
    // as their number.
    AppendScriptLog("Everything " + std::to_string(flag) + " " + std::to_string(number) + " " +
                    std::to_string(value) + " " + Text(text) + " " + std::to_string(player.index) +
                    " " + std::to_string(viewID.m_ID) + " " + std::to_string(position.z) + " " +
                    std::to_string(rotation.w) + " " + Info(info) + " " +
                    std::to_string(ScriptNullCheck(points)->Length()));
}
void NetworkTests::Receiver::Bytes(ScriptArray<std::uint8_t>* values)
{
    AppendScriptLog("Bytes " + std::to_string(ScriptNullCheck(values)->Length()));
}
void NetworkTests::Receiver::OnNetworkInstantiate(OrvixEngine::NetworkMessageInfo info)
{
    AppendScriptLog("OnNetworkInstantiate " + Info(info));
}

void NetworkTests::Packer::OnSerializeNetworkView(OrvixEngine::BitStream* stream,
                                                  OrvixEngine::NetworkMessageInfo info)
{
    // The same two calls serve reading and writing, so their order is the data layout: the int
    // first, then the float.
    ScriptNullCheck(stream)->Serialize(m_Number);
    stream->Serialize(m_Value);
    // Keeps the pointer beyond the callback. It is static, so the latest call of any Packer
    // replaces it.
    s_Kept = stream;
    AppendScriptLog(std::string("OnSerializeNetworkView ") +
                    (stream->get_isReading() ? "reading " : "writing ") + Info(info));
}

// Takes the stream alone, without the message info that Packer's version has, so both signatures
// are covered.
void NetworkTests::Silent::OnSerializeNetworkView(OrvixEngine::BitStream*)
{
    AppendScriptLog("Silent");
}

namespace
{
constexpr const char* kImage = "BehaviourTests.dll";
constexpr const char* kNamespace = "NetworkTests";

ORVIX_SCRIPT_CLASS(NetworkTests::TwoSteps, kImage, kNamespace)
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(m_Index);
    ORVIX_OVERRIDES(MoveNext);
}
ORVIX_SCRIPT_CLASS(NetworkTests::Receiver, kImage, kNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_METHODS(IntFloatInfo, TakesDouble, TakesStrings, Nothing, Throws, IntsThenInt,
                  TakesString, Steps, Everything, Bytes, OnNetworkInstantiate);
}
ORVIX_SCRIPT_CLASS(NetworkTests::Packer, kImage, kNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    // Lists the two instance fields; the static s_Kept stays outside the registration.
    ORVIX_FIELDS(m_Number, m_Value);
    ORVIX_METHODS(OnSerializeNetworkView);
}
ORVIX_SCRIPT_CLASS(NetworkTests::Silent, kImage, kNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_METHODS(OnSerializeNetworkView);
}
} // namespace
