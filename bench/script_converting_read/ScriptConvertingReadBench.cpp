// Kind E of script fields beside kind B, in the same run: 10,000 objects of
// a 13-field script class (numbers, strings, a float array, a nested struct)
// read through the converting reader, once from the bytes kind A wrote with
// the tree kind D generates (the stored layout is the class's: no name
// search misses, arrays in one piece) and once from bytes of an older layout
// (other number types to convert, the array stored as "int"), beside kind B
// reading the kind-A bytes of the same objects.
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/Core/Transfer/Cache/MemoryCache.h"
#include "Runtime/Core/Transfer/Kinds/BinaryReader.h"
#include "Runtime/Core/Transfer/Kinds/BinaryWriter.h"
#include "Runtime/Core/Transfer/Kinds/Converters.h"
#include "Runtime/Core/Transfer/Kinds/ConvertingReader.h"
#include "Runtime/Core/Transfer/Kinds/TypeTreeGenerator.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptSerialization/Kinds/BinaryReadCommands.h"
#include "Runtime/Mono/ScriptSerialization/Kinds/BinaryWriteCommands.h"
#include "Runtime/Mono/ScriptSerialization/Kinds/ConvertingReadCommands.h"
#include "Runtime/Mono/ScriptSerialization/Kinds/TypeTreeCommands.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "bench/Support/ScriptingManagerBench.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace ConvertBench
{
using System::String;

struct LaneSpot
{
    float x;
    float y;
    float z;
    std::int32_t lane;
};

struct RaceRecord : OrvixEngine::MonoBehaviour
{
    std::int32_t m_Id;
    float m_Speed;
    bool m_Active;
    std::int16_t m_Lane;
    double m_Time;
    std::int64_t m_Score;
    String* m_Name;
    float m_Meter;
    std::int32_t m_Combo;
    String* m_Song;
    ScriptArray<float>* m_Times;
    LaneSpot m_Spot;
    std::uint32_t m_Flags;
};
} // namespace ConvertBench

namespace
{
using ConvertBench::LaneSpot;
using ConvertBench::RaceRecord;

constexpr int kRecordCount = 10000;

ORVIX_SCRIPT_CLASS(LaneSpot, "ConvertBench.dll", "ConvertBench")
{
    // LaneSpot has no script parent, unlike RaceRecord below, and states its own attributes,
    // public and serializable. RaceRecord holds it by value, so a record contains the four fields
    // themselves and not a reference to another object.
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_FIELDS(x, y, z, lane);
}

ORVIX_SCRIPT_CLASS(RaceRecord, "ConvertBench.dll", "ConvertBench")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    // The old layout's tree carries these same names, which is how its fields are matched to the
    // class although their types differ. Renaming a field here without renaming it in OldRecord
    // breaks that match.
    ORVIX_FIELDS(m_Id, m_Speed, m_Active, m_Lane, m_Time, m_Score, m_Name, m_Meter, m_Combo,
                 m_Song, m_Times, m_Spot, m_Flags);
}

// The record as an older version of the script stored it.
struct OldSpot
{
    // The spot values equal those MakeRecord stores, so only the lane has to be set for each
    // object.
    float x = 1.0f;
    float y = 2.0f;
    float z = 3.0f;
    std::int32_t lane = 0;
    // The type name given is the script struct's, LaneSpot, and not the name of this C++ type, so
    // the stored layout speaks of the struct the class has today.
    static const char* GetTypeString() { return "LaneSpot"; }
    // One template serves both the writer that makes the bytes and the generator that makes the
    // tree, so the two cannot come to differ in field order or type.
    template <class T> void Transfer(T& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(lane, "lane");
    }
};
struct OldRecord
{
    // Sixteen bits are enough because the largest id is 9999. A record count above 32768 would no
    // longer fit.
    std::int16_t m_Id = 0;
    // A whole number where the class has a float: 12 must arrive as 12.0f. The current layout
    // never stores 12.0f, its speeds run from 12.5f to 18.5f, so the two layouts can be told apart
    // by this field.
    std::int32_t m_Speed = 12;
    std::uint8_t m_Active = 1;
    std::int32_t m_Lane = 0;
    // 61.25 has an exact binary form, so widening the float to the class's double gives exactly
    // 61.25 and ReadsAgree can compare with ==.
    float m_Time = 61.25f;
    std::int64_t m_Score = 1000000;
    std::string m_Name = "Racer";
    float m_Meter = 0.75f;
    std::uint8_t m_Combo = 0;
    std::string m_Song = "Neon Highway";
    // The elements are integers here, so the float array has to be converted element by element.
    // Element 7 becomes 7.0f, while the current layout has 3.5f there.
    std::vector<std::int32_t> m_Times{0, 1, 2, 3, 4, 5, 6, 7};
    OldSpot m_Spot;
    std::uint32_t m_Flags = 5;
    // Like OldSpot, the record is passed to the writer for its bytes and to the tree generator for
    // its layout. The names must stay those of the script fields.
    template <class T> void Transfer(T& transfer)
    {
        transfer.Transfer(m_Id, "m_Id");
        transfer.Transfer(m_Speed, "m_Speed");
        transfer.Transfer(m_Active, "m_Active");
        transfer.Transfer(m_Lane, "m_Lane");
        transfer.Transfer(m_Time, "m_Time");
        transfer.Transfer(m_Score, "m_Score");
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_Meter, "m_Meter");
        transfer.Transfer(m_Combo, "m_Combo");
        transfer.Transfer(m_Song, "m_Song");
        transfer.Transfer(m_Times, "m_Times");
        transfer.Transfer(m_Spot, "m_Spot");
        transfer.Transfer(m_Flags, "m_Flags");
    }
};

// Static storage: the collector scans it.
ScriptArray<RaceRecord*>* s_Targets = nullptr;
// Acquired once in StartScripting, passed to each TransferScriptFields call here, and released at
// the end of main.
ScriptCache* s_RecordCache = nullptr;

// Objects back to back, each with its start.
struct StoredRecords
{
    dynamic_array<std::uint8_t> bytes{kMemDefault};
    // One offset into bytes for each object, in order. An object's length is not stored: it is the
    // distance to the next start, or to the end of bytes for the last object.
    std::vector<std::size_t> starts;
    // One tree describes all the objects, since they share a layout. The StoredRecords made in
    // ReadsAgree leave it empty because only their bytes are compared.
    TypeTree tree;
};
// Both pointers stay null until StartScripting has filled the function-local statics they point
// to.
StoredRecords* s_Current = nullptr;
StoredRecords* s_Old = nullptr;

// Values follow from the index, so a record can be predicted: for i = 9 the speed is 12.5 + 2 =
// 14.5, the record is active, the lane is 0, the time is 70.25 and the combo is 9. Text and array
// lengths are the same for all records, which keeps their stored sizes equal.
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
    record->m_Meter = 0.75f;
    record->m_Combo = i % 50;
    record->m_Song = ScriptStringNew("Neon Highway");
    record->m_Times = ScriptArrayNew<float>(8);
    for (std::int32_t k = 0; k < 8; ++k)
        record->m_Times->At(k) = float(k) * 0.5f;
    record->m_Spot = LaneSpot{1.0f, 2.0f, 3.0f, i % 3};
    record->m_Flags = 0x5u;
    return record;
}

// Writes one object through a writer of its own into a temporary buffer, then appends the result
// to the shared bytes. The callback decides what is written, so script objects and OldRecord go
// through the same path.
template <class Write> void AppendObject(StoredRecords& stored, Write write)
{
    dynamic_array<std::uint8_t> one(kMemTempAlloc);
    MemoryCacheWriter cacheWriter(one);
    BinaryWriter writer(kTransferNoFlags);
    writer.BeginWriting(cacheWriter);
    write(writer);
    writer.EndWriting();
    // The start must be taken before the bytes are appended, while the size is still the offset of
    // the object's first byte. The first object therefore starts at 0.
    stored.starts.push_back(stored.bytes.size());
    for (std::uint8_t byte : one)
        stored.bytes.push_back(byte);
}

// Reads each object as a separate Begin/End pair over the same cache, because the tree describes
// one object and not the whole run. The returned sum only gives the benchmark a value to keep
// alive.
std::size_t ReadAllConverting(const StoredRecords& stored)
{
    MemoryCacheReader cacheReader(stored.bytes);
    ConvertingReader reader(kTransferNoFlags, kMemTempAlloc);
    std::size_t end = 0;
    for (std::int32_t i = 0; i < kRecordCount; ++i)
    {
        const std::size_t start = stored.starts[static_cast<std::size_t>(i)];
        // The last object has no following start, so its end is the end of the bytes.
        const std::size_t next = i + 1 < kRecordCount
                                     ? stored.starts[static_cast<std::size_t>(i) + 1]
                                     : stored.bytes.size();
        reader.BeginReading(cacheReader, stored.tree.Root(), start, next - start);
        // The name and type are those of the root node that StartScripting puts in both trees. The
        // script fields are read as its children, so the call must come before them and be closed
        // by ConvertingReadEndField.
        reader.ConvertingReadField("Base", "MonoBehaviour", nullptr, 0);
        TransferScriptFields(reader, s_Targets->At(i), ScriptClassOf<RaceRecord>(),
                             s_RecordCache);
        reader.ConvertingReadEndField();
        end += reader.EndReading();
    }
    return end;
}

// Needs neither the starts nor the tree: the objects lie back to back, so one read over all the
// bytes finds each object where the one before it ended.
std::size_t ReadAllBinary(const StoredRecords& stored)
{
    MemoryCacheReader cacheReader(stored.bytes);
    BinaryReader reader(kTransferNoFlags, kMemTempAlloc);
    reader.BeginReading(cacheReader, 0, stored.bytes.size());
    for (std::int32_t i = 0; i < kRecordCount; ++i)
        TransferScriptFields(reader, s_Targets->At(i), ScriptClassOf<RaceRecord>(),
                             s_RecordCache);
    return reader.EndReading();
}

void SetCounters(benchmark::State& state, const StoredRecords& stored)
{
    state.SetItemsProcessed(state.iterations() * kRecordCount);
    // The byte rate is counted on the stored bytes read, so the old layout is measured by its own
    // size and not by that of the current one. Compare the item rates across layouts.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(stored.bytes.size()));
}

void BM_KindBNative(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadAllBinary(*s_Current));
    SetCounters(state, *s_Current);
}
BENCHMARK(BM_KindBNative)->Unit(benchmark::kMillisecond);

// Same bytes and same targets as the kind-B run, so the difference in time is the price of reading
// through the tree.
void BM_KindESameLayout(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadAllConverting(*s_Current));
    SetCounters(state, *s_Current);
}
BENCHMARK(BM_KindESameLayout)->Unit(benchmark::kMillisecond);

void BM_KindEConvertedLayout(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadAllConverting(*s_Old));
    SetCounters(state, *s_Old);
}
BENCHMARK(BM_KindEConvertedLayout)->Unit(benchmark::kMillisecond);

bool StartScripting()
{
    if (!StartScriptingManagerForBench("ConvertBench.dll"))
        return false;
    // Registers the converters only if there are none yet, so a start that already did so is not
    // repeated. They must be there before the old layout is read.
    if (GetConverterCount() == 0)
        RegisterDefaultConverters();
    s_Targets = ScriptArrayNew<RaceRecord*>(kRecordCount);
    s_RecordCache = AcquireScriptMethodCache(ScriptClassOf<RaceRecord>(), nullptr);

    // Static, because s_Current and s_Old keep pointing at them after the function returns.
    static StoredRecords s_CurrentRecords;
    static StoredRecords s_OldRecords;
    for (std::int32_t i = 0; i < kRecordCount; ++i)
    {
        RaceRecord* source = MakeRecord(i);
        s_Targets->At(i) = ScriptNew<RaceRecord>();
        AppendObject(s_CurrentRecords, [source](BinaryWriter& writer) {
            TransferScriptFields(writer, source, ScriptClassOf<RaceRecord>(), s_RecordCache);
        });
        // A fresh record for each object, so all fields but the three set below keep their
        // defaults.
        OldRecord old;
        old.m_Id = static_cast<std::int16_t>(i);
        old.m_Combo = static_cast<std::uint8_t>(i % 50);
        old.m_Spot.lane = i % 3;
        AppendObject(s_OldRecords, [&old](BinaryWriter& writer) { old.Transfer(writer); });
        // The first object is enough for both trees, as the layout does not depend on the values.
        // Each tree is made by the same transfer code that wrote its bytes.
        if (i == 0)
        {
            TypeTreeGenerator current(s_CurrentRecords.tree, kTransferNoFlags);
            current.TypeTreeAddNode("Base", "MonoBehaviour", nullptr, kMetaFlagNone);
            TransferScriptFields(current, source, ScriptClassOf<RaceRecord>(), s_RecordCache);
            current.TypeTreeEndNode();
            TypeTreeGenerator older(s_OldRecords.tree, kTransferNoFlags);
            older.TypeTreeAddNode("Base", "MonoBehaviour", nullptr, kMetaFlagNone);
            old.Transfer(older);
            older.TypeTreeEndNode();
        }
    }
    s_Current = &s_CurrentRecords;
    s_Old = &s_OldRecords;
    return true;
}

// Kind E must give what kind B gives on the same bytes (written again, the
// targets make the same bytes), and the old layout its converted values.
bool ReadsAgree()
{
    ReadAllBinary(*s_Current);
    StoredRecords binary;
    for (std::int32_t i = 0; i < kRecordCount; ++i)
        AppendObject(binary, [i](BinaryWriter& writer) {
            TransferScriptFields(writer, s_Targets->At(i), ScriptClassOf<RaceRecord>(),
                                 s_RecordCache);
        });
    // New targets, so that values left by the kind-B read cannot make the converting read look
    // right.
    for (std::int32_t i = 0; i < kRecordCount; ++i)
        s_Targets->At(i) = ScriptNew<RaceRecord>();
    ReadAllConverting(*s_Current);
    StoredRecords converted;
    for (std::int32_t i = 0; i < kRecordCount; ++i)
        AppendObject(converted, [i](BinaryWriter& writer) {
            TransferScriptFields(writer, s_Targets->At(i), ScriptClassOf<RaceRecord>(),
                                 s_RecordCache);
        });
    if (binary.bytes.size() != s_Current->bytes.size() ||
        std::memcmp(binary.bytes.data(), converted.bytes.data(), binary.bytes.size()) != 0 ||
        std::memcmp(binary.bytes.data(), s_Current->bytes.data(), binary.bytes.size()) != 0)
        return false;
    // The targets are not renewed here, but three of the checks below can only pass on old-layout
    // values: the last record held speed 15.5, time 10060.25 and 3.5 in element 7 before, and must
    // now hold 12, 61.25 and 7.
    ReadAllConverting(*s_Old);
    const RaceRecord* last = s_Targets->At(kRecordCount - 1);
    // Only the last record is checked. OldRecord's m_Lane is 0 in each object, which agrees with
    // 9999 % 3 = 0. A record count whose last index is not a multiple of 3 would need that field
    // set too.
    return last->m_Id == kRecordCount - 1 && last->m_Speed == 12.0f && last->m_Time == 61.25 &&
           last->m_Combo == (kRecordCount - 1) % 50 && last->m_Times->Length() == 8 &&
           last->m_Times->At(7) == 7.0f && last->m_Lane == (kRecordCount - 1) % 3;
}
} // namespace

int main(int argc, char** argv)
{
    if (!StartScripting())
        return 1;
    // Checked before the benchmark library starts, so no times are printed for readers that give
    // different results.
    if (!ReadsAgree())
    {
        std::fprintf(stderr, "kind E and kind B disagree\n");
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
