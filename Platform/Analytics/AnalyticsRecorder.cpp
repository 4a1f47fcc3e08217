// The local analytics recorder: validated events become JSON lines appended
// to one file. Nothing leaves the machine.
#include "Platform/Analytics/AnalyticsRecorder.h"

#include "Runtime/Base/Files/Paths/PathUtilities.h"
#include "Runtime/Base/Log/LogAssert.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <utility>

namespace
{
// The file and line logged are those of this helper, not of its caller, so the message itself has
// to say what failed.
void Report(const std::string& message)
{
    ReportLogMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeWarning, 0);
}

std::int64_t SystemSeconds()
{
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// Gives 20 characters, for example 0 becomes 1970-01-01T00:00:00Z. gmtime_r fills the local record
// instead of a shared static one, so recorders on different threads do not disturb each other.
std::string UtcText(std::int64_t seconds)
{
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    gmtime_r(&time, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// Returns the text with its surrounding quotes. Bytes from 0x20 up, other than the quote and the
// backslash, are copied unchanged, which keeps UTF-8 sequences whole.
std::string JsonText(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text)
    {
        // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass the test for
        // control characters below without this cast.
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
        {
            out += '\\';
            out += c;
        }
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
        else if (u < 0x20)
        {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
            out += escaped;
        }
        else
            out += c;
    }
    out += '"';
    return out;
}

// The shortest text that reads back as the same float, always with a
// fraction or exponent so readers see a number of the float kind.
std::string JsonNumber(float value)
{
    char text[32];
    // to_chars writes no terminator, so the string is built up to result.ptr. It also ignores the
    // locale, so the decimal sign stays a point.
    const auto result = std::to_chars(text, text + sizeof text, value);
    std::string out(text, result.ptr);
    // 5 is written as "5" and becomes "5.0"; "0.25" and "1e+20" stay as they are. Infinities and
    // NaN must be refused before this call, since JSON has no number for them.
    if (out.find_first_of(".e") == std::string::npos)
        out += ".0";
    return out;
}

// The leading comma means a member must already stand before this one; in Append that is "seq".
// The name is not escaped, and the value must already be valid JSON.
std::string Field(const char* name, const std::string& jsonValue)
{
    return std::string(",\"") + name + "\":" + jsonValue;
}
} // namespace

AnalyticsRecorder::AnalyticsRecorder(std::string folder, Clock clock)
    : m_Folder(std::move(folder)), m_Clock(clock ? std::move(clock) : Clock(&SystemSeconds))
{
}

// All checks come before the keys are stored, so a refused call leaves the keys of an earlier
// successful one in force.
bool AnalyticsRecorder::Initialize(const std::string& gameKey, const std::string& secretKey)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (gameKey.empty() || secretKey.empty())
    {
        Report(gameKey.empty() ? "Analytics not started: the game key is empty"
                               : "Analytics not started: the secret key is empty");
        return false;
    }
    // A folder found here is kept, so later calls do not look it up again; after a failed lookup
    // the next call tries once more.
    if (m_Folder.empty())
        m_Folder = GetPersistentDataPath();
    if (m_Folder.empty())
    {
        Report("Analytics not started: there is no persistent data folder for the event file");
        return false;
    }
    m_GameKey = gameKey;
    m_SecretKey = secretKey;
    return true;
}

bool AnalyticsRecorder::IsInitialized() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // The game key doubles as the initialised flag, which works because Initialize refuses an
    // empty one.
    return !m_GameKey.empty();
}

std::string AnalyticsRecorder::GetEventFilePath() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Folder.empty() ? std::string() : JoinPath(m_Folder, kAnalyticsEventFileName);
}

// Under the lock.
bool AnalyticsRecorder::Accepting(const char* kind)
{
    if (!m_GameKey.empty())
        return true;
    if (!m_ToldNotInitialized)
    {
        // Never cleared, so one recorder reports only its first dropped event.
        m_ToldNotInitialized = true;
        Report(std::string("Analytics is not initialised: the ") + kind +
               " event and every later one until initialisation are dropped");
    }
    return false;
}

// Under the lock.
bool AnalyticsRecorder::Append(const char* kind, const std::string& fields)
{
    const std::string path = JoinPath(m_Folder, kAnalyticsEventFileName);
    // The number is only taken over after a successful write and close, so a failed append does
    // not use it up. Counting starts at 1 for each recorder, even when the file already holds
    // lines.
    const std::int64_t sequence = m_Sequence + 1;
    // A first design event "a" with value 5 at clock 0 gives
    // {"seq":1,"time":"1970-01-01T00:00:00Z","kind":"design","eventId":"a","value":5.0} and a
    // newline.
    const std::string line = "{\"seq\":" + std::to_string(sequence) +
                             Field("time", JsonText(UtcText(m_Clock()))) +
                             Field("kind", JsonText(kind)) + fields + "}\n";
    // Append mode creates a missing file but not a missing folder. The file is opened for each
    // event, so no handle stays open between events.
    std::FILE* file = std::fopen(path.c_str(), "ab");
    if (file == nullptr)
    {
        Report("Analytics could not open its event file " + path);
        return false;
    }
    const bool written = std::fwrite(line.data(), 1, line.size(), file) == line.size();
    // fwrite may only fill a buffer, and a full disk can then show up first at fclose, so both
    // results count. Closing is a separate statement so that it also happens after a short write.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed)
    {
        Report("Analytics could not write its event file " + path);
        return false;
    }
    m_Sequence = sequence;
    return true;
}

bool AnalyticsRecorder::AddResourceEvent(std::int32_t flow, const std::string& currency,
                                         float amount, const std::string& itemType,
                                         const std::string& itemId)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Comes before the argument checks, so an event sent too early is reported as uninitialised
    // whatever its arguments. The lock is already held, and the mutex is not recursive: the
    // helpers must not take it again.
    if (!Accepting("resource"))
        return false;
    if (flow != kAnalyticsFlowSource && flow != kAnalyticsFlowSink)
    {
        Report("Analytics refused a resource event: the flow " + std::to_string(flow) +
               " is neither 1 nor 2");
        return false;
    }
    if (!std::isfinite(amount))
    {
        Report("Analytics refused a resource event: the amount is not a finite number");
        return false;
    }
    return Append("resource",
                  Field("flow", std::to_string(flow)) + Field("currency", JsonText(currency)) +
                      Field("amount", JsonNumber(amount)) + Field("itemType", JsonText(itemType)) +
                      Field("itemId", JsonText(itemId)));
}

bool AnalyticsRecorder::AddProgressionEvent(std::int32_t status, const std::string& progression1,
                                            const std::string& progression2,
                                            const std::string& progression3, std::int32_t score)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!Accepting("progression"))
        return false;
    // A range test is enough because the three statuses are consecutive, 1 to 3.
    if (status < kAnalyticsProgressionStart || status > kAnalyticsProgressionFail)
    {
        Report("Analytics refused a progression event: the status " + std::to_string(status) +
               " is not 1, 2 or 3");
        return false;
    }
    return Append("progression", Field("status", std::to_string(status)) +
                                     Field("progression1", JsonText(progression1)) +
                                     Field("progression2", JsonText(progression2)) +
                                     Field("progression3", JsonText(progression3)) +
                                     Field("score", std::to_string(score)));
}

bool AnalyticsRecorder::AddDesignEvent(const std::string& eventId, float value)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!Accepting("design"))
        return false;
    if (eventId.empty() || !std::isfinite(value))
    {
        // When both arguments are bad, only the empty id is reported.
        Report(eventId.empty()
                   ? "Analytics refused a design event: the id is empty"
                   : "Analytics refused a design event: the value is not a finite number");
        return false;
    }
    return Append("design",
                  Field("eventId", JsonText(eventId)) + Field("value", JsonNumber(value)));
}

namespace
{
std::atomic<AnalyticsRecorder*> s_InstalledRecorder{nullptr};
}

AnalyticsRecorder& GetAnalyticsRecorder()
{
    // Built on the first call, even when another recorder is installed; the language makes this
    // safe across threads. It stays uninitialised until Initialize is called on it.
    static AnalyticsRecorder s_Recorder;
    AnalyticsRecorder* installed = s_InstalledRecorder.load(std::memory_order_acquire);
    return installed != nullptr ? *installed : s_Recorder;
}

void SetAnalyticsRecorder(AnalyticsRecorder* recorder)
{
    // Keys and sequence belong to each recorder, so the new one needs its own Initialize. The old
    // one must outlive any reference already handed out.
    s_InstalledRecorder.store(recorder, std::memory_order_release);
}
