// libFuzzer target over a script component read through a stored type tree:
// the converting reader walks the Sample.Spinner component's tree over the
// input, the script fields included whenever the input names the Spinner
// script (instance ID 2000). The first byte picks the byte order. Built only
// with ORVIX_FUZZ (clang).
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/SerializedFile/ObjectSerialization.h"
#include "Runtime/Core/Transfer/Cache/MemoryCache.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Core/Transfer/TypeTree/TypeTree.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "tests/Runtime/Mono/Behaviour/BehaviourTestSupport.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace
{
constexpr InstanceID kSpinnerScriptID = 2000;

void IgnoreLog(const char*, std::string&, std::string&, int, std::string&, int&, int, std::int32_t) {}

TypeTree* StartAndDescribeSpinner()
{
    StartBehaviourTestEngine();
    SetLogMessageHook(IgnoreLog);
    auto* script = static_cast<MonoScript*>(
        Object::CreateByClassID(MonoScript::kClassID, kSpinnerScriptID, kMemBaseObject, kCreateObjectDefault));
    script->Init(FindScriptingClass("Sample.dll", "Sample", "Spinner"));
    script->RebuildClass();
    auto* spinner = static_cast<MonoBehaviour*>(
        Object::CreateByClassID(MonoBehaviour::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    spinner->SetScript(kSpinnerScriptID);
    auto* tree = new TypeTree();
    GenerateTypeTree(*spinner, *tree, kTransferNoFlags);
    DestroyObjectNow(spinner);
    return tree;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static TypeTree* const s_Tree = StartAndDescribeSpinner();
    if (size == 0)
        return 0;
    dynamic_array<std::uint8_t> bytes;
    bytes.assign(data + 1, data + size);
    MemoryCacheReader cache(bytes);
    ConvertingReader reader((data[0] & 1) != 0 ? kTransferSwapEndianness : kTransferNoFlags, kMemTempAlloc);
    reader.BeginReading(cache, s_Tree->Root(), 0, bytes.size());
    auto* behaviour = static_cast<MonoBehaviour*>(
        Object::CreateByClassID(MonoBehaviour::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    TransferObjectConverting(*behaviour, reader);
    reader.EndReading();
    DestroyObjectNow(behaviour);
    return 0;
}
