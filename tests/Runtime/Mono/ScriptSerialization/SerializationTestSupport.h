// Shared by the script-field serialization tests: the engine-value bindings,
// a script cache record per test, list dumps and kind-A writes into bytes.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Strings/StringFormat.h"
#include "Runtime/Core/Transfer/Cache/MemoryCache.h"
#include "Runtime/Core/Transfer/Kinds/BinaryReader.h"
#include "Runtime/Core/Transfer/Kinds/BinaryWriter.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptSerialization/Internal/BinaryWriteKind.h"
#include "Runtime/Mono/ScriptSerialization/Kinds/BinaryReadCommands.h"
#include "Runtime/Mono/ScriptSerialization/Kinds/BinaryWriteCommands.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "tests/Platform/ScriptRuntime/CollectorTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// The engine-value classes' Init and Cleanup bodies (once per process).
inline void RegisterEngineValueBindings()
{
    static const int s_Registered = RegisterScriptBindings();
    (void)s_Registered;
}

// Under ThreadSanitizer the collector cannot stop the other attached threads
// reliably (it gives up: "Signals delivery fails constantly"), so the tests
// collect nothing there; the leak checks that need collections run in the
// AddressSanitizer build.
#if defined(__SANITIZE_THREAD__)
inline constexpr bool kTestsMayCollect = false;
#else
inline constexpr bool kTestsMayCollect = true;
#endif

// Tests that make AnimationCurve, Gradient, RectOffset or GUIStyle handles.
// The leak check of the sanitizer build does not look into the collector's
// heap, so a native value whose handle is merely unreachable at exit reads as
// a leak there: the suite collects its handles (and runs their finalisers)
// before the process ends.
class EngineValueTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { RegisterEngineValueBindings(); }
    static void TearDownTestSuite()
    {
        // The collector is conservative: a few rounds for stale words.
        for (int round = 0; round < 3 && kTestsMayCollect; ++round)
            CollectAndFinalize();
    }
};

inline const CommonClassTable& TestCommonClasses()
{
    return GetScriptingManagerPtr()->GetCommonClasses();
}

// The class's script cache record, with a reference of the test's own;
// released (with the serialization cache it holds) at the end.
class TestScriptCache
{
public:
    explicit TestScriptCache(ScriptingClassPtr klass)
        : m_Cache(AcquireScriptMethodCache(klass, nullptr))
    {
    }
    ~TestScriptCache() { m_Cache->Release(); }
    TestScriptCache(const TestScriptCache&) = delete;
    TestScriptCache& operator=(const TestScriptCache&) = delete;

    ScriptCache* Get() const { return m_Cache; }

private:
    ScriptCache* m_Cache;
};

// A kind-A list built for this call (not cached).
inline ScriptSerializationCommandList BuildTestWriteList(ScriptingClassPtr klass)
{
    ScriptSerializationCommandList list;
    BuildBinaryWriteCommands({klass, klass, &TestCommonClasses(), 0, kTransferKindBinaryWriter},
                             list, false);
    return list;
}

// One line per command: its role (told by the kind's command addresses),
// then what its data says.
template <class Kind = BinaryWriteKind>
std::vector<std::string> DumpCommands(const ScriptSerializationCommandList& list)
{
    std::vector<std::string> lines;
    for (const ScriptSerializationCommand& command : list.commands)
    {
        const ScriptFieldCommandData& data = command.data;
        if (command.function == &Kind::Callback)
            lines.push_back(FormatString("callback %s %s",
                                         data.beforeSerialize ? "before" : "after",
                                         ScriptingMethodGetName(data.method.method)));
        else if (command.function == &Kind::NestedCommand)
            lines.push_back(FormatString("nested %s %s subs %u", data.name, data.className,
                                         data.subCommandCount));
        else if (command.function != &Kind::ArrayWrapper)
            lines.push_back(FormatString(
                "%s %s type %d meta 0x%x",
                command.function == Kind::kFieldCommands[kScriptValueObjectReference]
                    ? "reference"
                    : "field",
                data.name, data.typeCode, data.metaFlags));
        else if (data.elementCommand == &Kind::NestedElementCommand)
            lines.push_back(FormatString("array %s of %s subs %u", data.name, data.elementClassName,
                                         data.subCommandCount));
        else
            lines.push_back(FormatString("array %s type %d meta 0x%x", data.name,
                                         data.commandTypeCode, data.metaFlags));
    }
    return lines;
}

// The bytes kind A writes for the instance.
inline std::vector<std::uint8_t> WriteFieldsToBytes(ScriptingObjectPtr instance,
                                                    ScriptingClassPtr klass, ScriptCache* cache,
                                                    TransferFlags flags = kTransferNoFlags,
                                                    PersistentIDMapper* mapper = nullptr)
{
    dynamic_array<std::uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cacheWriter(bytes);
    BinaryWriter writer(flags, mapper);
    EXPECT_TRUE(writer.BeginWriting(cacheWriter));
    TransferScriptFields(writer, instance, klass, cache);
    EXPECT_TRUE(writer.EndWriting());
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// Reads the bytes into the instance with a reader of kind B (BinaryReader) or
// F (SwappedBinaryReader); the position the read ended at.
template <class Reader>
std::size_t ReadFieldsFromBytes(const std::vector<std::uint8_t>& bytes, ScriptingObjectPtr instance,
                                ScriptingClassPtr klass, ScriptCache* cache,
                                TransferFlags flags = kTransferNoFlags,
                                PersistentIDMapper* mapper = nullptr)
{
    dynamic_array<std::uint8_t> stream(kMemTempAlloc);
    stream.assign(bytes.data(), bytes.data() + bytes.size());
    MemoryCacheReader cacheReader(stream);
    Reader reader(flags, kMemTempAlloc, mapper);
    reader.BeginReading(cacheReader, 0, stream.size());
    TransferScriptFields(reader, instance, klass, cache);
    return reader.EndReading();
}
