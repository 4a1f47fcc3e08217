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
#include "Runtime/Base/Sync/ThreadId.h"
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
    // Held while frames are decoded: the stream thread and a mixer that found
    // the ring dry take turns at the decoder.
    Mutex decodeLock;
    // Under `decodeLock` once the sound is published.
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
// Units: the mix is a graph. A group is its head unit over the units addDSP
// gave and its mix unit at the bottom; the mix unit sums the group's
// channels and the heads of its child groups; the master head and "SFX
// Reverb" feed the sound-card unit. Connections and the API fields of units
// are touched under the lock only; the plan copies what a block needs.

enum class UnitKind : std::uint8_t
{
    kSoundCard,
    kGroupHead,
    kGroupMix,
    kReverb, // "SFX Reverb": the channels' reverb sends through a feedback delay
    kMixer,  // made by type: passes the mix of its inputs
    kCustom, // made from a description
};

struct UnitRecord;

// `input`'s output flows into `output`, scaled by `mix`.
struct ConnectionRecord
{
    std::uint64_t id = 0;
    UnitRecord* input = nullptr;
    UnitRecord* output = nullptr;
    float mix = 1.0f;
};

// A unit made from a description.
struct CustomUnit
{
    DSPDescription description; // the copy; `parameters` points at ours
    KitArray<DSPParameterDescription> parameters;
    KitArray<float> values; // API: the last value set of each parameter
    DSPState state;
    // Set before the release callback runs: the mixer thread calls nothing
    // more (a release made by a callback on the mixer thread itself).
    std::atomic<bool> callbacksOff{false};
    // Mixer.
    std::uint32_t appliedReset = 0;
};

// The reverb unit's delay line (mixer; made at init, before any block).
struct ReverbLine
{
    KitBlock frames; // length x channels floats
    std::int64_t length = 0;
    std::int64_t at = 0;
    int channels = 0;
};

struct UnitRecord
{
    std::uint64_t id = 0;
    UnitKind kind = UnitKind::kGroupMix;
    SystemRecord* system = nullptr;
    GroupRecord* group = nullptr;          // head and mix units
    KitArray<ConnectionRecord*> inputs;    // API, in the order they joined
    KitArray<ConnectionRecord*> outputs;   // API
    bool active = true;                    // API
    bool bypass = false;                   // API
    bool releasing = false;                // API: release() is under way
    void* userData = nullptr;              // API
    std::uint32_t resetSerial = 0;         // API: a change resets it before its next read
    ChannelRecord* player = nullptr;       // API: the channel that plays it
    CustomUnit* custom = nullptr;          // kCustom
    ReverbLine* line = nullptr;            // kReverb
    // Written while a plan is built, or a walk made (under the lock).
    std::uint64_t planMark = 0;
    int planIndex = -1;
    std::uint64_t walkMark = 0;
};

// Under the lock. Registers a connection of `input` into `unit`, at `index`
// of unit's inputs (-1: last); null when memory ran out (nothing changed).
ConnectionRecord* ConnectUnits(UnitRecord& unit, UnitRecord& input, float mix = 1.0f, int index = -1);
// Unlinks both ends, invalidates the handle and frees the record.
void DeleteConnection(ConnectionRecord& connection);
void DisconnectUnitInputs(UnitRecord& unit);
void DisconnectUnitOutputs(UnitRecord& unit);
// Takes the unit out, joining its inputs to its outputs; false when memory
// ran out (then some joins may be missing).
bool RemoveUnitLocked(UnitRecord& unit);
// Whether `to` already takes `from` in directly.
bool UnitHasInput(const UnitRecord& to, const UnitRecord& from);
// Whether `target` is `from` or feeds it, directly or through other units:
// a connection from `from` into `target` would close a loop.
bool UnitFeeds(SystemRecord& system, const UnitRecord& target, UnitRecord& from);
// Registers an embedded unit (sound card, reverb, head, mix); false when
// memory ran out.
bool RegisterUnit(SystemRecord& system, UnitRecord& unit, UnitKind kind, GroupRecord* group);
UnitRecord* ResolveUnit(std::uint64_t id);
// The unit's name for getInfo.
const char* UnitName(const UnitRecord& unit);

// A group's output history for wave data and spectrum (made on first ask).
struct WaveHistory
{
    KitBlock samples; // kWaveHistoryFrames x channels floats, a ring
    std::int64_t at = 0; // the next frame written
    int channels = 0;
};
constexpr std::int64_t kWaveHistoryFrames = 16384;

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
    WaveHistory* wave = nullptr;       // API: written at each block's write-back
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
    SoundData* data = nullptr;      // counted; null for a unit's channel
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
    UnitRecord* unit = nullptr;     // API: the unit it plays (no sound then)
    float rolloffGain = 1.0f;       // API: the rolloff callback's latest answer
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
struct ReverbObjectRecord;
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
    UnitRecord reverb;
    KitArray<UnitRecord*> units;       // the caller's units; they outlive close()
    KitArray<ReverbObjectRecord*> reverbs;
    std::uint64_t walkMark = 0;
    // 3-D settings and listener 0 (API).
    float dopplerScale = 1.0f;
    float distanceFactor = 1.0f;
    float rolloffScale = 1.0f;
    Vector listenerPosition;
    Vector listenerVelocity;
    Vector listenerForward{0.0f, 0.0f, 1.0f};
    Vector listenerUp{0.0f, 1.0f, 0.0f};
    Vector listenerRight{1.0f, 0.0f, 0.0f}; // up x forward, normalised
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
    bool blockInFlight = false; // between a block's plan and its write-back
    // The thread rendering a block now (0 between blocks): a unit released
    // from its own callback must not wait for the block it runs in.
    std::atomic<ThreadId> mixingThread{0};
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
// Set by the test hook: systems made from now on start on the manual output.
bool NewSystemsUseManualOutput();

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
// Creates a channel that plays a unit (under the lock); an earlier channel
// of the unit ends.
Result CreateUnitChannelLocked(SystemRecord& system, UnitRecord& unit, bool paused, ChannelRecord** channel);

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
// first frame's sound position. A dry ring is filled on the calling thread
// first (decoding into `scratch`), so frames are missing only when the file
// has none left (`ended`), failed, or a newer seek is on its way.
std::int64_t PullStreamFrames(StreamState& stream, std::uint32_t serial, float* out,
                              std::int64_t frames, std::int64_t* position, bool* ended,
                              KitBlock& scratch);

// --- KitMixer.cpp
bool CreateMixerScratch(SystemRecord& system);
void DestroyMixerScratch(SystemRecord& system);
// Renders one block into `out` (frames x output channels); called by the one
// thread that mixes for the system. A stream whose decode-ahead ran dry is
// decoded on this thread, so the block never depends on the stream thread's
// pace.
void MixBlock(SystemRecord& system, float* out);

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

// --- KitUnit.cpp
// Under the lock, at init: the sound card and "SFX Reverb" with its delay
// line. False when memory ran out.
bool CreateSystemUnits(SystemRecord& system);
// Under the lock, at close: the system's units go, the caller's stay
// (disconnected).
void DestroySystemUnits(SystemRecord& system);
// Without the lock, at the system's release: the caller's units go (their
// release callbacks run).
void ReleaseCallerUnits(SystemRecord& system);
void FreeUnitRecord(UnitRecord* unit);
// The reverb unit's processing of one block (mixer).
void RunReverbLine(ReverbLine& line, const float* in, float* out, unsigned frames);

// --- Kit3D.cpp
// What a 3-D channel's mix takes from its 3-D values and listener 0, worked
// out when a block is planned (under the lock).
struct Channel3DMix
{
    float pan;    // the blended pan
    float gain;   // attenuation, blended by the pan level
    float doppler; // frequency factor
};
Channel3DMix WorkOutChannel3D(const SystemRecord& system, const ChannelRecord& channel);
// In update(), without the lock: asks the rolloff callback for every
// playing 3-D channel.
void RunRolloffCallbacks(std::uint64_t systemId);

// --- KitReverb.cpp
// Frees the reverb objects of a system (at its release; under the lock).
void FreeReverbObjects(SystemRecord& system);

// --- KitFrequencyAnalysis.cpp
// Magnitudes of the FFT of `samples` (2 x count, a power of two) under a
// window, on this thread's own work space. A full-scale sine reads about 1.
void ComputeSpectrum(const float* samples, int count, DSPFFTWindow window, float* spectrum);
} // namespace AudioKit
