// The mixer: renders one block of the DSP buffer length on whichever thread
// mixes for the system (the no-sound thread, SDL's audio thread, or a test's
// thread for the manual output).
//
// [SECTION] Plan: under the kit lock, the unit graph and every playing
//           channel's parameters (3-D included) are copied into a flat plan
// [SECTION] Voices: linear resampling of samples and of decoded windows,
//           and channels that play a unit
// [SECTION] Render: without the lock, units that channels play first, then
//           every channel into its group's mix unit (and its reverb send),
//           then the units in input-first order, calling the callbacks of
//           units made from descriptions
// [SECTION] Write-back: under the lock again, positions, ends, delay pauses,
//           the groups' output histories and the clock
//
// Parameters set on other threads reach the mix at the next block; the lock
// is held only to copy them, never while samples are computed.
#include "Platform/AudioKit/Internal/KitState.h"

#include "Runtime/Base/Threads/Thread.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace AudioKit
{
// Everything a block reads of one channel, copied from its record.
struct PlanVoice
{
    ChannelRecord* channel;
    SoundData* data; // null for a channel that plays a unit
    int unit;        // the plan index of the unit it plays, or -1
    float send;      // the reverb send's gain
    float gains[8 * 8]; // source channel x output channel
    double step;        // source frames per output frame
    std::int64_t loopStart;
    std::int64_t loopEnd;
    std::uint64_t startTick;
    std::uint64_t endTick;
    std::uint64_t pauseTick;
    std::int64_t seekPosition;
    std::uint32_t seekSerial;
    std::uint32_t pauseDelaySerial;
    std::uint32_t streamSerial;
    int priority;
    bool loop;
    bool paused;
    bool real;      // mixed; a virtual voice only advances
    bool candidate; // would advance in this block
    // Results, written back after the block.
    bool ended;
    bool pausedByDelay;
    std::int64_t position;
};

struct PlanInput
{
    int unit;
    float mix;
};

struct PlanUnit
{
    UnitKind kind;
    UnitRecord* record; // the callbacks and the reverb's line (stable while planned)
    float gain;         // a head's group volume; 1 elsewhere
    int firstInput;
    int inputCount;
    int firstVoice; // the channels of a mix unit's group
    int voiceCount;
    int player;     // the voice of the channel that plays it, or -1
    std::uint32_t resetSerial;
    bool active;
    bool bypass;
};

struct MixerScratch
{
    KitArray<PlanUnit> units;
    KitArray<PlanInput> inputs;
    KitArray<PlanVoice> voices{kMemoryTypeDSPBuffer};
    KitArray<int> order;
    KitBlock buffers; // one block per unit, then the scratch blocks
    KitBlock streamDecode; // a dry stream's chunk decoded on the mixer thread
    std::size_t bufferUnits = 0;
    int soundCard = -1; // plan indices
    int reverb = -1;    // the reverb unit when it is planned and active
    std::uint64_t mark = 0;
    std::uint64_t planSerial = 0;
    std::uint64_t blockStart = 0;
    int outChannels = 2;
    unsigned length = 1024;
    int rate = 48000;
    int softwareChannels = 0;
    bool valid = false;
};

bool CreateMixerScratch(SystemRecord& system)
{
    system.mixer = KitNew<MixerScratch>();
    return system.mixer != nullptr;
}

void DestroyMixerScratch(SystemRecord& system)
{
    KitDelete(system.mixer);
    system.mixer = nullptr;
}

namespace
{
constexpr std::size_t kMixerScratchBlocks = 3;

// ---------------------------------------------------------------------------
// [SECTION] Plan

float MixerGroupPitch(const GroupRecord& group)
{
    float pitch = 1.0f;
    for (const GroupRecord* at = &group; at; at = ParentGroupOf(*at))
        pitch *= at->pitch;
    return pitch;
}

// Balance pan: 0 keeps both sides at full level; -1 silences the right side.
// A 3-D channel brings its blended pan and attenuation.
void MixerVoiceGains(const ChannelRecord& channel, const Channel3DMix& mix3D, int sourceChannels, int outChannels,
                     float* gains)
{
    std::fill(gains, gains + 64, 0.0f);
    const float volume = channel.mute ? 0.0f : channel.volume * mix3D.gain;
    const float pan = mix3D.pan;
    const float left = volume * (pan > 0.0f ? 1.0f - pan : 1.0f);
    const float right = volume * (pan < 0.0f ? 1.0f + pan : 1.0f);
    if (outChannels == 1)
    {
        for (int c = 0; c < sourceChannels; ++c)
            gains[c] = volume / static_cast<float>(sourceChannels);
        return;
    }
    if (sourceChannels == 1)
    {
        gains[0] = left;
        gains[1] = right;
        return;
    }
    for (int c = 0; c < sourceChannels && c < outChannels; ++c)
        gains[c * outChannels + c] = c == 0 ? left : (c == 1 ? right : volume);
}

std::uint64_t MixerDelayTick(const ChannelRecord& channel, int type)
{
    return channel.delays[type];
}

// A channel's reverb send: room level r millibels gives 10^(r / 2000);
// -10000 and below send nothing.
float MixerReverbSend(const ChannelRecord& channel)
{
    if (channel.reverb.room <= -10000)
        return 0.0f;
    return std::pow(10.0f, static_cast<float>(channel.reverb.room) / 2000.0f);
}

bool MixerVisitUnit(SystemRecord& system, MixerScratch& mixer, UnitRecord& unit);

bool MixerPlanVoice(SystemRecord& system, MixerScratch& mixer, ChannelRecord& channel, float pitch, bool sends)
{
    PlanVoice voice{};
    voice.channel = &channel;
    voice.data = channel.data;
    voice.unit = -1;
    const Channel3DMix mix3D = WorkOutChannel3D(system, channel);
    if (channel.unit)
    {
        // The unit runs once per block, before the channels: its inputs are
        // not read while a channel plays it.
        if (!MixerVisitUnit(system, mixer, *channel.unit) || channel.unit->planIndex < 0)
            return false;
        voice.unit = channel.unit->planIndex;
        mixer.units[static_cast<std::size_t>(voice.unit)].player = static_cast<int>(mixer.voices.size());
        MixerVoiceGains(channel, mix3D, mixer.outChannels, mixer.outChannels, voice.gains);
    }
    else
    {
        MixerVoiceGains(channel, mix3D, channel.data->channels, mixer.outChannels, voice.gains);
        voice.step = static_cast<double>(channel.frequency) * pitch * mix3D.doppler / mixer.rate;
        voice.loopStart = channel.sound ? channel.sound->loopStart : 0;
        voice.loopEnd = channel.sound ? channel.sound->loopEnd : channel.data->frames - 1;
    }
    voice.send = sends ? MixerReverbSend(channel) : 0.0f;
    voice.loop = channel.loop;
    voice.startTick = MixerDelayTick(channel, kDelayDSPClockStart);
    voice.endTick = MixerDelayTick(channel, kDelayDSPClockEnd);
    voice.pauseTick = MixerDelayTick(channel, kDelayDSPClockPause);
    voice.seekPosition = channel.position;
    voice.seekSerial = channel.seekSerial;
    voice.pauseDelaySerial = channel.pauseDelaySerial;
    voice.streamSerial = channel.streamSerial;
    voice.priority = channel.priority;
    voice.paused = channel.paused;
    voice.position = channel.position;
    const std::uint64_t blockEnd = mixer.blockStart + mixer.length;
    voice.candidate = !voice.paused && voice.startTick < blockEnd &&
                      !(voice.endTick != 0 && voice.endTick <= mixer.blockStart);
    return mixer.voices.push_back(voice);
}

// Post-order over the inputs, so every unit comes after what feeds it. An
// inactive unit pulls nothing: its inputs are not visited (unless another
// unit reaches them), nor, for a mix unit, its group's channels.
bool MixerVisitUnit(SystemRecord& system, MixerScratch& mixer, UnitRecord& unit)
{
    if (unit.planMark == mixer.mark)
        return true; // already placed
    unit.planMark = mixer.mark;
    unit.planIndex = -1;
    const bool played = unit.player && unit.player->state == ChannelState::kPlaying;
    const bool pulls = unit.active && !played;
    if (pulls)
        for (ConnectionRecord* input : unit.inputs)
            if (!MixerVisitUnit(system, mixer, *input->input))
                return false;
    PlanUnit planned{};
    planned.kind = unit.kind;
    planned.record = &unit;
    planned.gain = 1.0f;
    planned.player = -1;
    planned.resetSerial = unit.resetSerial;
    planned.active = unit.active;
    planned.bypass = unit.bypass;
    if (unit.kind == UnitKind::kGroupHead && unit.group)
        planned.gain = unit.group->mute ? 0.0f : unit.group->volume * unit.group->mixerVolume;
    planned.firstInput = static_cast<int>(mixer.inputs.size());
    if (pulls)
    {
        for (ConnectionRecord* input : unit.inputs)
        {
            const UnitRecord& from = *input->input;
            if (from.planMark != mixer.mark || from.planIndex < 0)
                continue;
            if (!mixer.inputs.push_back(PlanInput{from.planIndex, input->mix}))
                return false;
        }
    }
    planned.inputCount = static_cast<int>(mixer.inputs.size()) - planned.firstInput;
    // Placed before its channels, so a unit one of them plays (visited from
    // there) cannot take this index.
    unit.planIndex = static_cast<int>(mixer.units.size());
    if (!mixer.units.push_back(planned))
        return false;
    int firstVoice = static_cast<int>(mixer.voices.size());
    if (unit.kind == UnitKind::kGroupMix && unit.group && pulls)
    {
        GroupRecord& group = *unit.group;
        const float pitch = MixerGroupPitch(group);
        const bool sends = system.reverb.active;
        for (ChannelRecord* channel : group.channels)
            if (channel->state == ChannelState::kPlaying && !MixerPlanVoice(system, mixer, *channel, pitch, sends))
                return false;
    }
    PlanUnit& placed = mixer.units[static_cast<std::size_t>(unit.planIndex)];
    placed.firstVoice = firstVoice;
    placed.voiceCount = static_cast<int>(mixer.voices.size()) - firstVoice;
    return true;
}

// The software channel count decides which voices are mixed: the most
// important priority first (lower numbers), then the earlier play.
void MixerChooseRealVoices(MixerScratch& mixer)
{
    mixer.order.clear();
    for (std::size_t i = 0; i < mixer.voices.size(); ++i)
        if (mixer.voices[i].candidate)
            mixer.order.push_back(static_cast<int>(i));
    std::sort(mixer.order.begin(), mixer.order.end(), [&mixer](int a, int b) {
        const PlanVoice& left = mixer.voices[static_cast<std::size_t>(a)];
        const PlanVoice& right = mixer.voices[static_cast<std::size_t>(b)];
        if (left.priority != right.priority)
            return left.priority < right.priority;
        return left.channel->serial < right.channel->serial;
    });
    for (std::size_t i = 0; i < mixer.order.size(); ++i)
        mixer.voices[static_cast<std::size_t>(mixer.order[i])].real =
            static_cast<int>(i) < mixer.softwareChannels;
}

bool MixerBuildPlan(SystemRecord& system, MixerScratch& mixer)
{
    mixer.units.clear();
    mixer.inputs.clear();
    mixer.voices.clear();
    mixer.outChannels = system.outputChannels;
    mixer.length = system.dspLength;
    mixer.rate = system.rate;
    mixer.softwareChannels = system.softwareChannels;
    mixer.blockStart = system.clock;
    ++mixer.mark;
    if (!MixerVisitUnit(system, mixer, system.soundCard))
        return false;
    mixer.soundCard = system.soundCard.planIndex;
    const UnitRecord& reverb = system.reverb;
    mixer.reverb = reverb.planMark == mixer.mark && reverb.planIndex >= 0 && reverb.active ? reverb.planIndex : -1;
    MixerChooseRealVoices(mixer);
    // Besides the units' blocks: a unit's input, a voice on its way to a
    // reverb send, and the sends.
    const std::size_t blocks = mixer.units.size() + kMixerScratchBlocks;
    const std::size_t unitFloats = static_cast<std::size_t>(mixer.length) * mixer.outChannels;
    if (mixer.bufferUnits < blocks || mixer.buffers.Size() < blocks * unitFloats * sizeof(float))
    {
        const std::size_t units = blocks + 8;
        if (!mixer.buffers.Allocate(units * unitFloats * sizeof(float), kMemoryTypeDSPBuffer))
            return false;
        mixer.bufferUnits = units;
    }
    mixer.planSerial = ++system.planSerial;
    return true;
}

// ---------------------------------------------------------------------------
// [SECTION] Voices

// Floor of a value whose magnitude is small (a fraction plus a step).
inline std::int64_t MixerFloor(double value)
{
    std::int64_t whole = static_cast<std::int64_t>(value);
    if (value < static_cast<double>(whole))
        --whole;
    return whole;
}

// Renders output frames while both interpolation frames lie in
// [first, lastWithNext + 1] of `source`; stops at the first frame that does
// not. Accumulate false only advances (a virtual voice).
template <int SourceChannels, int OutChannels, bool Accumulate>
int MixerResampleRun(const float* source, int sourceChannelsRuntime, std::int64_t& index, double& fraction,
                     double step, std::int64_t first, std::int64_t lastWithNext, float* out,
                     int outChannelsRuntime, int count, const float* gains)
{
    const int sourceChannels = SourceChannels > 0 ? SourceChannels : sourceChannelsRuntime;
    const int outChannels = OutChannels > 0 ? OutChannels : outChannelsRuntime;
    auto frame = [&](int n) {
        if (Accumulate)
        {
            const float t = static_cast<float>(fraction);
            const float* s0 = source + index * sourceChannels;
            const float* s1 = s0 + sourceChannels;
            float* o = out + n * outChannels;
            if (SourceChannels == 1)
            {
                const float value = s0[0] + (s1[0] - s0[0]) * t;
                for (int c = 0; c < outChannels; ++c)
                    o[c] += value * gains[c];
            }
            else
            {
                for (int c = 0; c < sourceChannels; ++c)
                {
                    const float value = s0[c] + (s1[c] - s0[c]) * t;
                    const float* g = gains + c * outChannels;
                    for (int k = 0; k < outChannels; ++k)
                        o[k] += value * g[k];
                }
            }
        }
        fraction += step;
    };
    int n = 0;
    if (step >= 0.0 && index >= first)
    {
        // Forward, the frames that surely stay inside the run need no bound
        // test (one frame of margin for rounding); the fraction stays >= 0.
        const double room = static_cast<double>(lastWithNext - index + 1) - fraction;
        const double fits = step > 0.0 ? room / step - 1.0 : static_cast<double>(count);
        const int fast = fits <= 0.0 ? 0 : (fits >= count ? count : static_cast<int>(fits));
        for (; n < fast; ++n)
        {
            frame(n);
            const std::int64_t whole = static_cast<std::int64_t>(fraction);
            index += whole;
            fraction -= static_cast<double>(whole);
        }
    }
    for (; n < count; ++n)
    {
        if (index < first || index > lastWithNext)
            break;
        frame(n);
        const std::int64_t whole = MixerFloor(fraction);
        index += whole;
        fraction -= static_cast<double>(whole);
    }
    return n;
}

int MixerRun(bool accumulate, const float* source, int sourceChannels, std::int64_t& index, double& fraction,
             double step, std::int64_t first, std::int64_t lastWithNext, float* out, int outChannels, int count,
             const float* gains)
{
    if (!accumulate)
        return MixerResampleRun<1, 1, false>(source, 1, index, fraction, step, first, lastWithNext, out, 1,
                                             count, gains);
    if (sourceChannels == 1 && outChannels == 2)
        return MixerResampleRun<1, 2, true>(source, 1, index, fraction, step, first, lastWithNext, out, 2,
                                            count, gains);
    if (sourceChannels == 2 && outChannels == 2)
        return MixerResampleRun<2, 2, true>(source, 2, index, fraction, step, first, lastWithNext, out, 2,
                                            count, gains);
    return MixerResampleRun<0, 0, true>(source, sourceChannels, index, fraction, step, first, lastWithNext,
                                        out, outChannels, count, gains);
}

// One output frame between two given source frames (a loop's seam, or the
// last frame and the silence after it).
void MixerSeamFrame(bool accumulate, const float* s0, const float* s1, int sourceChannels, VoiceState& voice,
                    double step, float* out, int outChannels, const float* gains)
{
    if (accumulate)
    {
        const float t = static_cast<float>(voice.fraction);
        for (int c = 0; c < sourceChannels; ++c)
        {
            const float next = s1 ? s1[c] : 0.0f;
            const float value = s0[c] + (next - s0[c]) * t;
            for (int k = 0; k < outChannels; ++k)
                out[k] += value * gains[c * outChannels + k];
        }
    }
    voice.fraction += step;
    const std::int64_t whole = MixerFloor(voice.fraction);
    voice.index += whole;
    voice.fraction -= static_cast<double>(whole);
}

// A sample voice over the decoded frames. Returns the frames rendered; sets
// `ended` when a voice that does not loop ran off its sound.
int MixerRenderSample(PlanVoice& plan, VoiceState& voice, float* out, int outChannels, int count, bool accumulate)
{
    const SoundData& data = *plan.data;
    const float* source = data.samples.As<float>();
    const int sourceChannels = data.channels;
    const std::int64_t frames = data.frames;
    const bool loop = plan.loop && plan.loopEnd >= plan.loopStart;
    const std::int64_t loopLength = plan.loopEnd - plan.loopStart + 1;
    int n = 0;
    while (n < count)
    {
        if (loop)
        {
            if (voice.index > plan.loopEnd)
                voice.index = plan.loopStart + (voice.index - plan.loopEnd - 1) % loopLength;
            else if (plan.step < 0.0 && voice.index < plan.loopStart)
                voice.index = plan.loopEnd - (plan.loopStart - 1 - voice.index) % loopLength;
        }
        else if (voice.index >= frames || voice.index < 0)
        {
            plan.ended = true;
            break;
        }
        const std::int64_t last = loop ? plan.loopEnd : frames - 1;
        if (voice.index < last)
        {
            const int made = MixerRun(accumulate, source, sourceChannels, voice.index, voice.fraction, plan.step, 0,
                                      last - 1, out + n * outChannels, outChannels, count - n, plan.gains);
            n += made;
            if (made > 0)
                continue;
        }
        if (voice.index == last)
        {
            const float* next = loop ? source + plan.loopStart * sourceChannels : nullptr;
            MixerSeamFrame(accumulate, source + last * sourceChannels, next, sourceChannels, voice, plan.step,
                           out + n * outChannels, outChannels, plan.gains);
            ++n;
        }
        else if (voice.index < 0)
        {
            // Only a looping voice played backwards before its loop gets
            // here; it goes on at the loop's start.
            voice.index = plan.loopStart;
        }
    }
    return n;
}

// Fetches the next chunk of a window voice into window[1..] (window[0]
// keeps the last frame), or the first chunk into window[0..]. False when no
// frame came: the source ended, or a stream has a newer seek on its way.
bool MixerRefillWindow(PlanVoice& plan, VoiceState& voice, KitBlock& streamDecode, bool* starved)
{
    const SoundData& data = *plan.data;
    const int channels = data.channels;
    float* window = voice.window.As<float>();
    std::int64_t keep = 0;
    if (voice.windowFrames > 0)
    {
        const std::int64_t lastIndex = voice.windowFrames - 1;
        voice.holdPosition = lastIndex == 0 ? voice.holdPosition : voice.chunkPosition + lastIndex - 1;
        std::memmove(window, window + lastIndex * channels, sizeof(float) * channels);
        voice.index -= lastIndex;
        keep = 1;
    }
    const std::int64_t room = voice.windowCapacity - keep;
    std::int64_t got = 0;
    std::int64_t first = 0;
    bool ended = false;
    if (data.storage == SoundStorage::kStream)
    {
        got = PullStreamFrames(*data.stream, plan.streamSerial, window + keep * channels, room,
                               &first, &ended, streamDecode);
        if (got == 0 && !ended)
            *starved = true;
        WakeStreamThread(*plan.channel->system); // room for the next chunk
    }
    else if (ReadInPlayOrder(*voice.decoder, voice.decodePosition, plan.loop, plan.loopStart, plan.loopEnd,
                             window + keep * channels, room, &got, &first, &ended) != kResultOK)
    {
        ended = true;
        got = 0;
    }
    if (keep == 0)
    {
        voice.holdPosition = first;
        voice.chunkPosition = first + 1;
    }
    else
    {
        voice.chunkPosition = first;
    }
    voice.windowFrames = keep + got;
    if (got == 0 && ended)
        voice.sourceEnded = true;
    return got > 0;
}

std::int64_t MixerWindowPosition(const VoiceState& voice)
{
    if (voice.windowFrames == 0)
        return voice.holdPosition;
    const std::int64_t index = std::min(voice.index, voice.windowFrames - 1);
    return index <= 0 ? voice.holdPosition : voice.chunkPosition + index - 1;
}

// A compressed sample or a stream, over its window of decoded frames.
int MixerRenderWindow(PlanVoice& plan, VoiceState& voice, float* out, int outChannels, int count,
                      bool accumulate, KitBlock& streamDecode)
{
    const int sourceChannels = plan.data->channels;
    int n = 0;
    while (n < count)
    {
        const float* window = voice.window.As<float>();
        if (voice.index + 1 < voice.windowFrames)
        {
            n += MixerRun(accumulate, window, sourceChannels, voice.index, voice.fraction, plan.step, 0,
                          voice.windowFrames - 2, out + n * outChannels, outChannels, count - n, plan.gains);
            continue;
        }
        if (!voice.sourceEnded)
        {
            bool starved = false;
            if (MixerRefillWindow(plan, voice, streamDecode, &starved))
                continue;
            if (starved)
                break; // a newer seek is on its way: silence, and the voice holds
            if (!voice.sourceEnded)
                continue;
        }
        // The source ended: interpolate the last frame into silence, then end.
        if (voice.index == voice.windowFrames - 1 && voice.windowFrames > 0)
        {
            MixerSeamFrame(accumulate, window + voice.index * sourceChannels, nullptr, sourceChannels, voice,
                           plan.step, out + n * outChannels, outChannels, plan.gains);
            ++n;
            continue;
        }
        plan.ended = true;
        break;
    }
    return n;
}

void MixerApplySeek(PlanVoice& plan, VoiceState& voice)
{
    if (voice.appliedSeek == plan.seekSerial)
        return;
    voice.appliedSeek = plan.seekSerial;
    voice.fraction = 0.0;
    if (!plan.data || plan.data->storage == SoundStorage::kSample)
    {
        voice.index = plan.seekPosition;
        return;
    }
    voice.index = 0;
    voice.windowFrames = 0;
    voice.sourceEnded = false;
    voice.holdPosition = plan.seekPosition;
    voice.chunkPosition = plan.seekPosition + 1;
    if (voice.decoder)
    {
        voice.decodePosition = plan.seekPosition;
        if (voice.decoder->Seek(plan.seekPosition) != kResultOK)
            voice.sourceEnded = true;
    }
}

// A channel that plays a unit: `count` frames of the unit's block at the
// channel's gains (the unit works at the output channel count).
void MixerRenderUnitFrames(const float* source, int channels, float* out, int count, const float* gains)
{
    for (int n = 0; n < count; ++n)
    {
        const float* s = source + static_cast<std::size_t>(n) * channels;
        float* o = out + static_cast<std::size_t>(n) * channels;
        for (int c = 0; c < channels; ++c)
        {
            const float* g = gains + c * channels;
            for (int k = 0; k < channels; ++k)
                o[k] += s[c] * g[k];
        }
    }
}

// Renders one voice's share of the block: the frames between its start
// delay and its end or pause delay.
void MixerRenderVoice(MixerScratch& mixer, PlanVoice& plan, const float* buffers, float* unitBuffer)
{
    const std::uint64_t blockStart = mixer.blockStart;
    const std::uint64_t blockEnd = blockStart + mixer.length;
    if (plan.paused)
    {
        plan.ended = plan.endTick != 0 && plan.endTick < blockEnd;
        return;
    }
    VoiceState& voice = plan.channel->voice;
    MixerApplySeek(plan, voice);
    std::uint64_t from = std::max(plan.startTick, blockStart);
    std::uint64_t to = blockEnd;
    if (plan.endTick != 0 && plan.endTick < to)
        to = std::max(plan.endTick, from);
    bool pauseHere = false;
    if (plan.pauseTick != 0 && plan.pauseTick < to)
    {
        to = std::max(plan.pauseTick, from);
        pauseHere = true;
    }
    if (from < to)
    {
        const int offset = static_cast<int>(from - blockStart);
        const int count = static_cast<int>(to - from);
        float* out = unitBuffer + static_cast<std::size_t>(offset) * mixer.outChannels;
        if (plan.unit >= 0)
        {
            if (plan.real)
            {
                const std::size_t unitFloats = static_cast<std::size_t>(mixer.length) * mixer.outChannels;
                const float* source = buffers + static_cast<std::size_t>(plan.unit) * unitFloats +
                                      static_cast<std::size_t>(offset) * mixer.outChannels;
                MixerRenderUnitFrames(source, mixer.outChannels, out, count, plan.gains);
            }
            voice.index += count;
        }
        else if (plan.data->storage == SoundStorage::kSample)
        {
            MixerRenderSample(plan, voice, out, mixer.outChannels, count, plan.real);
        }
        else
        {
            MixerRenderWindow(plan, voice, out, mixer.outChannels, count, plan.real,
                              mixer.streamDecode);
        }
    }
    if (plan.endTick != 0 && plan.endTick < blockEnd && !pauseHere)
        plan.ended = true;
    if (pauseHere && !plan.ended)
        plan.pausedByDelay = true;
    if (!plan.data)
    {
        plan.position = voice.index;
        return;
    }
    plan.position = plan.data->storage == SoundStorage::kSample ? voice.index : MixerWindowPosition(voice);
    plan.position = std::clamp<std::int64_t>(plan.position, 0, plan.data->frames);
}

// ---------------------------------------------------------------------------
// [SECTION] Render

struct MixerBlocks
{
    float* units;   // one block per plan unit
    float* input;   // the mix of a unit's inputs
    float* voice;   // a voice on its way to the reverb send
    float* sends;   // the channels' reverb sends
    std::size_t floats;

    float* Unit(int index) const { return units + static_cast<std::size_t>(index) * floats; }
};

void MixerAddInputs(const MixerScratch& mixer, const PlanUnit& unit, const MixerBlocks& blocks, float* into)
{
    for (int i = 0; i < unit.inputCount; ++i)
    {
        const PlanInput& input = mixer.inputs[static_cast<std::size_t>(unit.firstInput + i)];
        const float* from = blocks.Unit(input.unit);
        if (input.mix == 1.0f)
            for (std::size_t k = 0; k < blocks.floats; ++k)
                into[k] += from[k];
        else
            for (std::size_t k = 0; k < blocks.floats; ++k)
                into[k] += from[k] * input.mix;
    }
}

// A unit made from a description: its reset when one is due, then its read
// over the mix of its inputs (a bypassed unit, or one without a read,
// passes that mix). A failing read leaves the block silent.
void MixerRunCustom(const MixerScratch& mixer, const PlanUnit& unit, float* in, float* out, std::size_t floats)
{
    CustomUnit& custom = *unit.record->custom;
    if (custom.callbacksOff.load(std::memory_order_acquire))
        return; // released from a callback of this block: silent
    const DSPDescription& description = custom.description;
    if (unit.resetSerial != custom.appliedReset)
    {
        custom.appliedReset = unit.resetSerial;
        if (description.reset)
            description.reset(&custom.state);
    }
    if (unit.bypass || !description.read)
    {
        std::memcpy(out, in, floats * sizeof(float));
        return;
    }
    if (description.read(&custom.state, in, out, mixer.length, mixer.outChannels, mixer.outChannels) != kResultOK)
        std::fill(out, out + floats, 0.0f);
}

// One unit's block, from its inputs' blocks (and, for the reverb, the
// sends). An inactive unit stays silent.
void MixerRunUnit(const MixerScratch& mixer, int index, const MixerBlocks& blocks)
{
    const PlanUnit& unit = mixer.units[static_cast<std::size_t>(index)];
    float* out = blocks.Unit(index);
    if (!unit.active)
        return;
    switch (unit.kind)
    {
        case UnitKind::kSoundCard:
        case UnitKind::kGroupMix: // holds its channels already
        case UnitKind::kMixer:
            MixerAddInputs(mixer, unit, blocks, out);
            break;
        case UnitKind::kGroupHead:
            MixerAddInputs(mixer, unit, blocks, out);
            if (!unit.bypass && unit.gain != 1.0f)
                for (std::size_t k = 0; k < blocks.floats; ++k)
                    out[k] *= unit.gain;
            break;
        case UnitKind::kReverb:
            std::memcpy(blocks.input, blocks.sends, blocks.floats * sizeof(float));
            MixerAddInputs(mixer, unit, blocks, blocks.input);
            if (unit.bypass)
                std::memcpy(out, blocks.input, blocks.floats * sizeof(float));
            else
                RunReverbLine(*unit.record->line, blocks.input, out, mixer.length);
            break;
        case UnitKind::kCustom:
            std::fill(blocks.input, blocks.input + blocks.floats, 0.0f);
            MixerAddInputs(mixer, unit, blocks, blocks.input);
            MixerRunCustom(mixer, unit, blocks.input, out, blocks.floats);
            break;
    }
}

// A unit a channel plays runs on silence, once its channel's seek (and the
// set-position callback) is applied; only while the channel is heard.
void MixerRunPlayedUnit(MixerScratch& mixer, int index, const MixerBlocks& blocks)
{
    const PlanUnit& unit = mixer.units[static_cast<std::size_t>(index)];
    PlanVoice& plan = mixer.voices[static_cast<std::size_t>(unit.player)];
    VoiceState& voice = plan.channel->voice;
    if (voice.appliedSeek != plan.seekSerial)
    {
        MixerApplySeek(plan, voice);
        CustomUnit* custom = unit.record->custom;
        if (custom && custom->description.setPosition && !custom->callbacksOff.load(std::memory_order_acquire))
            custom->description.setPosition(&custom->state, static_cast<unsigned>(plan.seekPosition));
    }
    if (plan.candidate && plan.real)
        MixerRunUnit(mixer, index, blocks);
}

void MixerRender(MixerScratch& mixer, float* out)
{
    MixerBlocks blocks{};
    blocks.floats = static_cast<std::size_t>(mixer.length) * mixer.outChannels;
    blocks.units = mixer.buffers.As<float>();
    blocks.input = blocks.Unit(static_cast<int>(mixer.units.size()));
    blocks.voice = blocks.input + blocks.floats;
    blocks.sends = blocks.voice + blocks.floats;
    std::fill(blocks.units, blocks.sends + blocks.floats, 0.0f);
    const int units = static_cast<int>(mixer.units.size());
    for (int u = 0; u < units; ++u)
        if (mixer.units[static_cast<std::size_t>(u)].player >= 0)
            MixerRunPlayedUnit(mixer, u, blocks);
    // Every channel into its group's mix unit; a channel that sends to the
    // active reverb goes through the voice block first.
    for (int u = 0; u < units; ++u)
    {
        const PlanUnit& unit = mixer.units[static_cast<std::size_t>(u)];
        float* target = blocks.Unit(u);
        for (int v = 0; v < unit.voiceCount; ++v)
        {
            PlanVoice& voice = mixer.voices[static_cast<std::size_t>(unit.firstVoice + v)];
            if (mixer.reverb < 0 || voice.send <= 0.0f)
            {
                MixerRenderVoice(mixer, voice, blocks.units, target);
                continue;
            }
            std::fill(blocks.voice, blocks.voice + blocks.floats, 0.0f);
            MixerRenderVoice(mixer, voice, blocks.units, blocks.voice);
            for (std::size_t k = 0; k < blocks.floats; ++k)
            {
                target[k] += blocks.voice[k];
                blocks.sends[k] += blocks.voice[k] * voice.send;
            }
        }
    }
    for (int u = 0; u < units; ++u)
        if (mixer.units[static_cast<std::size_t>(u)].player < 0)
            MixerRunUnit(mixer, u, blocks);
    if (mixer.soundCard >= 0)
        std::memcpy(out, blocks.Unit(mixer.soundCard), blocks.floats * sizeof(float));
    else
        std::fill(out, out + blocks.floats, 0.0f);
}

// ---------------------------------------------------------------------------
// [SECTION] Write-back

void MixerWriteBack(SystemRecord& system, MixerScratch& mixer)
{
    for (PlanVoice& plan : mixer.voices)
    {
        ChannelRecord& channel = *plan.channel;
        if (channel.state != ChannelState::kPlaying)
            continue; // stopped while the block rendered
        if (channel.seekSerial == plan.seekSerial)
            channel.position = plan.position;
        if (plan.pausedByDelay && channel.pauseDelaySerial == plan.pauseDelaySerial)
        {
            channel.paused = true;
            channel.delays[kDelayDSPClockPause] = 0;
        }
        if (plan.ended)
            EndChannelLocked(system, channel);
    }
    // Groups whose output history was asked for keep this block of their
    // head (silence when the head was not planned).
    const std::size_t unitFloats = static_cast<std::size_t>(mixer.length) * mixer.outChannels;
    for (GroupRecord* group : system.groups)
    {
        WaveHistory* wave = group->wave;
        if (!wave)
            continue;
        const UnitRecord& head = group->head;
        const bool planned = head.planMark == mixer.mark && head.planIndex >= 0;
        const float* source = planned ? mixer.buffers.As<float>() + static_cast<std::size_t>(head.planIndex) * unitFloats
                                      : nullptr;
        float* ring = wave->samples.As<float>();
        for (unsigned n = 0; n < mixer.length; ++n)
        {
            float* frame = ring + wave->at * wave->channels;
            for (int c = 0; c < wave->channels; ++c)
                frame[c] = source ? source[static_cast<std::size_t>(n) * mixer.outChannels + c] : 0.0f;
            if (++wave->at == kWaveHistoryFrames)
                wave->at = 0;
        }
    }
    system.clock += mixer.length;
    system.completedSerial = mixer.planSerial;
    system.blockInFlight = false;
}
} // namespace

void MixBlock(SystemRecord& system, float* out)
{
    MixerScratch& mixer = *system.mixer;
    {
        AutoLock lock(KitLock());
        mixer.valid = MixerBuildPlan(system, mixer);
        if (!mixer.valid)
        {
            // Out of memory for the plan: the block is silent, time goes on.
            std::fill(out, out + static_cast<std::size_t>(system.dspLength) * system.outputChannels, 0.0f);
            system.clock += system.dspLength;
            system.completedSerial = system.planSerial;
            return;
        }
        system.blockInFlight = true;
    }
    system.mixingThread.store(GetCurrentThreadID(), std::memory_order_release);
    MixerRender(mixer, out);
    system.mixingThread.store(0, std::memory_order_release);
    AutoLock lock(KitLock());
    MixerWriteBack(system, mixer);
}
} // namespace AudioKit
