// The script classes of the network invocation tests (image
// "BehaviourTests.dll", namespace NetworkTests). Every call appends a line
// to the test log (BehaviourTestSupport.h).
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "Scripts/OrvixEngine/Networking/NetworkTypes.h"

#include <cstdint>

namespace NetworkTests
{
// Logs "step <n>" on each step and yields null twice.
struct TwoSteps : ScriptIterator
{
    std::int32_t m_Index;

    bool MoveNext_Impl();
};

// Methods of every parameter shape the decoding table has.
struct Receiver : OrvixEngine::MonoBehaviour
{
    void IntFloatInfo(std::int32_t number, float value, OrvixEngine::NetworkMessageInfo info);
    void TakesDouble(double value);
    void TakesStrings(ScriptArray<System::String*>* values);
    void Nothing();
    void Throws();
    void IntsThenInt(ScriptArray<std::int32_t>* values, std::int32_t scalar);
    void TakesString(System::String* text);
    System::Collections::IEnumerator* Steps();
    void Everything(bool flag, std::int32_t number, float value, System::String* text,
                    OrvixEngine::NetworkPlayer player, OrvixEngine::NetworkViewID viewID,
                    OrvixEngine::Vector3 position, OrvixEngine::Quaternion rotation,
                    OrvixEngine::NetworkMessageInfo info,
                    ScriptArray<OrvixEngine::Vector3>* points);
    void Bytes(ScriptArray<std::uint8_t>* values);
    void OnNetworkInstantiate(OrvixEngine::NetworkMessageInfo info);
};

// Packs an int and a float; keeps its stream in s_Kept.
struct Packer : OrvixEngine::MonoBehaviour
{
    static inline OrvixEngine::BitStream* s_Kept = nullptr;
    std::int32_t m_Number;
    float m_Value;

    void OnSerializeNetworkView(OrvixEngine::BitStream* stream,
                                OrvixEngine::NetworkMessageInfo info);
};

// Packs nothing.
struct Silent : OrvixEngine::MonoBehaviour
{
    void OnSerializeNetworkView(OrvixEngine::BitStream* stream);
};
} // namespace NetworkTests
