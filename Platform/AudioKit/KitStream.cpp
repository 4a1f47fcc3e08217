// Streams: the stream thread keeps each playing stream's ring of decoded
// frames full, reading the file through the caller's callbacks; the mixer
// takes frames from the ring, and decodes them itself when it finds the ring
// dry. A seek (play, setPosition) empties the ring and tags new frames with
// its serial, so the mixer never plays stale ones.
#include "Platform/AudioKit/Internal/KitState.h"

#include <algorithm>
#include <cstring>

namespace AudioKit
{
struct StreamThreadState
{
    Thread thread;
    Mutex listLock; // held while a stream is served: removal waits for it
    KitArray<StreamState*> streams;
    Semaphore wake;
    std::atomic<bool> quit{false};
};

namespace
{
constexpr std::int64_t kStreamChunkFrames = 2048;

// Pushes decoded frames into the ring (under the stream's lock).
void StreamPushFrames(StreamState& stream, const float* frames, std::int64_t count, std::int64_t position)
{
    const int channels = stream.channels;
    float* ring = stream.ring.As<float>();
    for (std::int64_t i = 0; i < count; ++i)
    {
        const std::int64_t slot = (stream.readFrame + stream.fillFrames + i) % stream.capacityFrames;
        std::memcpy(ring + slot * channels, frames + i * channels, sizeof(float) * channels);
    }
    stream.fillFrames += count;
    if (!stream.segments.empty())
    {
        StreamSegment& last = stream.segments[stream.segments.size() - 1];
        if (last.serial == stream.serial && last.position + last.frames == position)
        {
            last.frames += count;
            return;
        }
    }
    if (!stream.segments.push_back(StreamSegment{position, count, stream.serial}))
        stream.fillFrames -= count; // no memory for the segment: the frames are dropped and decoded again
}

// One step of work on a stream; false when there was nothing to do.
bool StreamServe(StreamState& stream, KitBlock& scratch)
{
    const std::size_t bytes =
        static_cast<std::size_t>(kStreamChunkFrames) * stream.channels * sizeof(float);
    if (scratch.Size() < bytes && !scratch.Allocate(bytes, kMemoryTypeStreamDecode))
        return false;
    AutoLock decoding(stream.decodeLock);
    std::int64_t seekTo = -1;
    std::uint32_t serial;
    std::int64_t room;
    bool loop;
    std::int64_t loopStart;
    std::int64_t loopEnd;
    {
        AutoLock lock(stream.lock);
        if (stream.seekTarget >= 0)
        {
            seekTo = stream.seekTarget;
            stream.seekTarget = -1;
        }
        serial = stream.serial;
        if (!stream.active || stream.ended || stream.failed)
            return false;
        room = stream.capacityFrames - stream.fillFrames;
        loop = stream.loop;
        loopStart = stream.loopStart;
        loopEnd = stream.loopEnd;
    }
    if (seekTo >= 0)
    {
        stream.decodePosition = seekTo;
        if (stream.decoder->Seek(seekTo) != kResultOK)
        {
            AutoLock lock(stream.lock);
            if (stream.serial == serial)
                stream.failed = true;
            return true;
        }
    }
    if (room < std::min<std::int64_t>(kStreamChunkFrames, stream.capacityFrames / 2))
        return false;
    const std::int64_t want = std::min(room, kStreamChunkFrames);
    std::int64_t got = 0;
    std::int64_t first = 0;
    bool ended = false;
    const Result result = ReadInPlayOrder(*stream.decoder, stream.decodePosition, loop, loopStart, loopEnd,
                                          scratch.As<float>(), want, &got, &first, &ended);
    AutoLock lock(stream.lock);
    if (stream.serial != serial)
        return true; // a seek came meanwhile: these frames are stale
    if (got > 0)
        StreamPushFrames(stream, scratch.As<float>(), got, first);
    if (result != kResultOK)
        stream.failed = true;
    else if (ended)
        stream.ended = true;
    return true;
}

void* StreamThreadMain(void* userData)
{
    StreamThreadState& state = *static_cast<StreamThreadState*>(userData);
    KitBlock scratch;
    while (!state.quit.load())
    {
        bool worked = false;
        {
            AutoLock lock(state.listLock);
            for (StreamState* stream : state.streams)
                worked |= StreamServe(*stream, scratch);
        }
        if (!worked)
            state.wake.WaitForSignal();
    }
    return nullptr;
}
} // namespace

StreamState* CreateStreamState(FrameDecoder* decoder, std::int64_t capacityFrames)
{
    StreamState* stream = KitNew<StreamState>();
    if (!stream)
        return nullptr;
    if (!stream->ring.Allocate(static_cast<std::size_t>(capacityFrames) * decoder->channels * sizeof(float),
                               kMemoryTypeStreamDecode))
    {
        KitDelete(stream);
        return nullptr;
    }
    stream->decoder = decoder;
    stream->capacityFrames = capacityFrames;
    stream->channels = decoder->channels;
    stream->frames = decoder->frames;
    return stream;
}

void DestroyStreamState(StreamState* stream)
{
    if (!stream)
        return;
    KitDelete(stream->decoder);
    KitDelete(stream);
}

void RequestStreamSeek(StreamState& stream, std::int64_t position, std::uint32_t serial)
{
    AutoLock lock(stream.lock);
    stream.serial = serial;
    stream.seekTarget = position;
    stream.readFrame = 0;
    stream.fillFrames = 0;
    stream.segments.clear();
    stream.ended = false;
    stream.failed = false;
}

namespace
{
// What PullStreamFrames takes from a ring with frames ready (under the
// stream's lock).
std::int64_t StreamTakeFrames(StreamState& stream, float* out, std::int64_t frames,
                              std::int64_t* position)
{
    StreamSegment& segment = stream.segments[0];
    const std::int64_t take = std::min(frames, segment.frames);
    const int channels = stream.channels;
    const float* ring = stream.ring.As<float>();
    for (std::int64_t i = 0; i < take; ++i)
    {
        const std::int64_t slot = (stream.readFrame + i) % stream.capacityFrames;
        std::memcpy(out + i * channels, ring + slot * channels, sizeof(float) * channels);
    }
    *position = segment.position;
    segment.position += take;
    segment.frames -= take;
    if (segment.frames == 0)
        stream.segments.erase_at(0);
    stream.readFrame = (stream.readFrame + take) % stream.capacityFrames;
    stream.fillFrames -= take;
    return take;
}
} // namespace

std::int64_t PullStreamFrames(StreamState& stream, std::uint32_t serial, float* out,
                              std::int64_t frames, std::int64_t* position, bool* ended,
                              KitBlock& scratch)
{
    *ended = false;
    // A serve decodes one chunk; a loop's seam or a seek's first read may
    // give nothing new, so a few serves are allowed before giving up. A
    // serve with nothing to do found the ring filled by the stream thread,
    // which held the decoder meanwhile: the ring is read once more.
    bool served = true;
    for (int serves = 0;; ++serves)
    {
        {
            AutoLock lock(stream.lock);
            if (stream.serial != serial)
                return 0; // a newer seek is on its way to this voice
            if (!stream.segments.empty())
                return StreamTakeFrames(stream, out, frames, position);
            *ended = stream.ended || stream.failed;
            if (*ended)
                return 0;
        }
        if (!served || serves == 4)
            return 0;
        served = StreamServe(stream, scratch);
    }
}

bool StartStreamThread(SystemRecord& system)
{
    StreamThreadState* state = KitNew<StreamThreadState>();
    if (!state)
        return false;
    state->thread.m_Name = "AudioKitStream";
    if (!ThreadRun(state->thread, StreamThreadMain, state))
    {
        KitDelete(state);
        return false;
    }
    system.streams = state;
    return true;
}

void StopStreamThread(SystemRecord& system)
{
    StreamThreadState* state = system.streams;
    if (!state)
        return;
    state->quit.store(true);
    state->wake.Signal();
    ThreadWaitForExit(state->thread, 0);
    system.streams = nullptr;
    KitDelete(state);
}

void AddStream(SystemRecord& system, StreamState* stream)
{
    if (!system.streams)
        return;
    AutoLock lock(system.streams->listLock);
    system.streams->streams.push_back(stream);
}

void RemoveStream(SystemRecord& system, StreamState* stream)
{
    if (!system.streams)
        return;
    AutoLock lock(system.streams->listLock);
    system.streams->streams.remove(stream);
}

void WakeStreamThread(SystemRecord& system)
{
    if (system.streams)
        system.streams->wake.Signal();
}
} // namespace AudioKit
