// The outside audio kit the audio module runs on: a software mixer with a
// system, sounds, channels, channel groups and a 64-bit DSP clock, backed by
// SDL2 audio for the device and libvorbisfile for Ogg Vorbis. Every call
// answers a Result (0 = success); kResultString gives its text.
//
// What works here:
//   [X] outputs: the no-sound output (a mixer thread paced by the engine's
//       monotonic clock, mixing into a buffer nobody hears) and the device
//       output (one SDL2 audio device in 32-bit float at the software format;
//       SDL's audio thread is the mixer thread). Drivers are SDL's output
//       devices; without any, callers select the no-sound output
//   [X] speaker modes 1 to 6 (1, 2, 4, 5, 6 and 8 output channels); mode 7
//       answers kResultUnsupported. The control-panel speaker mode is stereo
//       for the no-sound output and follows the device's channel count
//   [X] mixing: linear resampling (sound rate x frequency x group pitch
//       against the mixer rate; a negative frequency plays a sample
//       backwards), volume, balance pan (pan 0 keeps both sides at full
//       level), mute, pause, priority, DSP-clock start, end and pause delays
//       exact to the sample; channels beyond the software channel count are
//       virtual (they advance without being mixed)
//   [X] channel groups: two volume factors (each clamped to 0..1000, then
//       multiplied), pitch, mute (reaching every child), a tree of groups
//   [X] sounds: RIFF WAV (PCM 8, 16, 24 and 32 bit, 32-bit float), Ogg Vorbis;
//       a file of chained Ogg streams is a bank whose links are sub-sounds;
//       samples (decoded at open), compressed samples (kept encoded, decoded
//       as they play) and streams (decoded ahead on the stream thread through
//       the file callbacks, and by the mixer itself when that falls behind);
//       blocking and non-blocking opens (loader thread);
//       loop points; the creation record's file offset and length
//   [X] memory through the installed callbacks with their type words; file
//       access through the four installed file callbacks (else the engine's
//       file system); the channel end callback inside update() or stop();
//       the system callback when the device count changes between updates
//   [X] units (DSPs): a group is its head unit on top, the units addDSP()
//       gave below it (the last added right under the head) and its mix unit
//       at the bottom; the master head feeds the sound-card unit, and so does
//       "SFX Reverb". Connections carry a mix that scales their input. Units
//       made from a description run its callbacks; type 1 passes the mix of
//       its inputs; an inactive unit outputs silence and pulls nothing; a
//       bypassed one passes its input unchanged. playDSP() makes a unit's
//       output a channel's signal (its inputs are not read meanwhile); such
//       a channel runs at the mixer's rate (its frequency is only stored).
//       close() keeps the caller's units (disconnected) for the next init()
//   [X] 3-D channels (mode kMode3D): attenuation (the rolloff callback's
//       answer, else inverse distance between the minimum and maximum
//       distance), direction from listener 0's right blended with the 2-D pan
//       by the pan level (so is the attenuation), spread, doppler
//   [X] the reverb send: "SFX Reverb" sums every channel's signal x
//       10^(room / 2000) (room in millibels, -10000 sends nothing) through a
//       feedback delay (40 ms, feedback 0.5). It starts inactive
//   [X] a group's wave data and spectrum (windows 0..5), from the group's
//       first getWaveData() or getSpectrum() on: the first answer is silence
//   [ ] DSP types other than 1: kResultUnsupported
//   [ ] reverb objects: created, released, their active flag, 3-D
//       attributes and properties stored and read back; they change nothing
//       in the mix
//   [ ] tracker modules and every other format: kResultFormat ("Unsupported
//       file or audio format.")
//   [ ] playing a bank itself: kResultInvalidParam (play its sub-sounds)
//   [ ] an audio session: Linux has none; the driver data record given to
//       init() is stored and readable (getDriverData), nothing else
//   [ ] the DSP buffer count is stored and read back; one block of the DSP
//       buffer length is all that lies between the mix and SDL's buffer
//   [ ] a description's channel count other than 0 or the output channel
//       count: kResultInvalidParam (units work at the output channel count)
//   [ ] software formats other than 32-bit float and resample methods other
//       than linear: kResultInvalidParam
//   [ ] the decoder library's and SDL's own state come from the C heap, not
//       from the memory callbacks
//
// Objects are generation-checked handles (small values, copy freely): a
// released object, or a channel whose end was delivered, answers
// kResultInvalidHandle and never reaches freed memory. A null out-pointer
// answers kResultInvalidParam and changes nothing; getters with several
// outputs (getDefaults, getSoftwareFormat, getDSPBufferSize, ...) skip the
// ones given as null.
//
// Threads: calls may come from any thread; the kit locks its state briefly.
// The mixer, loader and stream threads touch only the kit's own state. Callbacks
// of the caller: memory callbacks on any kit thread; file callbacks on the
// calling thread (blocking opens), the loader thread, the stream thread and
// the mixer thread (a stream whose decode-ahead ran dry);
// channel end and system callbacks on the thread that calls update() or
// stop(), never on the mixer thread. A unit's read, reset and set-position
// callbacks run on the mixer thread; create, release and the parameter
// callbacks on the thread whose call runs them (createDSP, release,
// setParameter, getParameter). The 3-D rolloff callback runs in update().
// Graph changes reach the mixer at the next block.
#pragma once

#include <cstdint>

namespace AudioKit
{
enum Result : int
{
    kResultOK = 0,
    kResultChannelAlloc = 10,      // no channel left to play on
    kResultFileBad = 19,           // a file call failed
    kResultFileEOF = 22,           // a read came back short
    kResultFileNotFound = 23,
    kResultFormat = 25,            // unsupported, truncated or corrupt content
    kResultInternal = 33,
    kResultInvalidHandle = 36,     // released object or ended channel
    kResultInvalidParam = 37,
    kResultMemory = 43,
    kResultNotReady = 54,          // the sound is still opening
    kResultUnsupported = 80,
    kResultNotInitialized = 90,    // needs init() first
    kResultAlreadyInitialized = 91,// a setting that must come before init()
    kResultOutputInit = 92,        // the output could not be started
};

// The result's text; codes above 95 read "Unknown error.".
const char* ResultString(Result result);

// Memory type words handed to the memory callbacks.
enum MemoryType : unsigned
{
    kMemoryTypeNormal = 0,
    kMemoryTypeStreamFile = 1,    // stream file buffers
    kMemoryTypeStreamDecode = 2,  // stream decode-ahead buffers
    kMemoryTypeSample = 4,        // sample data, decoded or encoded
    kMemoryTypeDSPBuffer = 8,     // mixing buffers
};

typedef void* (*MemoryAllocCallback)(unsigned size, unsigned type);
typedef void* (*MemoryReallocCallback)(void* ptr, unsigned size, unsigned type);
typedef void (*MemoryFreeCallback)(void* ptr, unsigned type);

// Installs the callbacks (all three or none); only while no system exists.
Result MemoryInitialize(MemoryAllocCallback alloc, MemoryReallocCallback realloc,
                        MemoryFreeCallback free);

// Debug level: 0 quiet; 1 and above report every call answered with an error
// through the engine log (the operation and the result's text).
Result DebugSetLevel(unsigned level);
unsigned DebugGetLevel();

// For a process about to end: from now on the device layer (SDL's audio
// subsystem) is left to process exit when a system is released, instead of
// being shut down with it. That shut-down joins SDL's device-watching thread,
// which looks for a stop only every 100 ms. Devices are still closed with
// their system; there is no way back, and later systems keep the driver
// chosen first.
void LeaveDeviceLayerToProcessExit();

// File callbacks. open gives the file size and a handle; read reports how
// many bytes it read (kResultFileEOF when fewer than asked); seek is absolute.
typedef Result (*FileOpenCallback)(const char* name, unsigned* fileSize, void** handle);
typedef Result (*FileCloseCallback)(void* handle);
typedef Result (*FileReadCallback)(void* handle, void* buffer, unsigned sizeBytes,
                                   unsigned* bytesRead);
typedef Result (*FileSeekCallback)(void* handle, unsigned position);

enum OutputType : int
{
    kOutputAutoDetect = 0, // the device when SDL has one, else no sound
    kOutputNoSound = 1,
    kOutputDevice = 2,
};

enum SpeakerMode : int
{
    kSpeakerModeMono = 1,
    kSpeakerModeStereo = 2,
    kSpeakerModeQuad = 3,
    kSpeakerModeSurround = 4,
    kSpeakerMode5Point1 = 5,
    kSpeakerMode7Point1 = 6,
    // 7 (a matrix-encoded mode) is refused with kResultUnsupported.
};

enum SoundFormat : int
{
    kSoundFormatPCMFloat = 5,
};

enum ResampleMethod : int
{
    kResampleLinear = 1,
};

enum TimeUnit : unsigned
{
    kTimeUnitMS = 1,
    kTimeUnitPCM = 2,
    kTimeUnitRawBytes = 8,
};

// Mode bits of sounds and channels.
typedef unsigned Mode;
enum : Mode
{
    kModeLoopOff = 0x1,
    kModeLoopNormal = 0x2,
    kMode3D = 0x10,
    kModeHardware = 0x20, // mixed in software like everything here
    kModeSoftware = 0x40,
    kModeCreateStream = 0x80,
    kModeCreateSample = 0x100,
    kModeCreateCompressedSample = 0x200,
    kModeAccurateTime = 0x4000, // lengths are always exact here
    kModeNonBlocking = 0x10000,
};

// Suggested sound types of the creation record. 0 finds the type from the
// content; any other value must match it or the open answers kResultFormat.
enum SoundType : int
{
    kSoundTypeUnknown = 0,
    kSoundTypeWav = 1,
    kSoundTypeOggVorbis = 2,
    kSoundTypeBank = 8, // chained Ogg streams
};

enum OpenState : int
{
    kOpenStateReady = 0,
    kOpenStateLoading = 1,
    kOpenStateError = 2,
};

enum DelayType : int
{
    kDelayDSPClockStart = 1,
    kDelayDSPClockEnd = 2,
    kDelayDSPClockPause = 3,
};

enum ChannelCallbackType : int
{
    kChannelCallbackEnd = 0,
};

enum SystemCallbackType : int
{
    kSystemCallbackDeviceListChanged = 0,
};

// The creation record of createSound: 216 bytes, size must say so.
struct CreateSoundInfo
{
    int size = 216;
    unsigned length = 0;     // bytes from fileOffset; 0 = to the end of the file
    unsigned fileOffset = 0;
    int suggestedType = kSoundTypeUnknown;
    void* userData = nullptr; // the sound's first user data
    unsigned char reserved[192] = {};
};
static_assert(sizeof(CreateSoundInfo) == 216, "the creation record is 216 bytes");

// A channel's reverb properties: 24 bytes, levels in millibels.
struct ReverbChannelProperties
{
    int direct = 0;
    int room = 0;
    unsigned flags = 0;
    unsigned reserved0 = 0;
    std::uint64_t reserved1 = 0;
};
static_assert(sizeof(ReverbChannelProperties) == 24, "the reverb record is 24 bytes");

struct Vector
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// Handed to init(); stored and readable. There is no audio session on Linux.
struct DriverData
{
    std::uint32_t sessionCategory = 0;
    std::uint8_t forceSpeakerOutput = 0;
    std::uint8_t mixWithOthers = 0;
};

class System;
class Sound;
class Channel;
class ChannelGroup;
class DSP;
class DSPConnection;
class Reverb;

// ---------------------------------------------------------------------------
// Units made from a description.

// What a unit's callbacks get: their unit, and a word of their own that the
// kit never reads. Stays at one address for the unit's life.
struct DSPState;

// Callbacks of a description; an answer other than kResultOK is the answer
// of the call that ran it. A failing read leaves the block silent; reset and
// set-position (on the mixer thread, for no call) have their answers unread.
typedef Result (*DSPCreateCallback)(DSPState* state);
typedef Result (*DSPReleaseCallback)(DSPState* state);
typedef Result (*DSPResetCallback)(DSPState* state);
// `in` holds the mix of the unit's inputs (silence for a unit a channel
// plays), `out` starts silent; both are length x channels interleaved floats.
typedef Result (*DSPReadCallback)(DSPState* state, float* in, float* out, unsigned length, int inChannels,
                                  int outChannels);
typedef Result (*DSPSetPositionCallback)(DSPState* state, unsigned position);
typedef Result (*DSPSetParameterCallback)(DSPState* state, int index, float value);
// `valueText` holds kDSPValueTextLength chars.
typedef Result (*DSPGetParameterCallback)(DSPState* state, int index, float* value, char* valueText);

constexpr int kDSPValueTextLength = 16;

// One parameter of a description: 56 bytes.
struct DSPParameterDescription
{
    float minimum = 0.0f;
    float maximum = 1.0f;
    float defaultValue = 0.0f;
    char name[16] = {};
    char label[16] = {};
    const char* description = nullptr;
};
static_assert(sizeof(DSPParameterDescription) == 56, "a parameter description is 56 bytes");

// A unit's description: 136 bytes. createDSP copies it (and the parameter
// descriptions), so it may live on the caller's stack.
struct DSPDescription
{
    char name[32] = {};
    unsigned version = 0;
    int channels = 0; // 0: the output channel count
    DSPCreateCallback create = nullptr;
    DSPReleaseCallback release = nullptr;
    DSPResetCallback reset = nullptr;
    DSPReadCallback read = nullptr; // none: the input passes unchanged
    DSPSetPositionCallback setPosition = nullptr;
    int parameterCount = 0;
    DSPParameterDescription* parameters = nullptr;
    DSPSetParameterCallback setParameter = nullptr;
    DSPGetParameterCallback getParameter = nullptr;
    unsigned char reserved[16] = {};
    void* userData = nullptr; // the unit's user data, already set when create runs
};
static_assert(sizeof(DSPDescription) == 136, "a unit description is 136 bytes");

enum DSPType : int
{
    kDSPTypeUnknown = 0,
    kDSPTypeMixer = 1, // passes the mix of its inputs
};

enum DSPFFTWindow : int
{
    kDSPFFTWindowRect = 0,
    kDSPFFTWindowTriangle = 1,
    kDSPFFTWindowHamming = 2,
    kDSPFFTWindowHanning = 3,
    kDSPFFTWindowBlackman = 4,
    kDSPFFTWindowBlackmanHarris = 5,
};

// A reverb object's properties, stored and read back.
struct ReverbProperties
{
    int room = 0;               // millibels
    int roomHF = 0;             // millibels
    float decayTime = 0.0f;     // seconds
    float decayHFRatio = 0.0f;
    int reflections = 0;        // millibels
    float reflectionsDelay = 0.0f; // seconds
    int reverb = 0;             // millibels
    float reverbDelay = 0.0f;   // seconds
    float diffusion = 0.0f;     // percent
    float density = 0.0f;       // percent
};

typedef Result (*ChannelCallback)(Channel channel, ChannelCallbackType type, void* data1,
                                  void* data2);
typedef Result (*SystemCallback)(System system, SystemCallbackType type, void* data1, void* data2);
// The attenuation of a 3-D channel at `distance` from listener 0, asked for
// each playing 3-D channel in update(); the mix uses the latest answer
// (1 before the first).
typedef float (*RolloffCallback)(Channel channel, float distance);

// Shared by the four handle types: a 52-bit id, 0 for none.
class Handle
{
public:
    std::uint64_t GetId() const { return m_Id; }
    explicit operator bool() const { return m_Id != 0; }

protected:
    Handle() = default;
    explicit Handle(std::uint64_t id) : m_Id(id) {}
    std::uint64_t m_Id = 0;
};

class Sound : public Handle
{
public:
    Sound() = default;
    explicit Sound(std::uint64_t id) : Handle(id) {}
    bool operator==(const Sound& other) const { return m_Id == other.m_Id; }

    // Frees the sound, its channels (their end callbacks run first) and, for
    // a bank, its sub-sounds. A sub-sound goes with its bank only.
    Result release() const;
    Result getDefaults(float* frequency, float* volume, float* pan, int* priority) const;
    // kTimeUnitPCM or kTimeUnitMS.
    Result getLength(unsigned* length, TimeUnit unit) const;
    // Links of a bank; 0 for any other sound.
    Result getNumSubSounds(int* count) const;
    Result getSubSound(int index, Sound* subSound) const;
    Result getOpenState(OpenState* state) const;
    Result getMode(Mode* mode) const;
    // Only the loop bits may change; channels played later take them.
    Result setMode(Mode mode) const;
    // In kTimeUnitPCM; the end is the last frame played before looping back.
    Result setLoopPoints(unsigned start, TimeUnit startUnit, unsigned end, TimeUnit endUnit) const;
    Result getLoopPoints(unsigned* start, TimeUnit startUnit, unsigned* end, TimeUnit endUnit) const;
    Result setUserData(void* userData) const;
    Result getUserData(void** userData) const;
};

class Channel : public Handle
{
public:
    Channel() = default;
    explicit Channel(std::uint64_t id) : Handle(id) {}
    bool operator==(const Channel& other) const { return m_Id == other.m_Id; }

    // Ends the channel; its end callback runs before this returns.
    Result stop() const;
    Result setPaused(bool paused) const;
    Result getPaused(bool* paused) const;
    Result setVolume(float volume) const;
    Result getVolume(float* volume) const;
    // Hz; negative plays a sample backwards (not a compressed sample, a
    // stream or a unit).
    Result setFrequency(float frequency) const;
    Result getFrequency(float* frequency) const;
    Result setPan(float pan) const; // clamped to -1..1
    Result getPan(float* pan) const;
    // A 64-bit DSP-clock tick as two halves; 0 clears the delay.
    Result setDelay(DelayType type, unsigned clockHigh, unsigned clockLow) const;
    Result getDelay(DelayType type, unsigned* clockHigh, unsigned* clockLow) const;
    Result setMute(bool mute) const;
    Result getMute(bool* mute) const;
    Result setPriority(int priority) const; // 0 (most important) .. 256
    Result getPriority(int* priority) const;
    // kTimeUnitPCM (frames of the sound) or kTimeUnitMS (frames / rate, whole ms).
    // A unit's channel counts mixer frames; its set-position callback runs
    // before the next read.
    Result setPosition(unsigned position, TimeUnit unit) const;
    Result getPosition(unsigned* position, TimeUnit unit) const;
    Result setReverbProperties(const ReverbChannelProperties* properties) const;
    Result getReverbProperties(ReverbChannelProperties* properties) const;
    Result setChannelGroup(ChannelGroup group) const;
    Result getChannelGroup(ChannelGroup* group) const;
    Result setCallback(ChannelCallback callback) const;
    // Null leaves that vector as it is.
    Result set3DAttributes(const Vector* position, const Vector* velocity) const;
    Result get3DAttributes(Vector* position, Vector* velocity) const;
    Result set3DMinMaxDistance(float minDistance, float maxDistance) const;
    Result get3DMinMaxDistance(float* minDistance, float* maxDistance) const;
    Result set3DSpread(float angle) const; // 0..360
    Result get3DSpread(float* angle) const;
    Result set3DPanLevel(float level) const; // 0..1
    Result get3DPanLevel(float* level) const;
    Result set3DDopplerLevel(float level) const; // 0..5
    Result get3DDopplerLevel(float* level) const;
    // False once the channel ended; kResultInvalidHandle after its end was
    // delivered.
    Result isPlaying(bool* playing) const;
    // kModeLoopNormal or kModeLoopOff (other bits are kept).
    Result setMode(Mode mode) const;
    Result getMode(Mode* mode) const;
    Result setUserData(void* userData) const;
    Result getUserData(void** userData) const;
};

class ChannelGroup : public Handle
{
public:
    ChannelGroup() = default;
    explicit ChannelGroup(std::uint64_t id) : Handle(id) {}
    bool operator==(const ChannelGroup& other) const { return m_Id == other.m_Id; }

    // Its channels and child groups move to the master group. The master
    // group itself goes with the system only.
    Result release() const;
    Result setVolume(float volume) const; // 0..1000
    Result getVolume(float* volume) const;
    Result setMixerVolume(float volume) const; // 0..1000, multiplies setVolume's
    Result getMixerVolume(float* volume) const;
    Result setPitch(float pitch) const; // multiplies the frequency of everything below
    Result getPitch(float* pitch) const;
    Result setMute(bool mute) const; // silences every child too
    Result getMute(bool* mute) const;
    // Moves `child` (with its subtree) under this group.
    Result addGroup(ChannelGroup child) const;
    // A null group for the master group.
    Result getParentGroup(ChannelGroup* parent) const;
    Result getNumGroups(int* count) const;
    Result getGroup(int index, ChannelGroup* child) const;
    Result getNumChannels(int* count) const;
    Result getChannel(int index, Channel* channel) const;
    Result getName(char* name, int length) const;
    // The unit on top of the group's chain.
    Result getDSPHead(DSP* head) const;
    // Puts `dsp` right under the head (a unit connected elsewhere is taken
    // out first, as DSP::remove does); `connection` gets its link to the
    // head (null: not asked).
    Result addDSP(DSP dsp, DSPConnection* connection) const;
    // The latest `count` output samples of one output channel, oldest
    // first; count 1..16384.
    Result getWaveData(float* data, int count, int channelOffset) const;
    // Magnitudes of the FFT of the latest 2 x count output samples of one
    // output channel: bin k is k x rate / (2 x count) Hz; a full-scale sine
    // reads about 1 in its bin. count a power of two, 64..8192.
    Result getSpectrum(float* spectrum, int count, int channelOffset, DSPFFTWindow window) const;
};

// A unit of the graph: the sound card, "SFX Reverb", a group's head and mix
// units (these belong to the system or their group: release() and remove()
// refuse them), and the caller's units from createDSP.
class DSP : public Handle
{
public:
    DSP() = default;
    explicit DSP(std::uint64_t id) : Handle(id) {}
    bool operator==(const DSP& other) const { return m_Id == other.m_Id; }

    // Takes the unit out as remove() does, ends a channel that plays it,
    // runs the release callback (after the block that may still read it),
    // then frees it.
    Result release() const;
    // Takes the unit out; its inputs are connected to its outputs in its
    // place (in a group's chain the units above and below it meet), each
    // joined connection keeping the mix of the output connection it stands
    // for.
    Result remove() const;
    // `input` feeds this unit; `connection` gets the new connection (null:
    // not asked). A unit as its own input, or a loop, is refused.
    Result addInput(DSP input, DSPConnection* connection) const;
    Result disconnectAll(bool inputs, bool outputs) const;
    Result getNumInputs(int* count) const;
    Result getNumOutputs(int* count) const;
    // Either out-pointer may be null.
    Result getInput(int index, DSP* input, DSPConnection* connection) const;
    Result getOutput(int index, DSP* output, DSPConnection* connection) const;
    // `name` holds at least 32 chars; any out-pointer may be null.
    Result getInfo(char* name, unsigned* version, int* channels) const;
    // Turning a unit made from a description on again resets it before its
    // next read.
    Result setActive(bool active) const;
    Result getActive(bool* active) const;
    Result setBypass(bool bypass) const;
    Result getBypass(bool* bypass) const;
    // Values are clamped to the parameter's range; the callback's failure
    // is answered and the value is kept as it was.
    Result setParameter(int index, float value) const;
    // Without a get-parameter callback: the last value set and an empty
    // text. `valueText` (may be null) holds `valueTextLength` chars.
    Result getParameter(int index, float* value, char* valueText, int valueTextLength) const;
    Result getSystemObject(System* system) const;
    Result setUserData(void* userData) const;
    Result getUserData(void** userData) const;
};

struct DSPState
{
    DSP instance;
    void* instanceData = nullptr;
};

class DSPConnection : public Handle
{
public:
    DSPConnection() = default;
    explicit DSPConnection(std::uint64_t id) : Handle(id) {}
    bool operator==(const DSPConnection& other) const { return m_Id == other.m_Id; }

    // The unit whose output flows, and the unit that takes it in.
    Result getInput(DSP* input) const;
    Result getOutput(DSP* output) const;
    Result setMix(float mix) const; // finite
    Result getMix(float* mix) const;
};

// Reverb objects keep what they are given; they change nothing in the mix.
class Reverb : public Handle
{
public:
    Reverb() = default;
    explicit Reverb(std::uint64_t id) : Handle(id) {}
    bool operator==(const Reverb& other) const { return m_Id == other.m_Id; }

    Result release() const;
    Result setActive(bool active) const;
    Result getActive(bool* active) const;
    // Null leaves the position; 0 <= minimum <= maximum.
    Result set3DAttributes(const Vector* position, float minDistance, float maxDistance) const;
    Result get3DAttributes(Vector* position, float* minDistance, float* maxDistance) const;
    Result setProperties(const ReverbProperties* properties) const;
    Result getProperties(ReverbProperties* properties) const;
};

class System : public Handle
{
public:
    System() = default;
    explicit System(std::uint64_t id) : Handle(id) {}
    bool operator==(const System& other) const { return m_Id == other.m_Id; }

    // Before init().
    Result setOutput(OutputType output) const;
    Result getOutput(OutputType* output) const;
    // SDL's output devices.
    Result getNumDrivers(int* count) const;
    Result setDriver(int driver) const; // after init() the device is opened again
    Result getDriver(int* driver) const;
    // The selected output's driver: its rate and its speaker mode.
    Result getDriverCaps(int driver, int* controlPanelRate, SpeakerMode* controlPanelSpeakerMode) const;
    Result setSpeakerMode(SpeakerMode mode) const;
    Result getSpeakerMode(SpeakerMode* mode) const;
    Result setDSPBufferSize(unsigned length, int count) const; // length 16..8192 frames
    Result getDSPBufferSize(unsigned* length, int* count) const;
    // rate 8,000..192,000; output channels 0 = the speaker mode's count;
    // max input channels 1..8.
    Result setSoftwareFormat(int rate, SoundFormat format, int outputChannels,
                             int maxInputChannels, ResampleMethod method) const;
    Result getSoftwareFormat(int* rate, SoundFormat* format, int* outputChannels,
                             int* maxInputChannels, ResampleMethod* method, int* bits) const;
    Result setSoftwareChannels(int count) const; // 0..4095 mixed at once
    Result getSoftwareChannels(int* count) const;
    Result setStreamBufferSize(unsigned size, TimeUnit unit) const; // kTimeUnitRawBytes
    Result getStreamBufferSize(unsigned* size, TimeUnit* unit) const;
    // All four or none (none: the engine's file system).
    Result setFileSystem(FileOpenCallback open, FileCloseCallback close, FileReadCallback read,
                         FileSeekCallback seek) const;
    Result setCallback(SystemCallback callback) const;
    Result set3DRolloffCallback(RolloffCallback callback) const;
    Result get3DRolloffCallback(RolloffCallback* callback) const;

    // maxChannels 1..4095 channels at once; flags must be 0.
    Result init(int maxChannels, unsigned flags, const DriverData* driverData) const;
    Result getDriverData(DriverData* driverData) const;
    // Releases everything made on the system; it can be set up and inited again.
    Result close() const;
    Result release() const;
    // Per frame: delivers channel end callbacks, notices device changes, frees
    // what the mixer no longer reads.
    Result update() const;

    Result getMasterChannelGroup(ChannelGroup* group) const;
    Result createChannelGroup(const char* name, ChannelGroup* group) const;
    Result createSound(const char* path, Mode mode, CreateSoundInfo* info, Sound* sound) const;
    // index -1: any free channel.
    Result playSound(int channelIndex, Sound sound, bool paused, Channel* channel) const;
    Result getDSPClock(unsigned* clockHigh, unsigned* clockLow) const;

    // A unit from a description; its create callback runs inside this call.
    Result createDSP(const DSPDescription* description, DSP* dsp) const;
    // kDSPTypeMixer; any other type answers kResultUnsupported.
    Result createDSPByType(DSPType type, DSP* dsp) const;
    // index -1: any free channel. The unit's output, at the channel's
    // volume and pan, is the channel's signal; a unit plays on one channel
    // at a time (an earlier one ends).
    Result playDSP(int channelIndex, DSP dsp, bool paused, Channel* channel) const;
    // Doppler scale (>= 0), distance factor (units per metre, > 0: sound
    // travels 340 metres a second), rolloff scale (>= 0) of inverse-distance
    // attenuation.
    Result set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale) const;
    Result get3DSettings(float* dopplerScale, float* distanceFactor, float* rolloffScale) const;
    // Only listener 0. Null leaves that vector; forward and up must be
    // neither zero nor parallel. Right is up x forward.
    Result set3DListenerAttributes(int listener, const Vector* position, const Vector* velocity,
                                   const Vector* forward, const Vector* up) const;
    Result get3DListenerAttributes(int listener, Vector* position, Vector* velocity, Vector* forward,
                                   Vector* up) const;
    Result createReverb(Reverb* reverb) const;
};

Result SystemCreate(System* system);
} // namespace AudioKit
