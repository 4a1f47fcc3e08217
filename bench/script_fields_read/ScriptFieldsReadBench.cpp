// Kind-B and kind-F reads of script fields: 10,000 objects of a 13-field
// script class (numbers, strings, a float array, a nested struct) read
// through their command lists, kind B from native-order bytes through the
// cached list and kind F from the big-endian twin through a list built per
// read, beside hand-coded reads of the same fields in the same layout and a
// memcpy of the same bytes, in the same run.
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Transfer/ByteSwap.h"
#include "Runtime/Core/Transfer/Cache/MemoryCache.h"
#include "Runtime/Core/Transfer/Kinds/BinaryReader.h"
#include "Runtime/Core/Transfer/Kinds/BinaryWriter.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptSerialization/Kinds/BinaryReadCommands.h"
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

namespace ReadBench
{
using System::String;

struct LaneSpot
{
    float x;
    float y;
    float z;
    std::int32_t lane;
};

// A race record as a script would keep it.
struct ReadRecord : OrvixEngine::MonoBehaviour
{
    // Declared in the order in which the fields are stored. The hand-coded reader and the
    // big-endian writer both spell that order out, so a field added here has to be added in both
    // of them and in ORVIX_FIELDS.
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
} // namespace ReadBench

namespace
{
using ReadBench::LaneSpot;
using ReadBench::ReadRecord;
using System::String;

// The reading loops run to this count and not to the end of the bytes, so the buffers must hold
// exactly this many records.
constexpr int kRecordCount = 10000;

ORVIX_SCRIPT_CLASS(LaneSpot, "ReadBench.dll", "ReadBench")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_FIELDS(x, y, z, lane);
}

ORVIX_SCRIPT_CLASS(ReadRecord, "ReadBench.dll", "ReadBench")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(m_Id, m_Speed, m_Active, m_Lane, m_Time, m_Score, m_Name, m_Meter, m_Combo,
                 m_Song, m_Times, m_Spot, m_Flags);
}

// Static storage: the collector scans it. The records are read into again
// and again; the sources are what the bytes were written from.
ScriptArray<ReadRecord*>* s_Sources = nullptr;
// The timed loops read into the same objects pass after pass, so the strings and arrays of the
// pass before are still in place when the next one begins.
ScriptArray<ReadRecord*>* s_Targets = nullptr;
ScriptCache* s_RecordCache = nullptr;
// Both point at statics inside StartScripting and are null until it has written all the records.
dynamic_array<std::uint8_t>* s_NativeBytes = nullptr;
dynamic_array<std::uint8_t>* s_BigEndianBytes = nullptr;

// Derives the values from the index, as for i = 10: speed 12.5 + 3 = 15.5, inactive, lane 1, time
// 71.25, combo 10. Strings and array length do not vary, so all records take the same number of
// bytes.
ReadRecord* MakeRecord(int i)
{
    auto* record = ScriptNew<ReadRecord>();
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

// The big-endian twin, value by value ----------------------------------------------------

class BigEndianBytes
{
public:
    // Keeps a reference, so the buffer must outlive this object.
    explicit BigEndianBytes(dynamic_array<std::uint8_t>& bytes) : m_Bytes(bytes) {}
    // Takes the value as a copy, so the swap leaves the script object as it was. On a
    // little-endian host the number 5 in 32 bits goes from 05 00 00 00 to 00 00 00 05.
    template <class T> void Value(T value)
    {
        SwapEndianBytes(value);
        Raw(&value, sizeof(value));
    }
    // Appends the bytes in the order given. Text goes through here directly, since UTF-8 has no
    // byte order to swap.
    void Raw(const void* data, std::size_t size)
    {
        const auto* first = static_cast<const std::uint8_t*>(data);
        for (std::size_t i = 0; i < size; ++i)
            m_Bytes.push_back(first[i]);
    }
    // Pads with zeros to a multiple of four, counted from the start of the whole buffer: a size of
    // 9 becomes 12, and 12 stays as it is. Records end on such a multiple, so the padding is the
    // same in each of them.
    void Align()
    {
        while (m_Bytes.size() % 4 != 0)
            m_Bytes.push_back(0);
    }
    // Stores the count of UTF-8 bytes, then the text without a terminator, then the padding.
    // "Racer" takes 4 + 5 + 3 = 12 bytes, "Neon Highway" 4 + 12 = 16 with no padding. An empty
    // string would be just its zero count.
    void Text(String* string)
    {
        const std::string text = ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(string));
        Value(static_cast<std::int32_t>(text.size()));
        Raw(text.data(), text.size());
        Align();
    }

private:
    dynamic_array<std::uint8_t>& m_Bytes;
};

// Has to reproduce the layout of the native bytes exactly, with only the byte order changed. A
// record comes to 124 bytes: 32 up to the score, 12 for the name, 8 for meter and combo, 16 for
// the song, 36 for the times, 16 for the spot and 4 for the flags. The array must not be null;
// MakeRecord sees to that.
void WriteBigEndianRecord(BigEndianBytes& out, ReadRecord* record)
{
    out.Value(record->m_Id);
    out.Value(record->m_Speed);
    // The bool is stored as one byte of 0 or 1 and padded to four, and the 16-bit lane after it is
    // padded in the same way.
    out.Value(static_cast<std::uint8_t>(record->m_Active ? 1 : 0));
    out.Align();
    out.Value(record->m_Lane);
    out.Align();
    // Eight-byte values get no padding of their own. In the second record, which starts at 124,
    // the time lies at 140, which is not a multiple of eight.
    out.Value(record->m_Time);
    out.Value(record->m_Score);
    out.Text(record->m_Name);
    out.Value(record->m_Meter);
    out.Value(record->m_Combo);
    out.Text(record->m_Song);
    out.Value(record->m_Times->Length());
    for (std::int32_t k = 0; k < record->m_Times->Length(); ++k)
        out.Value(record->m_Times->At(k));
    // Field by field, because each number has to be swapped on its own; reversing the struct as
    // one block would also reverse the order of its fields.
    out.Value(record->m_Spot.x);
    out.Value(record->m_Spot.y);
    out.Value(record->m_Spot.z);
    out.Value(record->m_Spot.lane);
    out.Value(record->m_Flags);
}

// Hand-coded reads: the same fields, the layout known at compile time ---------------------

template <class Reader> String* ReadTextByHand(Reader& reader)
{
    // The length passes through TransferBasicData, which the swapped reader turns into host order,
    // while the text is taken from the window as it lies. The closing Align skips the padding that
    // the writer put after the text.
    std::uint32_t length = 0;
    reader.TransferBasicData(length);
    std::string text(length, '\0');
    reader.GetWindow().Read(text.data(), length);
    reader.Align();
    return reinterpret_cast<String*>(ScriptingStringNew(text.c_str()));
}

// Works for both readers, with no command list: the order of the statements is the layout. Leaving
// out a field or an Align shifts all that follows, which ReadsAgree would notice.
template <class Reader> void ReadRecordByHand(Reader& reader, ReadRecord* record)
{
    reader.TransferBasicData(record->m_Id);
    reader.TransferBasicData(record->m_Speed);
    // Read into a byte and compared with zero, so the bool only ever receives true or false
    // whatever the byte holds. A single byte needs no swap and can come straight from the window.
    std::uint8_t active = 0;
    reader.GetWindow().Read(&active, 1);
    record->m_Active = active != 0;
    reader.Align();
    reader.TransferBasicData(record->m_Lane);
    reader.Align();
    reader.TransferBasicData(record->m_Time);
    reader.TransferBasicData(record->m_Score);
    record->m_Name = ReadTextByHand(reader);
    reader.TransferBasicData(record->m_Meter);
    reader.TransferBasicData(record->m_Combo);
    record->m_Song = ReadTextByHand(reader);
    std::int32_t count = 0;
    reader.TransferBasicData(count);
    // An array of the right length is filled again. Only the first read into a fresh target, or a
    // changed count, allocates one. The null test has to come first.
    if (record->m_Times == nullptr || record->m_Times->Length() != count)
        record->m_Times = ScriptArrayNew<float>(count);
    // Decided at compile time for each reader. Swapped floats must be turned one at a time, while
    // native ones are copied as a block, here 8 * 4 = 32 bytes.
    if constexpr (Reader::IsSwapped())
    {
        for (std::int32_t k = 0; k < count; ++k)
            reader.TransferBasicData(record->m_Times->At(k));
    }
    else
    {
        reader.GetWindow().Read(record->m_Times->Data(), sizeof(float) * std::size_t(count));
    }
    reader.TransferBasicData(record->m_Spot.x);
    reader.TransferBasicData(record->m_Spot.y);
    reader.TransferBasicData(record->m_Spot.z);
    reader.TransferBasicData(record->m_Spot.lane);
    reader.TransferBasicData(record->m_Flags);
}

// One pass over all records with a reader made for that pass. The result of EndReading is compared
// with the buffer's size in ReadsAgree, which shows whether a way of reading took too few or too
// many bytes.
template <class Reader, class ReadOne>
std::size_t ReadAllRecords(const dynamic_array<std::uint8_t>& bytes, ReadOne read)
{
    MemoryCacheReader cacheReader(bytes);
    Reader reader(kTransferNoFlags, kMemTempAlloc);
    reader.BeginReading(cacheReader, 0, bytes.size());
    for (std::int32_t i = 0; i < kRecordCount; ++i)
        read(reader, s_Targets->At(i));
    return reader.EndReading();
}

// Gives the command-list read the same signature as ReadRecordByHand, so RunRead and
// ReadAllRecords can take either.
template <class Reader> void ReadThroughCommands(Reader& reader, ReadRecord* record)
{
    TransferScriptFields(reader, record, ScriptClassOf<ReadRecord>(), s_RecordCache);
}

// All four reader benchmarks share this loop and hand over their read as the same kind of function
// pointer, so they differ only in the reader, the bytes and the read itself.
template <class Reader>
void RunRead(benchmark::State& state, const dynamic_array<std::uint8_t>& bytes,
             void (*read)(Reader&, ReadRecord*))
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadAllRecords<Reader>(bytes, read));
    state.SetItemsProcessed(state.iterations() * kRecordCount);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

void BM_KindBCommands(benchmark::State& state)
{
    RunRead<BinaryReader>(state, *s_NativeBytes, &ReadThroughCommands<BinaryReader>);
}
BENCHMARK(BM_KindBCommands)->Unit(benchmark::kMillisecond);

void BM_KindBHandCoded(benchmark::State& state)
{
    RunRead<BinaryReader>(state, *s_NativeBytes, &ReadRecordByHand<BinaryReader>);
}
BENCHMARK(BM_KindBHandCoded)->Unit(benchmark::kMillisecond);

// Same fields and same targets as the kind-B run, but from the swapped bytes. The bytes and the
// reader type must be changed together.
void BM_KindFCommands(benchmark::State& state)
{
    RunRead<SwappedBinaryReader>(state, *s_BigEndianBytes,
                                 &ReadThroughCommands<SwappedBinaryReader>);
}
BENCHMARK(BM_KindFCommands)->Unit(benchmark::kMillisecond);

void BM_KindFHandCoded(benchmark::State& state)
{
    RunRead<SwappedBinaryReader>(state, *s_BigEndianBytes,
                                 &ReadRecordByHand<SwappedBinaryReader>);
}
BENCHMARK(BM_KindFHandCoded)->Unit(benchmark::kMillisecond);

void BM_MemcpyOfTheBytes(benchmark::State& state)
{
    const dynamic_array<std::uint8_t>& source = *s_NativeBytes;
    dynamic_array<std::uint8_t> target(kMemDefault);
    // Sized before the loop, so the allocation is not timed.
    target.resize(source.size());
    for (auto _ : state)
    {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        // Makes the compiler treat the copied bytes as used; otherwise it could drop the repeated
        // copies.
        benchmark::ClobberMemory();
    }
    // Counted in records like the reads, although the copy knows none, so the rates can be set
    // side by side.
    state.SetItemsProcessed(state.iterations() * kRecordCount);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(source.size()));
}
BENCHMARK(BM_MemcpyOfTheBytes)->Unit(benchmark::kMillisecond);

bool StartScripting()
{
    if (!StartScriptingManagerForBench("ReadBench.dll"))
        return false;

    s_Sources = ScriptArrayNew<ReadRecord*>(kRecordCount);
    s_Targets = ScriptArrayNew<ReadRecord*>(kRecordCount);
    for (std::int32_t i = 0; i < kRecordCount; ++i)
    {
        s_Sources->At(i) = MakeRecord(i);
        s_Targets->At(i) = ScriptNew<ReadRecord>();
    }
    // Must be acquired before the first transfer below, which already uses it.
    s_RecordCache = AcquireScriptMethodCache(ScriptClassOf<ReadRecord>(), nullptr);

    // Static, because the two global pointers outlive this function.
    static dynamic_array<std::uint8_t> s_Native(kMemDefault);
    static dynamic_array<std::uint8_t> s_BigEndian(kMemDefault);
    MemoryCacheWriter cacheWriter(s_Native);
    BinaryWriter writer(kTransferNoFlags);
    writer.BeginWriting(cacheWriter);
    BigEndianBytes bigEndian(s_BigEndian);
    // Both buffers are made from the same source in the same pass, so record i of one is the twin
    // of record i of the other. A single writer runs through all records and is ended once, before
    // the native bytes are used.
    for (std::int32_t i = 0; i < kRecordCount; ++i)
    {
        TransferScriptFields(writer, s_Sources->At(i), ScriptClassOf<ReadRecord>(),
                             s_RecordCache);
        WriteBigEndianRecord(bigEndian, s_Sources->At(i));
    }
    writer.EndWriting();
    s_NativeBytes = &s_Native;
    s_BigEndianBytes = &s_BigEndian;
    return true;
}

// Every way of reading must consume every byte and give the records their
// sources' fields back (written again, they make the same bytes), or the
// comparison means nothing.
bool ReadsAgree()
{
    // Compares through the bytes, since the records hold strings and arrays by pointer and cannot
    // be compared directly. The native bytes serve for the swapped reads as well, because a target
    // holds host-order values whichever reader filled it.
    const auto sameAsSources = []
    {
        dynamic_array<std::uint8_t> again(kMemDefault);
        MemoryCacheWriter cacheWriter(again);
        BinaryWriter writer(kTransferNoFlags);
        writer.BeginWriting(cacheWriter);
        for (std::int32_t i = 0; i < kRecordCount; ++i)
            TransferScriptFields(writer, s_Targets->At(i), ScriptClassOf<ReadRecord>(),
                                 s_RecordCache);
        writer.EndWriting();
        // Sizes first, so that the memcmp stays inside both buffers.
        return again.size() == s_NativeBytes->size() &&
               std::memcmp(again.data(), s_NativeBytes->data(), again.size()) == 0;
    };
    // Without fresh targets, a read that stored nothing would pass on the values left by the read
    // before it.
    const auto clearTargets = []
    {
        for (std::int32_t i = 0; i < kRecordCount; ++i)
            s_Targets->At(i) = ScriptNew<ReadRecord>();
    };
    bool agree = true;
    clearTargets();
    // After a first failure the && skips the remaining reads, so the result stays false.
    agree = agree && ReadAllRecords<BinaryReader>(*s_NativeBytes,
                                                  &ReadThroughCommands<BinaryReader>) ==
                         s_NativeBytes->size();
    agree = agree && sameAsSources();
    clearTargets();
    agree = agree && ReadAllRecords<SwappedBinaryReader>(
                         *s_BigEndianBytes, &ReadThroughCommands<SwappedBinaryReader>) ==
                         s_BigEndianBytes->size();
    agree = agree && sameAsSources();
    clearTargets();
    agree = agree && ReadAllRecords<BinaryReader>(*s_NativeBytes,
                                                  &ReadRecordByHand<BinaryReader>) ==
                         s_NativeBytes->size();
    agree = agree && sameAsSources();
    clearTargets();
    agree = agree && ReadAllRecords<SwappedBinaryReader>(
                         *s_BigEndianBytes, &ReadRecordByHand<SwappedBinaryReader>) ==
                         s_BigEndianBytes->size();
    // After the last check the targets remain filled, so the timed reads begin with arrays of the
    // right length and the hand-coded read does not have to allocate them.
    return agree && sameAsSources();
}
} // namespace

int main(int argc, char** argv)
{
    if (!StartScripting())
        return 1;
    // Stops before any timing if one of the four reads lost a byte or a value.
    if (!ReadsAgree())
    {
        std::fprintf(stderr, "the command lists and the hand-coded reads disagree\n");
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
