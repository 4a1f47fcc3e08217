// Kind-A writes of script fields: 10,000 objects of a 20-field script class
// (numbers, strings, arrays, a list and a nested struct) through their cached
// command list, beside hand-coded BinaryWriter calls writing the same values
// in the same layout and a memcpy of the bytes they make, in the same run.
#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Transfer/Cache/MemoryCache.h"
#include "Runtime/Core/Transfer/Kinds/BinaryWriter.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptSerialization/Kinds/BinaryWriteCommands.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingRuntimeStartup.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "bench/Support/ScriptingManagerBench.h"
#include "tests/Support/EngineClasses.h"
#include "tests/Support/EngineStartup.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace Bench
{
using System::String;
template <class T> using List = System::Collections::Generic::List<T>;

struct BeatSpot
{
    // Three floats and a 32-bit integer leave no gaps, 16 bytes in all, which lets the hand-coded
    // writer put the struct out in one piece. A field that brought padding with it would end that.
    float x;
    float y;
    float z;
    std::int32_t lane;
};

// A race record as a script would keep it.
struct RaceRecord : OrvixEngine::MonoBehaviour
{
    // WriteRecordByHand follows this order, so a field added or moved here must be changed there
    // and in ORVIX_FIELDS as well.
    std::int32_t m_Id;
    float m_Speed;
    bool m_Active;
    std::int16_t m_Lane;
    double m_Time;
    std::int64_t m_Score;
    String* m_Name;
    std::uint8_t m_Kind;
    float m_Meter;
    std::int32_t m_Combo;
    std::int32_t m_BestCombo;
    String* m_Song;
    ScriptArray<float>* m_Times;
    ScriptArray<std::int32_t>* m_Hits;
    // The only list among the fields. Its item array can be longer than the list, so the number of
    // elements is m_Size.
    List<std::int32_t>* m_History;
    BeatSpot m_Spot;
    ScriptArray<String*>* m_Tags;
    char16_t m_Grade;
    std::uint32_t m_Flags;
    float m_Progress;
};
} // namespace Bench

namespace
{
using Bench::BeatSpot;
using Bench::List;
using Bench::RaceRecord;
using System::String;

constexpr int kObjectCount = 10000;

ORVIX_SCRIPT_CLASS(BeatSpot, "Bench.dll", "Bench")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_FIELDS(x, y, z, lane);
}

ORVIX_SCRIPT_CLASS(RaceRecord, "Bench.dll", "Bench")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(m_Id, m_Speed, m_Active, m_Lane, m_Time, m_Score, m_Name, m_Kind, m_Meter, m_Combo,
                 m_BestCombo, m_Song, m_Times, m_Hits, m_History, m_Spot, m_Tags, m_Grade, m_Flags,
                 m_Progress);
}

// Static storage: the collector scans it.
ScriptArray<RaceRecord*>* s_Records = nullptr;
// Acquired once in StartScripting, shared by all passes over the records, and released at the end
// of main.
ScriptCache* s_RecordCache = nullptr;

RaceRecord* MakeRecord(int i)
{
    auto* record = ScriptNew<RaceRecord>();
    record->m_Id = i;
    record->m_Speed = 12.5f + float(i % 7);
    record->m_Active = (i & 1) != 0;
    record->m_Lane = static_cast<std::int16_t>(i % 3);
    record->m_Time = 61.25 + i;
    record->m_Score = 1000000LL + i;
    record->m_Name = ScriptStringNew("Racer");
    record->m_Kind = static_cast<std::uint8_t>(i % 4);
    record->m_Meter = 0.75f;
    record->m_Combo = i % 50;
    record->m_BestCombo = 50;
    record->m_Song = ScriptStringNew("Neon Highway");
    record->m_Times = ScriptArrayNew<float>(8);
    record->m_Hits = ScriptArrayNew<std::int32_t>(4);
    for (std::int32_t k = 0; k < 8; ++k)
        record->m_Times->At(k) = float(k) * 0.5f;
    for (std::int32_t k = 0; k < 4; ++k)
        record->m_Hits->At(k) = k * 10;
    // Filled through Add, as a script would do it, with the values 0 to 4.
    record->m_History = ScriptNew<List<std::int32_t>>();
    for (std::int32_t k = 0; k < 5; ++k)
        record->m_History->Add(k);
    record->m_Spot = BeatSpot{1.0f, 2.0f, 3.0f, 1};
    record->m_Tags = ScriptArrayNew<String*>(2);
    // One tag fills four bytes exactly and the other does not, so the strings of the array are
    // written both without and with padding.
    record->m_Tags->At(0) = ScriptStringNew("gold");
    record->m_Tags->At(1) = ScriptStringNew("daily");
    record->m_Grade = u'A';
    record->m_Flags = 0x5u;
    record->m_Progress = 0.5f;
    return record;
}

// Puts out the bytes alone. A count before them or padding after them is up to the caller.
void WriteBytes(BinaryWriter& writer, const void* data, std::size_t size)
{
    writer.GetWindow().Write(data, size);
}

// Copies the value as it lies in memory, in the host's byte order and with sizeof(T) bytes. It
// therefore suits plain numbers and structs without gaps or pointers, and the type passed in
// decides the stored size.
template <class T> void WriteValue(BinaryWriter& writer, const T& value)
{
    writer.GetWindow().Write(&value, sizeof(value));
}

// The count is that of the UTF-8 bytes and is cast to 32 bits, as size() alone would write a wider
// number. "daily" takes 4 + 5 + 3 = 12 bytes and "gold" takes 4 + 4 = 8.
void WriteString(BinaryWriter& writer, String* string)
{
    const std::string text = ScriptingStringToUTF8(string);
    WriteValue(writer, static_cast<std::int32_t>(text.size()));
    WriteBytes(writer, text.data(), text.size());
    writer.Align();
}

// The same bytes, field by field, with the layout known at compile time.
void WriteRecordByHand(BinaryWriter& writer, RaceRecord* record)
{
    // A record comes to 208 bytes: 32 up to the score, 12 for the name, 16 from kind to best
    // combo, 16 for the song, 36 for the times, 20 for the hits, 24 for the history, 16 for the
    // spot, 24 for the tags and 12 for the rest.
    WriteValue(writer, record->m_Id);
    WriteValue(writer, record->m_Speed);
    // Fields shorter than four bytes are each followed by an Align, so bool, lane, kind and grade
    // take four bytes apiece. Without it, all later fields would lie elsewhere than the command
    // list puts them.
    WriteValue(writer, record->m_Active);
    writer.Align();
    WriteValue(writer, record->m_Lane);
    writer.Align();
    WriteValue(writer, record->m_Time);
    WriteValue(writer, record->m_Score);
    WriteString(writer, record->m_Name);
    WriteValue(writer, record->m_Kind);
    writer.Align();
    WriteValue(writer, record->m_Meter);
    WriteValue(writer, record->m_Combo);
    WriteValue(writer, record->m_BestCombo);
    WriteString(writer, record->m_Song);
    // Arrays of numbers are stored as a count and one block of elements. The array pointers are
    // followed without a test, so a record needs all of them set, as MakeRecord does.
    WriteValue(writer, record->m_Times->Length());
    WriteBytes(writer, record->m_Times->Data(), sizeof(float) * record->m_Times->Length());
    WriteValue(writer, record->m_Hits->Length());
    WriteBytes(writer, record->m_Hits->Data(), sizeof(std::int32_t) * record->m_Hits->Length());
    // Takes the list's own size and not the length of m_Items, whose spare places must not be
    // written.
    WriteValue(writer, record->m_History->m_Size);
    WriteBytes(writer, record->m_History->m_Items->Data(),
               sizeof(std::int32_t) * record->m_History->m_Size);
    WriteValue(writer, record->m_Spot);
    WriteValue(writer, record->m_Tags->Length());
    // The array holds pointers to strings, so it cannot go out as a block; each string is written
    // with its own count and padding.
    for (std::int32_t k = 0; k < record->m_Tags->Length(); ++k)
        WriteString(writer, record->m_Tags->At(k));
    WriteValue(writer, record->m_Grade);
    writer.Align();
    WriteValue(writer, record->m_Flags);
    WriteValue(writer, record->m_Progress);
}

// Writes all records in one Begin/End pair, so they lie back to back. The size is taken only after
// EndWriting. The buffer belongs to the caller, and the timed loops pass the same one in each
// time.
template <class WriteOne>
std::size_t WriteAllRecords(dynamic_array<std::uint8_t>& bytes, WriteOne write)
{
    MemoryCacheWriter cacheWriter(bytes);
    BinaryWriter writer(kTransferNoFlags);
    writer.BeginWriting(cacheWriter);
    for (std::int32_t i = 0; i < kObjectCount; ++i)
        write(writer, s_Records->At(i));
    writer.EndWriting();
    return bytes.size();
}

void BM_ScriptFieldCommands(benchmark::State& state)
{
    dynamic_array<std::uint8_t> bytes(kMemDefault);
    // Looked up once, outside the timed loop, and captured by the lambda.
    ScriptingClassPtr klass = ScriptClassOf<RaceRecord>();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            WriteAllRecords(bytes, [klass](BinaryWriter& writer, RaceRecord* record)
                            { TransferScriptFields(writer, record, klass, s_RecordCache); }));
    state.SetItemsProcessed(state.iterations() * kObjectCount);
    // The size is read after the loop, when the buffer holds the records of the last pass.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_ScriptFieldCommands)->Unit(benchmark::kMillisecond);

void BM_HandCodedWriter(benchmark::State& state)
{
    dynamic_array<std::uint8_t> bytes(kMemDefault);
    // Shares WriteAllRecords with the command-list run, so only the work done for each record
    // differs.
    for (auto _ : state)
        benchmark::DoNotOptimize(WriteAllRecords(bytes, &WriteRecordByHand));
    state.SetItemsProcessed(state.iterations() * kObjectCount);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_HandCodedWriter)->Unit(benchmark::kMillisecond);

void BM_MemcpyOfTheBytes(benchmark::State& state)
{
    dynamic_array<std::uint8_t> source(kMemDefault);
    // Filled before the timing. Either writer would do here, since main has already found their
    // bytes equal.
    WriteAllRecords(source, &WriteRecordByHand);
    dynamic_array<std::uint8_t> target(kMemDefault);
    target.resize(source.size());
    for (auto _ : state)
    {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        // Together with DoNotOptimize on the target, keeps the compiler from dropping copies whose
        // result nobody reads.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(source.size()));
}
BENCHMARK(BM_MemcpyOfTheBytes)->Unit(benchmark::kMillisecond);

bool StartScripting()
{
    if (!StartScriptingManagerForBench("Bench.dll"))
        return false;

    // The records are built once and only read afterwards, so both writers see the same objects in
    // each pass.
    s_Records = ScriptArrayNew<RaceRecord*>(kObjectCount);
    for (std::int32_t i = 0; i < kObjectCount; ++i)
        s_Records->At(i) = MakeRecord(i);
    s_RecordCache = AcquireScriptMethodCache(ScriptClassOf<RaceRecord>(), nullptr);
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (!StartScripting())
        return 1;
    // Both writers must make the same bytes, or the comparison means nothing.
    dynamic_array<std::uint8_t> commands(kMemDefault);
    dynamic_array<std::uint8_t> byHand(kMemDefault);
    // Both runs go over the same records into buffers of their own, outside any timing.
    WriteAllRecords(
        commands, [](BinaryWriter& writer, RaceRecord* record)
        { TransferScriptFields(writer, record, ScriptClassOf<RaceRecord>(), s_RecordCache); });
    WriteAllRecords(byHand, &WriteRecordByHand);
    // The sizes are compared first, so the memcmp that follows stays within both buffers.
    if (commands.size() != byHand.size() ||
        std::memcmp(commands.data(), byHand.data(), byHand.size()) != 0)
    {
        std::fprintf(stderr, "the command list and the hand-coded writer disagree\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    StopScriptingManagerForBench();
    s_RecordCache->Release();
    return 0;
}
