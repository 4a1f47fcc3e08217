// The records behind the kit's handles, shared by the kit's sources. Every
// field marked "API" is read and written under KitLock() only; fields marked
// "mixer" belong to the thread that renders blocks once the record is
// published, and the main thread touches them only before publishing or
// after the record was retired and every block that could read it ended.
#pragma once

#include "Platform/AudioKit/AudioKit.h"
#include "Platform/AudioKit/Internal/KitDecode.h"
#include "Platform/AudioKit/Internal/KitMemory.h"
#include "Platform/AudioKit/Internal/KitRegistry.h"
#include "Runtime/Base/Sync/Mutex.h"
#include "Runtime/Base/Sync/Semaphore.h"
#include "Runtime/Base/Threads/Thread.h"

#include <atomic>
#include <cstdint>

namespace AudioKit
{
struct SystemRecord;
struct SoundRecord;
struct ChannelRecord;
struct GroupRecord;
struct StreamState;

// ---------------------------------------------------------------------------
// Sound data: immutable after the open, shared by the sound record and every
// channel that plays it (counted, freed by whoever drops the last count).

enum class SoundStorage : std::uint8_t
{
    kSample,     // decoded to float at open
    kCompressed, // encoded bytes kept; each channel decodes its own copy
    kStream,     // decoded ahead by the stream thread from the file
};

enum class SoundCodec : std::uint8_t
{
    kWav,
    kVorbis,
};

struct SoundData
{
    std::atomic<int> references{1};
    SoundStorage storage = SoundStorage::kSample;
    SoundCodec codec = SoundCodec::kWav;
    int channels = 0;
    int rate = 0;
    std::int64_t frames = 0;
    KitBlock samples;   // kSample: frames x channels floats
    KitBlock encoded;   // kCompressed: WAV data bytes or one Ogg stream
    WavLayout wav;      // kCompressed WAV: the layout of `encoded` (data at 0)
    StreamState* stream = nullptr; // kStream
};

void RetainSoundData(SoundData* data);
void ReleaseSoundData(SoundData* data);
// A decoder over a compressed sample's bytes, for one channel.
Result CreateCompressedDecoder(SoundData& data, int maxChannels, FrameDecoder** decoder);

// ---------------------------------------------------------------------------
// The stream thread's side of a streamed sound: a decode-ahead ring of
// frames in play order, filled from the file through the caller's callbacks.

struct StreamSegment
{
    std::int64_t position; // sound frame of the segment's first frame
    std::int64_t frames;
    std::uint32_t serial;  // the seek the frames belong to
};

struct StreamState
{
    Mutex lock;
    // Owned by the stream thread once the sound is published.
    FrameDecoder* decoder = nullptr;
    std::int64_t decodePosition = 0;
    // Under `lock`: the ring and its segments.
    KitBlock ring;
    std::int64_t capacityFrames = 0;
    std::int64_t readFrame = 0;  // ring index of the oldest frame (monotonic count)
    std::int64_t fillFrames = 0; // frames waiting
    KitArray<StreamSegment> segments;
    std::uint32_t serial = 0;     // latest seek asked
    std::int64_t seekTarget = -1; // a seek not yet served
    bool ended = false;           // the decoder reached the end (no loop)
    bool failed = false;          // the decoder met bad data
    bool active = false;          // a channel plays the stream
    // Loop of the channel playing it, read by the stream thread.
    bool loop = false;
    std::int64_t loopStart = 0;
    std::int64_t loopEnd = 0;
    int channels = 0;
    std::int64_t frames = 0;
};

// ---------------------------------------------------------------------------
// Units: the mix is a graph. A group is a head unit over a mix unit; the mix
// unit sums the group's channels and the heads of its child groups; the
// master head feeds the sound-card unit.

enum class UnitKind : std::uint8_t
{
    kSoundCard,
    kGroupHead,
    kGroupMix,
};

struct UnitRecord;

struct UnitConnection
{
    UnitRecord* unit;
    float mix;
    bool operator==(const UnitConnection& other) const { return unit == other.unit; }
};

struct UnitRecord
{
    UnitKind kind = UnitKind::kGroupMix;
    GroupRecord* group = nullptr;      // the owning group (none for the sound card)
    KitArray<UnitConnection> inputs;   // API
    KitArray<UnitRecord*> outputs;     // API
    // Written while a plan is built (under the lock).
    std::uint64_t planMark = 0;
    int planIndex = -1;
};

// Connects `input` into `unit`'s inputs; false when memory ran out.
bool ConnectUnits(UnitRecord& unit, UnitRecord& input);
void DisconnectUnits(UnitRecord& unit, UnitRecord& input);
void DisconnectUnitOutputs(UnitRecord& unit);

struct GroupRecord
{
    std::uint64_t id = 0;
    SystemRecord* system = nullptr;
    char* name = nullptr;
    float volume = 1.0f;
    float mixerVolume = 1.0f;
    float pitch = 1.0f;
    bool mute = false;
    UnitRecord head;
    UnitRecord mix;
    KitArray<ChannelRecord*> channels; // API, in the order they joined
};

// The group fed by `group`'s head, or null for the master group.
GroupRecord* ParentGroupOf(const GroupRecord& group);

// ---------------------------------------------------------------------------
// Channels.

enum class ChannelState : std::uint8_t
{
    kPlaying,
    kEnded, // ended in the mix; its end is delivered by the next update()
};

// The mixer's side of a channel.
struct VoiceState
{
    std::int64_t index = 0; // sample voices: the sound frame; others: window index
    double fraction = 0.0;
    std::uint32_t appliedSeek = 0;
    // Compressed samples and streams: a window of frames in play order.
    FrameDecoder* decoder = nullptr; // compressed samples; owned by the channel
    KitBlock window;
    std::int64_t windowCapacity = 0;
    std::int64_t windowFrames = 0;     // valid frames in the window
    std::int64_t holdPosition = 0;     // sound frame of window[0]
    std::int64_t chunkPosition = 0;    // sound frame of window[1]
    std::int64_t decodePosition = 0;   // compressed: the next sound frame to decode
    bool sourceEnded = false;
};

struct ChannelRecord
{
    std::uint64_t id = 0;
    SystemRecord* system = nullptr;
    SoundRecord* sound = nullptr;   // API: null once the sound went
    SoundData* data = nullptr;      // counted
    GroupRecord* group = nullptr;   // API
    ChannelState state = ChannelState::kPlaying;
    bool delivering = false;        // its end callback runs now
    std::uint64_t serial = 0;       // order of play, ties virtual choices
    // API parameters.
    float volume = 1.0f;
    float frequency = 0.0f;
    float pan = 0.0f;
    bool mute = false;
    bool paused = false;
    int priority = 128;
    Mode mode = 0;
    bool loop = false;
    std::uint64_t delays[4] = {};
    std::int64_t position = 0;      // sound frame: written by the mixer after each block
    std::uint32_t seekSerial = 0;   // bumped by setPosition and play
    std::uint32_t pauseDelaySerial = 0;
    ReverbChannelProperties reverb;
    Vector position3D;
    Vector velocity3D;
    float minDistance = 1.0f;
    float maxDistance = 10000.0f;
    float spread = 0.0f;
    float panLevel = 1.0f;
    float dopplerLevel = 1.0f;
    ChannelCallback callback = nullptr;
    void* userData = nullptr;
    // Stream channels: the seek serial the ring's frames must carry.
    std::uint32_t streamSerial = 0;
    // Mixer.
    VoiceState voice;
};

// ---------------------------------------------------------------------------
// Sounds.

struct SoundRecord
{
    std::uint64_t id = 0;
    SystemRecord* system = nullptr;
    OpenState openState = kOpenStateReady;
    Result openError = kResultOK;
    Mode mode = 0;
    void* userData = nullptr;
    SoundData* data = nullptr;               // null for a bank or while opening
    KitArray<SoundRecord*> subSounds;        // a bank's links
    SoundRecord* bank = nullptr;             // a sub-sound's bank
    std::int64_t loopStart = 0;
    std::int64_t loopEnd = 0;                // the last frame before looping back
    bool releaseRequested = false;           // released while its open ran
    ChannelRecord* streamChannel = nullptr;  // the one channel a stream plays on
};

// ---------------------------------------------------------------------------
// The system.

struct RetiredRecord
{
    ObjectKind kind;
    void* record;
    std::uint64_t stamp; // the plan serial when it was retired
};

struct MixerScratch;
struct OutputBackend;
struct LoaderState;
struct StreamThreadState;

struct SystemRecord
{
    std::uint64_t id = 0;
    // Settings (API).
    OutputType output = kOutputAutoDetect;
    bool manualOutput = false;
    int driver = 0;
    SpeakerMode speakerMode = kSpeakerModeStereo;
    unsigned dspLength = 1024;
    int dspCount = 4;
    int rate = 48000;
    int outputChannelsSetting = 0;
    int maxInputChannels = 6;
    int softwareChannels = 64;
    unsigned streamBufferSize = 16384;
    FileCallbacks files;
    SystemCallback callback = nullptr;
    RolloffCallback rolloff = nullptr;
    DriverData driverData;
    bool sdlAudio = false;
    int lastDeviceCount = -1;
    // Running state (API).
    bool initialized = false;
    int maxChannels = 0;
    OutputType activeOutput = kOutputNoSound;
    int outputChannels = 2;
    GroupRecord* master = nullptr;
    UnitRecord soundCard;
    KitArray<GroupRecord*> groups;
    KitArray<SoundRecord*> sounds;     // top-level sounds (banks hold their links)
    KitArray<ChannelRecord*> channels; // every channel whose end is not yet delivered
    KitArray<ChannelRecord*> ended;    // ended in the mix, in order of ending
    int liveChannels = 0;
    std::uint64_t channelSerial = 0;
    KitArray<RetiredRecord> retired;
    // The mixer's clock and its hand-over (API: written under the lock by
    // whoever renders).
    std::uint64_t clock = 0;
    std::uint64_t planSerial = 0;
    std::uint64_t completedSerial = 0;
    // Owned parts.
    MixerScratch* mixer = nullptr;
    OutputBackend* backend = nullptr;
    LoaderState* loader = nullptr;
    StreamThreadState* streams = nullptr;
};

SystemRecord* ResolveSystem(std::uint64_t id);
SoundRecord* ResolveSound(std::uint64_t id);
ChannelRecord* ResolveChannel(std::uint64_t id);
GroupRecord* ResolveGroup(std::uint64_t id);

// Output channels of a speaker mode; 0 for modes this kit refuses.
int SpeakerModeChannels(int mode);

// --- KitGroup.cpp (under the lock)
GroupRecord* CreateGroupRecord(SystemRecord& system, const char* name);
// Moves its channels and child groups to the master group, then retires it.
void ReleaseGroupRecord(SystemRecord& system, GroupRecord& group);
bool MoveChannelToGroup(ChannelRecord& channel, GroupRecord& group);

// --- KitChannel.cpp
// Under the lock: the channel leaves the mix (the current block may still
// render it) and its slot frees; the record stays until its end is delivered.
void EndChannelLocked(SystemRecord& system, ChannelRecord& channel);
// Called without the lock: ends the channel, runs its end callback, then
// invalidates its handle.
void StopChannelAndDeliver(std::uint64_t channelId);
// Creates a playing channel of a ready sound (under the lock).
Result CreateChannelLocked(SystemRecord& system, SoundRecord& sound, bool paused, ChannelRecord** channel);

// --- KitSound.cpp
// Stops the sound's channels (delivering their ends), then frees it; a bank
// takes its links along. Called without the lock.
Result ReleaseSoundWithChannels(std::uint64_t soundId);
void FreeSoundRecordLocked(SystemRecord& system, SoundRecord& sound);
bool StartLoader(SystemRecord& system);
void StopLoader(SystemRecord& system);

// --- KitDecode: frames in play order, for compressed samples (mixer) and
// streams (stream thread). Reads at most `frames` contiguous frames from
// `position` on, wrapping to `loopStart` after `loopEnd` when looping; the
// chunk never crosses a wrap. `first` gets the sound frame of the first frame.
Result ReadInPlayOrder(FrameDecoder& decoder, std::int64_t& position, bool loop, std::int64_t loopStart,
                       std::int64_t loopEnd, float* out, std::int64_t frames, std::int64_t* got,
                       std::int64_t* first, bool* ended);

// --- KitStream.cpp
bool StartStreamThread(SystemRecord& system);
void StopStreamThread(SystemRecord& system);
void AddStream(SystemRecord& system, StreamState* stream);
void RemoveStream(SystemRecord& system, StreamState* stream);
void WakeStreamThread(SystemRecord& system);
StreamState* CreateStreamState(FrameDecoder* decoder, std::int64_t capacityFrames);
void DestroyStreamState(StreamState* stream);
// Restarts the stream at `position` for the seek `serial` (any thread).
void RequestStreamSeek(StreamState& stream, std::int64_t position, std::uint32_t serial);
// Takes up to `frames` frames of `serial` into `out`; `position` gets the
// first frame's sound position. 0 frames: none ready (`ended` tells whether
// any will come).
std::int64_t PullStreamFrames(StreamState& stream, std::uint32_t serial, float* out, std::int64_t frames,
                              std::int64_t* position, bool* ended);

// --- KitMixer.cpp
bool CreateMixerScratch(SystemRecord& system);
void DestroyMixerScratch(SystemRecord& system);
// Renders one block into `out` (frames x output channels); called by the one
// thread that mixes for the system. `waitForStreams`: underrun streams are
// waited for (manual and no-sound outputs) instead of playing silence.
void MixBlock(SystemRecord& system, float* out, bool waitForStreams);

// --- KitOutput.cpp
// SDL's audio subsystem, held by each system from creation to release.
void AcquireDeviceLayer(SystemRecord& system);
void ReleaseDeviceLayer(SystemRecord& system);
// The driver's rate and channel count (0 when the device does not say).
bool GetDeviceFacts(SystemRecord& system, int driver, int* rate, int* channels);
Result StartOutput(SystemRecord& system);
void StopOutput(SystemRecord& system);
int CountDevices(SystemRecord& system);
// The device output after setDriver: opens the new device. Without the lock
// (SDL waits for a running callback, which takes it).
Result RestartDeviceOutput(SystemRecord& system);
// The one-block buffer of the manual output.
float* OutputBlockBuffer(SystemRecord& system);

// --- KitSystem.cpp (under the lock)
void RetireRecord(SystemRecord& system, ObjectKind kind, void* record);
void FreeRetiredRecords(SystemRecord& system, bool all);
} // namespace AudioKit
