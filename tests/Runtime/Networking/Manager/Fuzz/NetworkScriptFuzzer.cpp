// libFuzzer target over the decoding of network arguments for script
// methods: the first byte picks a method of the test Receiver (every
// parameter kind, arrays of each element size, a string, a refused double),
// the rest is the argument stream. Built only with ORVIX_FUZZ (clang).
#include "Platform/RakNet/BitStream.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Runtime/Networking/Manager/NetworkScriptInvocation.h"
#include "tests/Runtime/Mono/Behaviour/BehaviourTestSupport.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace
{
void IgnoreLog(const char*, std::string&, std::string&, int, std::string&, int&, int, std::int32_t)
{
}

MonoBehaviour* StartReceiver()
{
    StartBehaviourTestEngine();
    SetLogMessageHook(IgnoreLog);
    Orvix::GameObject* host = CreateTestGameObject("Host", true);
    return AddTestScript(*host,
                         FindScriptingClass("BehaviourTests.dll", "NetworkTests", "Receiver"));
}

const char* const kMethods[] = {"Everything", "IntFloatInfo", "IntsThenInt", "TakesString",
                                "Bytes",      "TakesDouble",  "TakesStrings"};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static MonoBehaviour* const s_Receiver = StartReceiver();
    if (size == 0 || s_Receiver == nullptr)
        return 0;
    const char* name = kMethods[data[0] % (sizeof(kMethods) / sizeof(kMethods[0]))];
    const ScriptingMethodHandle method =
        FindScriptMethodByName(s_Receiver->GetClass(), name, -1, nullptr);
    RakNet::BitStream stream(data + 1, std::uint32_t(size - 1));
    InvokeNetworkScriptMethod(*s_Receiver, method, stream, RakNet::UNASSIGNED_SYSTEM_ADDRESS,
                              NetworkViewID(), 0.0, s_Receiver);
    ScriptLog().clear();
    return 0;
}
