// Downloads as script code uses them, each beside its plain baseline in the
// same run:
// - WWW.text of a finished 16 MiB (smoke run: 1 MiB) file-URL download (the
//   bytes copied out of the request, the charset looked up in the parsed
//   headers, the decoding)
//   against Encoding.UTF8.GetString of the same bytes, and the whole
//   download (new WWW, transfer, text) against reading the file and decoding;
// - a 1 MiB multipart form body (WWWForm.data) against concatenating the
//   same pieces into one byte buffer.
#include "Classes/Orvix/iPhoneWWW.h"
#include "Platform/ScriptRuntime/BaseLibrary/Encoding.h"
#include "Platform/URLLoading/URLConnection.h"
#include "Runtime/Base/Threads/MessageLoop.h"
#include "Scripts/OrvixEngine/WWW.h"
#include "Scripts/OrvixEngine/WWWForm.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "bench/Support/BenchSmoke.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace
{
// Times script-style downloads and form bodies against plain C++ doing comparable work. The
// download benchmarks share one temporary text file, made on first use, and read it through a file
// URL; the download helper drives the message loop and the URL loading itself until the request is
// done. Some benchmarks download once before timing and measure only the decoding, while others
// repeat the whole transfer or file read in every iteration. The form pair works from one shared
// set of names and contents, so both sides handle the same payload.
constexpr std::size_t kMeasuredTextBytes = 16u << 20;
constexpr std::size_t kSmokeTextBytes = 1u << 20;
const std::size_t kTextBytes = IsBenchSmokeRun() ? kSmokeTextBytes : kMeasuredTextBytes;
constexpr std::size_t kFormBytes = 1u << 20;

// A text file of kTextBytes of short UTF-8 lines (a few two-byte characters
// in each), removed when the program ends.
class TextFile
{
public:
    // Leaves the path empty when no temporary file can be made, which the destructor takes as
    // nothing to remove.
    TextFile()
    {
        // mkstemp writes the chosen name over the six X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/orvix-script-www-XXXXXX";
        const int descriptor = mkstemp(pattern);
        if (descriptor < 0)
            return;
        // Only the unique name is needed from here on; the stream below opens the file again by
        // path.
        close(descriptor);
        m_Path = pattern;
        const std::string line = "Lane 2, beat 0042: \u00E9cran na\u00EFve \u00BD tempo\n";
        std::string text;
        // The loop can overshoot by up to one line, so the extra room keeps it from reallocating.
        text.reserve(kTextBytes + line.size());
        while (text.size() < kTextBytes)
            text += line;
        // The cut must not split a two-byte character. With the 42-byte line, a smoke run keeps 4
        // bytes of the last copy and a full run keeps 22, and both cuts fall after an ASCII
        // letter.
        text.resize(kTextBytes);
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before a download can open the file.
        std::ofstream(m_Path, std::ios::binary)
            .write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    ~TextFile()
    {
        if (!m_Path.empty())
            std::remove(m_Path.c_str());
    }
    const std::string& Path() const { return m_Path; }
    std::string Url() const { return "file://" + m_Path; }

private:
    std::string m_Path;
};

const TextFile& SharedTextFile()
{
    // Being local, the file is built on the first call, after kTextBytes has been initialised, and
    // it is removed when statics are destroyed at exit.
    static const TextFile s_File;
    return s_File;
}

void PrepareDownloads()
{
    // The initialiser of a local static runs once, so every benchmark can call this without
    // registering the bindings or the factory twice.
    static const bool s_Prepared = []
    {
        RegisterScriptBindings();
        InstallIPhoneWWWFactory();
        return true;
    }();
    (void)s_Prepared;
}

// Returns only once the request reports that it is done. The caller disposes of the result.
OrvixEngine::WWW* DownloadToTheEnd(const std::string& url)
{
    auto* www = ScriptNew<OrvixEngine::WWW>(ScriptStringNew(url.c_str()));
    while (!www->get_isDone())
    {
        // Nothing else in the benchmark drives the request, so each turn runs the queued jobs and
        // then one loading pass.
        ExecuteMessageLoopJobs();
        RunURLLoadingPass(1);
    }
    return www;
}

void BM_WWWTextOfFinishedFileDownload(benchmark::State& state)
{
    PrepareDownloads();
    // The download finishes before the timed loop, so the iterations measure get_text on one
    // finished request.
    OrvixEngine::WWW* www = DownloadToTheEnd(SharedTextFile().Url());
    for (auto _ : state)
        benchmark::DoNotOptimize(www->get_text());
    www->Dispose();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTextBytes));
}
BENCHMARK(BM_WWWTextOfFinishedFileDownload)->Unit(benchmark::kMillisecond);

void BM_Utf8GetStringOfTheSameBytes(benchmark::State& state)
{
    PrepareDownloads();
    OrvixEngine::WWW* www = DownloadToTheEnd(SharedTextFile().Url());
    // Taken before Dispose, while the request still holds its data; the timed loop then needs only
    // this array.
    ScriptArray<std::uint8_t>* bytes = www->get_bytes();
    www->Dispose();
    for (auto _ : state)
        benchmark::DoNotOptimize(System::Text::Encoding::get_UTF8()->GetString(bytes));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTextBytes));
}
BENCHMARK(BM_Utf8GetStringOfTheSameBytes)->Unit(benchmark::kMillisecond);

void BM_WWWDownloadAndTextOfFileUrl(benchmark::State& state)
{
    PrepareDownloads();
    const std::string url = SharedTextFile().Url();
    for (auto _ : state)
    {
        // Creation, transfer, decoding and disposal all fall inside the timed region, with a new
        // request each time.
        OrvixEngine::WWW* www = DownloadToTheEnd(url);
        benchmark::DoNotOptimize(www->get_text());
        www->Dispose();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTextBytes));
}
BENCHMARK(BM_WWWDownloadAndTextOfFileUrl)->Unit(benchmark::kMillisecond);

void BM_ReadFileAndUtf8GetString(benchmark::State& state)
{
    const std::string& path = SharedTextFile().Path();
    for (auto _ : state)
    {
        // Opening at the end makes tellg return the file size; the seek then goes back to the
        // start for the read.
        std::ifstream file(path, std::ios::binary | std::ios::ate);
        const std::streamsize size = file.tellg();
        file.seekg(0);
        auto* bytes = ScriptArrayNew<std::uint8_t>(static_cast<std::int64_t>(size));
        file.read(reinterpret_cast<char*>(bytes->Data()), size);
        benchmark::DoNotOptimize(System::Text::Encoding::get_UTF8()->GetString(bytes));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTextBytes));
}
BENCHMARK(BM_ReadFileAndUtf8GetString)->Unit(benchmark::kMillisecond);

// The form's fields: 16 binary fields of 64 KiB less their share of the
// headers, so the body is about 1 MiB; the first is a PNG.
struct FormPieces
{
    // The two vectors run in parallel: names[i] belongs to contents[i].
    std::vector<std::string> names;
    std::vector<std::string> contents;
};

const FormPieces& SharedFormPieces()
{
    static const FormPieces s_Pieces = []
    {
        FormPieces pieces;
        for (int field = 0; field < 16; ++field)
        {
            pieces.names.push_back("field" + std::to_string(field));
            // Each field holds 65536 - 200 = 65336 bytes, so 16 fields give 1,045,376 bytes and
            // leave 3,200 of the 1 MiB for headers. Field 0 is filled with 'a', field 15 with 'p'.
            std::string content(kFormBytes / 16 - 200, static_cast<char>('a' + field));
            // Overwrites the first eight bytes with the PNG signature and keeps the length
            // unchanged.
            if (field == 0)
                content.replace(0, 8, "\x89PNG\r\n\x1a\n", 8);
            pieces.contents.push_back(content);
        }
        return pieces;
    }();
    return s_Pieces;
}

ScriptArray<std::uint8_t>* ManagedBytesOf(const std::string& bytes)
{
    auto* array = ScriptArrayNew<std::uint8_t>(static_cast<std::int64_t>(bytes.size()));
    std::memcpy(array->Data(), bytes.data(), bytes.size());
    return array;
}

void BM_WWWFormMultipartBody(benchmark::State& state)
{
    PrepareDownloads();
    const FormPieces& pieces = SharedFormPieces();
    auto* form = ScriptNew<OrvixEngine::WWWForm>();
    for (std::size_t i = 0; i < pieces.names.size(); ++i)
        form->AddBinaryData(ScriptStringNew(pieces.names[i].c_str()),
                            ManagedBytesOf(pieces.contents[i]), nullptr);
    // The body's length is known only once the form has built it, so it is taken from the last
    // iteration for the throughput figure.
    std::int64_t bodyBytes = 0;
    for (auto _ : state)
    {
        ScriptArray<std::uint8_t>* body = form->get_data();
        bodyBytes = body->Length();
        benchmark::DoNotOptimize(body);
    }
    state.SetBytesProcessed(state.iterations() * bodyBytes);
}
BENCHMARK(BM_WWWFormMultipartBody)->Unit(benchmark::kMicrosecond);

void BM_ConcatenateTheSamePieces(benchmark::State& state)
{
    const FormPieces& pieces = SharedFormPieces();
    // A fixed stand-alone delimiter of 40 bytes, made once outside the timed loop.
    const std::string boundary(40, 'B');
    std::int64_t bodyBytes = 0;
    for (auto _ : state)
    {
        std::vector<std::uint8_t> body;
        // The buffer starts small and grows towards 1 MiB, so the reallocations and their copies
        // are part of the measured time.
        body.reserve(1024);
        const auto append = [&](std::string_view piece)
        {
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(piece.data());
            body.insert(body.end(), bytes, bytes + piece.size());
        };
        for (std::size_t i = 0; i < pieces.names.size(); ++i)
        {
            append("\r\n--");
            append(boundary);
            // Field 0 is the one that carries the PNG signature, so its type and its file
            // extension differ from the others.
            append(i == 0 ? "\r\nContent-Type: image/png"
                          : "\r\nContent-Type: application/octet-stream");
            append("\r\nContent-disposition: form-data; name=\"");
            append(pieces.names[i]);
            append("\"; filename=\"");
            append(pieces.names[i]);
            append(i == 0 ? ".png\"\r\n\r\n" : ".dat\"\r\n\r\n");
            append(pieces.contents[i]);
        }
        // The two dashes after the last boundary mark the end of a multipart body.
        append("\r\n--");
        append(boundary);
        append("--\r\n");
        // The finished bytes are copied into a script array, so this side also ends with a managed
        // result.
        auto* managed = ScriptArrayNew<std::uint8_t>(static_cast<std::int64_t>(body.size()));
        std::memcpy(managed->Data(), body.data(), body.size());
        bodyBytes = managed->Length();
        benchmark::DoNotOptimize(managed);
    }
    state.SetBytesProcessed(state.iterations() * bodyBytes);
}
BENCHMARK(BM_ConcatenateTheSamePieces)->Unit(benchmark::kMicrosecond);
} // namespace
