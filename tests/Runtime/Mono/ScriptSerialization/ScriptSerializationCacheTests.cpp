// The per-class cache of command lists on the script's ScriptCache record:
// built once, found by kind, installed by one compare-and-swap when threads
// race, and freed with its record.
#include "Runtime/Mono/ScriptSerialization/ScriptSerializationCache.h"

#include "Runtime/Core/Transfer/Kinds/BinaryReader.h"
#include "Runtime/Mono/ScriptSerialization/Internal/BinaryReadKind.h"
#include "Runtime/Mono/ScriptSerialization/Kinds/BinaryReadCommands.h"
#include "SerializationTestClasses.h"
#include "SerializationTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

using namespace SerializationTests;

namespace
{
TEST(ScriptSerializationCache, BuiltOnceAndFoundByBothBytesOfTheKindCode)
{
    TestScriptCache record(ScriptClassOf<SelfScript>());
    EXPECT_EQ(nullptr, record.Get()->m_SerializationCache.load()) << "a new record has none";
    bool reported = false;
    const ScriptSerializationCommandList* list =
        GetScriptSerializationCache(record.Get(), kTransferKindBinaryWriter, reported);
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(DumpCommands(BuildTestWriteList(ScriptClassOf<SelfScript>())), DumpCommands(*list));

    const ScriptSerializationCache* installed = record.Get()->m_SerializationCache.load();
    ASSERT_NE(nullptr, installed);
    // Slot order: the binary reader, the writer, the type-tree generator, the
    // remapper.
    ASSERT_EQ(5u, installed->count);
    EXPECT_EQ(kTransferKindBinaryReader, installed->slots[0].kindCode);
    EXPECT_EQ(kTransferKindBinaryWriter, installed->slots[1].kindCode);
    EXPECT_EQ(kTransferKindTypeTreeGenerator, installed->slots[2].kindCode);
    EXPECT_EQ(kTransferKindPPtrRemapper, installed->slots[3].kindCode);
    EXPECT_EQ(kTransferKindConvertingReader, installed->slots[4].kindCode);
    EXPECT_EQ(&installed->slots[3].list,
              GetScriptSerializationCache(record.Get(), kTransferKindPPtrRemapper, reported));
    EXPECT_EQ(&installed->slots[1].list, list);
    ScriptSerializationCommandList readList;
    BuildBinaryReadCommands({ScriptClassOf<SelfScript>(), ScriptClassOf<SelfScript>(),
                             &TestCommonClasses(), 0, kTransferKindBinaryReader},
                            readList, false);
    EXPECT_EQ(DumpCommands<BinaryReadKind<BinaryReader>>(readList),
              DumpCommands<BinaryReadKind<BinaryReader>>(installed->slots[0].list));
    EXPECT_EQ(&installed->slots[0].list,
              GetScriptSerializationCache(record.Get(), kTransferKindBinaryReader, reported));
    EXPECT_EQ(list, GetScriptSerializationCache(record.Get(), kTransferKindBinaryWriter, reported));
    EXPECT_EQ(installed, record.Get()->m_SerializationCache.load()) << "never rebuilt";

    // Only both bytes together name a kind; the byte-swapped reader has no slot.
    EXPECT_EQ(nullptr, GetScriptSerializationCache(record.Get(), kTransferKindBinaryWriter | 0x100,
                                                   reported));
    EXPECT_EQ(nullptr, GetScriptSerializationCache(record.Get(), kTransferKindSwappedBinaryReader,
                                                   reported));
    EXPECT_EQ(nullptr, GetScriptSerializationCache(nullptr, kTransferKindBinaryWriter, reported));
}

// The race this exposes: two threads that both find the record without a
// cache must not both install theirs (one would leak, or a reader would see
// a half-built cache); the losers free their copies. The threads read
// metadata only and make no managed object.
TEST(ScriptSerializationCache, EightThreadsInstallOneCacheAndFreeTheRest)
{
    constexpr int kThreads = 8;
    TestScriptCache record(ScriptClassOf<Receiver>());
    std::array<const ScriptSerializationCommandList*, kThreads> found{};
    std::atomic<int> waiting{kThreads};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
    {
        threads.emplace_back(
            [&, i]
            {
                waiting.fetch_sub(1);
                while (waiting.load() > 0)
                {
                }
                bool reported = false;
                found[static_cast<std::size_t>(i)] =
                    GetScriptSerializationCache(record.Get(), kTransferKindBinaryWriter, reported);
            });
    }
    for (std::thread& thread : threads)
        thread.join();

    const ScriptSerializationCache* installed = record.Get()->m_SerializationCache.load();
    ASSERT_NE(nullptr, installed);
    for (const ScriptSerializationCommandList* list : found)
        EXPECT_EQ(&installed->slots[1].list, list);
    EXPECT_EQ(DumpCommands(BuildTestWriteList(ScriptClassOf<Receiver>())),
              DumpCommands(installed->slots[1].list));
}
} // namespace
