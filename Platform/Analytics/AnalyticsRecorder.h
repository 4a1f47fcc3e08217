// The outside analytics SDK as the game calls it: start with a game key and a
// secret key, then resource, progression and design events.
//
// What works on this platform:
//   [x] events are recorded to a local file; nothing is sent
//   [ ] business and error events are not available here
//
// Each accepted event is appended as one JSON line (sequence number, UTC time,
// kind, fields) to analytics-events.jsonl in the recorder's folder. Events
// before initialisation are dropped with one report. The secret key is kept in
// memory only: it is never written to the file or the log.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

// Resource flows.
constexpr std::int32_t kAnalyticsFlowSource = 1;
constexpr std::int32_t kAnalyticsFlowSink = 2;
// Progression statuses.
constexpr std::int32_t kAnalyticsProgressionStart = 1;
constexpr std::int32_t kAnalyticsProgressionComplete = 2;
constexpr std::int32_t kAnalyticsProgressionFail = 3;

constexpr const char* kAnalyticsEventFileName = "analytics-events.jsonl";

// Any thread; calls are serialised.
class AnalyticsRecorder
{
public:
    // Seconds since the epoch, UTC.
    using Clock = std::function<std::int64_t()>;

    // folder: where the event file goes; empty: the persistent data folder,
    // looked up at initialisation. clock: null means the system clock.
    explicit AnalyticsRecorder(std::string folder = {}, Clock clock = nullptr);

    // Both keys non-empty, else refused and reported. A second call replaces
    // the keys and keeps the sequence.
    bool Initialize(const std::string& gameKey, const std::string& secretKey);
    bool IsInitialized() const;

    // flow: kAnalyticsFlowSource or kAnalyticsFlowSink; a finite amount.
    bool AddResourceEvent(std::int32_t flow, const std::string& currency, float amount,
                          const std::string& itemType, const std::string& itemId);
    // status: start, complete or fail.
    bool AddProgressionEvent(std::int32_t status, const std::string& progression1,
                             const std::string& progression2, const std::string& progression3,
                             std::int32_t score);
    // A finite value.
    bool AddDesignEvent(const std::string& eventId, float value);

    std::string GetEventFilePath() const;

private:
    bool Accepting(const char* kind);
    bool Append(const char* kind, const std::string& fields);

    mutable std::mutex m_Mutex;
    std::string m_Folder;
    Clock m_Clock;
    std::string m_GameKey;
    std::string m_SecretKey;
    std::int64_t m_Sequence = 0;
    bool m_ToldNotInitialized = false;
};

// The installed recorder, else the process's own (the persistent data
// folder, the system clock).
AnalyticsRecorder& GetAnalyticsRecorder();
// Tests install theirs; null restores the process's own. Not owned.
void SetAnalyticsRecorder(AnalyticsRecorder* recorder);
