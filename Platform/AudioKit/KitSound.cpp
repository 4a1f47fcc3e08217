// Sounds: opening content (blocking on the calling thread, or on the loader
// thread for non-blocking opens), the sound records and their handles, banks
// of chained Ogg streams, and release with the sound's channels.
//
// [SECTION] Sound data
// [SECTION] Opening content
// [SECTION] Records
// [SECTION] Loader thread
// [SECTION] Public calls
#include "Platform/AudioKit/Internal/KitState.h"

#include <algorithm>
#include <cstring>

namespace AudioKit
{
// ---------------------------------------------------------------------------
// [SECTION] Sound data

void RetainSoundData(SoundData* data)
{
    // Relaxed order is enough, because the caller already holds a reference and the count can't
    // reach zero meanwhile.
    data->references.fetch_add(1, std::memory_order_relaxed);
}

// Drops one reference and frees the data with the last one. A stream must have been taken from the
// stream thread with RemoveStream before that last release, since its state is destroyed here.
void ReleaseSoundData(SoundData* data)
{
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    // The acquire-release order makes other threads' earlier writes visible before the data is
    // freed.
    if (!data || data->references.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    if (data->stream)
        DestroyStreamState(data->stream);
    KitDelete(data);
}

// Builds a decoder that reads from the bytes held in `data.encoded`. The reader is passed on to
// the decoder's creation, and nothing here frees it afterwards, even on failure.
Result CreateCompressedDecoder(SoundData& data, int maxChannels, FrameDecoder** decoder)
{
    ByteReader* reader = CreateMemoryReader(data.encoded.As<unsigned char>(), data.encoded.Size());
    if (!reader)
        return kResultMemory;
    // `data.wav` must have a data offset of 0, as SoundOpenWav sets it, because the buffer starts
    // at the first sample byte and holds no header.
    if (data.codec == SoundCodec::kWav)
        return CreateWavDecoder(reader, data.wav, decoder);
    return CreateVorbisDecoder(reader, maxChannels, decoder);
}

// Reads one unbroken run of at most `frames` frames and moves `position` past it; `first` gets the
// frame the run began at. A run stops at the loop end, so the caller asks again for the rest. With
// a loop of 100 to 199, position 190 and 50 frames wanted, the first call gives 10 frames from
// 190, and the next wraps and gives up to 50 from 100. The decoder is moved only on a wrap, so on
// entry it must already stand at `position`.
Result ReadInPlayOrder(FrameDecoder& decoder, std::int64_t& position, bool loop, std::int64_t loopStart,
                       std::int64_t loopEnd, float* out, std::int64_t frames, std::int64_t* got,
                       std::int64_t* first, bool* ended)
{
    *got = 0;
    *ended = false;
    // A loop range that ends before it starts is ignored, and the sound plays once to its end.
    const bool looping = loop && loopEnd >= loopStart;
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        // The wrap happens at the start of the next read, not at the end of the last one. If the
        // seek fails, the sound counts as ended, with kResultOK.
        if (looping && position > loopEnd)
        {
            if (decoder.Seek(loopStart) != kResultOK)
                break;
            position = loopStart;
        }
        // `loopEnd` is the last frame played, hence the + 1: a loop end of 199 gives a limit of
        // 200.
        const std::int64_t limit = looping ? loopEnd + 1 : decoder.frames;
        const std::int64_t want = std::min(frames, limit - position);
        *first = position;
        if (want <= 0)
        {
            if (looping)
                continue;
            break;
        }
        // A failed read reports no frames, the end and its error code together; running out of
        // data reports the end with kResultOK.
        const Result result = decoder.Read(out, want, got);
        if (result != kResultOK)
        {
            *got = 0;
            *ended = true;
            return result;
        }
        position += *got;
        if (*got > 0)
            return kResultOK;
        // A loop whose data is short gets one more pass from its start. If that yields nothing
        // either, the two-attempt limit ends the sound instead of spinning forever.
        if (!looping)
            break;
        position = loopEnd + 1; // the data ended before its length: wrap now
    }
    *ended = true;
    return kResultOK;
}

// ---------------------------------------------------------------------------
// [SECTION] Opening content

constexpr Mode kSoundKnownModeBits = kModeLoopOff | kModeLoopNormal | kMode3D | kModeHardware | kModeSoftware |
                                     kModeCreateStream | kModeCreateSample | kModeCreateCompressedSample |
                                     kModeAccurateTime | kModeNonBlocking;
// The two loop bits exclude each other: createSound refuses both together, and setMode wants
// exactly one.
constexpr Mode kSoundLoopBits = kModeLoopOff | kModeLoopNormal;

// All that an open needs, copied out of the system, so that SoundOpenContent can run without the
// kit lock.
struct SoundOpenRequest
{
    // Owned copy of the caller's path. For a non-blocking open, createSound swaps it into the
    // job's request, so one destructor alone frees it.
    char* path = nullptr;
    Mode mode = 0;
    // Offset and length pick the window of the file to open; positions found while parsing count
    // from the window's start, not the file's.
    unsigned offset = 0;
    unsigned length = 0;
    int suggestedType = kSoundTypeUnknown;
    FileCallbacks files;
    unsigned streamBufferSize = 0;
    int maxInputChannels = 8;

    ~SoundOpenRequest() { KitFree(path, kMemoryTypeNormal); }
};

// Holds one reference to each opened SoundData until it is destroyed. SoundPublish takes a further
// one for each record, so published data outlives this object, and data from a failed open is
// freed with it.
struct SoundOpenedContent
{
    bool isBank = false;
    KitArray<SoundData*> sounds; // one, or the bank's links in order
    // Set by SoundAddStreams and cleared by SoundRemoveStreams, so removing is harmless when
    // nothing was added.
    bool streamsAdded = false;

    ~SoundOpenedContent()
    {
        for (SoundData* data : sounds)
            ReleaseSoundData(data);
    }
};

namespace
{
// With no storage bit set the sound becomes a fully decoded sample. createSound has already
// refused more than one such bit, so the order of the tests decides nothing.
SoundStorage SoundStorageForMode(Mode mode)
{
    if (mode & kModeCreateStream)
        return SoundStorage::kStream;
    if (mode & kModeCreateCompressedSample)
        return SoundStorage::kCompressed;
    return SoundStorage::kSample;
}

// Turns the buffer size from bytes into frames of float samples, with a floor of 2048. With 4-byte
// floats and two channels, 65536 bytes give 8192 frames, while 4096 bytes would give 512 and are
// raised to 2048.
std::int64_t SoundStreamCapacity(const SoundOpenRequest& request, int channels)
{
    const std::int64_t frames = request.streamBufferSize / (sizeof(float) * static_cast<unsigned>(channels));
    return std::max<std::int64_t>(frames, 2048);
}

// Decodes everything the decoder has into `data.samples`; takes the decoder.
Result SoundDecodeAll(FrameDecoder* decoder, SoundData& data)
{
    data.channels = decoder->channels;
    data.rate = decoder->rate;
    data.frames = decoder->frames;
    Result result = kResultOK;
    // At least one frame is counted, so the allocation is never for zero bytes. 1000 stereo frames
    // take 8000 bytes with 4-byte floats.
    const std::size_t bytes = static_cast<std::size_t>(std::max<std::int64_t>(data.frames, 1)) * data.channels * sizeof(float);
    // The error is kept in `result` rather than returned, so that the decoder is deleted on every
    // path.
    if (!data.samples.Allocate(bytes, kMemoryTypeSample))
        result = kResultMemory;
    std::int64_t got = 0;
    if (result == kResultOK)
        result = decoder->Read(data.samples.As<float>(), data.frames, &got);
    if (result == kResultOK && got != data.frames)
        result = kResultFormat; // the stream said it held more than it decodes to
    KitDelete(decoder);
    return result;
}

// Takes the decoder either way: the stream state gets it on success, and it is deleted here on
// failure. The caller must not touch it afterwards.
Result SoundMakeStream(FrameDecoder* decoder, const SoundOpenRequest& request, SoundData& data)
{
    data.channels = decoder->channels;
    data.rate = decoder->rate;
    data.frames = decoder->frames;
    data.stream = CreateStreamState(decoder, SoundStreamCapacity(request, decoder->channels));
    if (!data.stream)
    {
        KitDelete(decoder);
        return kResultMemory;
    }
    return kResultOK;
}

// Parses the header through the probe, then follows the storage kind: compressed copies the raw
// sample bytes to memory, a stream keeps a decoder open on the file, and a sample is decoded
// whole. The last two open a reader of their own, because the probe is closed when
// SoundOpenContent returns.
Result SoundOpenWav(ByteReader& probe, const SoundOpenRequest& request, SoundOpenedContent& content)
{
    WavLayout layout;
    Result result = ParseWav(probe, request.maxInputChannels, &layout);
    if (result != kResultOK)
        return result;
    // SoundGiveData sets the loop end to frames - 1, so a sound needs at least one frame.
    if (layout.frames < 1)
        return kResultFormat;
    SoundData* data = KitNew<SoundData>();
    // Until push_back succeeds the data must be freed here. After that `content` releases it,
    // which is why the later returns clean up nothing.
    if (!data || !content.sounds.push_back(data))
    {
        KitDelete(data);
        return kResultMemory;
    }
    data->codec = SoundCodec::kWav;
    data->storage = SoundStorageForMode(request.mode);
    data->channels = layout.channels;
    data->rate = layout.rate;
    data->frames = layout.frames;
    // `blockAlign` is the size of one frame across all channels: 1000 frames of 16-bit stereo at 4
    // bytes each make 4000 bytes.
    const std::size_t dataBytes = static_cast<std::size_t>(layout.frames) * layout.blockAlign;
    if (data->storage == SoundStorage::kCompressed)
    {
        if (!data->encoded.Allocate(dataBytes, kMemoryTypeSample))
            return kResultMemory;
        result = probe.ReadAt(layout.dataOffset, data->encoded.As<void>(), dataBytes);
        data->wav = layout;
        // The copy starts at the first sample byte, so the offset within the file no longer
        // applies.
        data->wav.dataOffset = 0;
        // Running out of file here means the header promised more data than there is, which is
        // reported as a bad format.
        return result == kResultFileEOF ? kResultFormat : result;
    }
    ByteReader* reader = nullptr;
    // Uses the same window as the probe, so the offsets in `layout` stay valid for this reader.
    // Only a stream passes the system's stream buffer size; a one-time decode passes 0.
    result = OpenFileReader(request.files, request.path, request.offset, request.length,
                            data->storage == SoundStorage::kStream ? request.streamBufferSize : 0, &reader);
    if (result != kResultOK)
        return result;
    FrameDecoder* decoder = nullptr;
    result = CreateWavDecoder(reader, layout, &decoder);
    if (result != kResultOK)
        return result;
    return data->storage == SoundStorage::kStream ? SoundMakeStream(decoder, request, *data)
                                                  : SoundDecodeAll(decoder, *data);
}

// Opens one chained stream as a sound of its own. A stream gets a reader limited to the link's
// bytes; the other kinds load those bytes into memory first.
Result SoundOpenOggLink(ByteReader& probe, const OggLink& link, const SoundOpenRequest& request, SoundOpenedContent& content)
{
    SoundData* data = KitNew<SoundData>();
    if (!data || !content.sounds.push_back(data))
    {
        KitDelete(data);
        return kResultMemory;
    }
    data->codec = SoundCodec::kVorbis;
    data->storage = SoundStorageForMode(request.mode);
    const std::size_t bytes = static_cast<std::size_t>(link.end - link.begin);
    FrameDecoder* decoder = nullptr;
    Result result;
    if (data->storage == SoundStorage::kStream)
    {
        ByteReader* reader = nullptr;
        // `link.begin` counts from the request's window, so the two offsets add up: with a window
        // at 1000 and a link from 500 to 900, the reader covers 400 bytes from 1500.
        result = OpenFileReader(request.files, request.path, request.offset + static_cast<unsigned>(link.begin),
                                static_cast<unsigned>(bytes), request.streamBufferSize, &reader);
        if (result == kResultOK)
            result = CreateVorbisDecoder(reader, request.maxInputChannels, &decoder);
        if (result == kResultOK)
            result = SoundMakeStream(decoder, request, *data);
        return result;
    }
    // Samples and compressed samples decode from the link's own bytes.
    if (!data->encoded.Allocate(bytes, kMemoryTypeSample))
        return kResultMemory;
    result = probe.ReadAt(link.begin, data->encoded.As<void>(), bytes);
    if (result != kResultOK)
        return result == kResultFileEOF ? kResultFormat : result;
    // Opening a decoder also checks compressed data now, so a broken link fails the open and not
    // the first playback.
    result = CreateCompressedDecoder(*data, request.maxInputChannels, &decoder);
    if (result != kResultOK)
        return result;
    // The decoder still belongs to this function at this point, so it has to be deleted before
    // returning.
    if (decoder->frames < 1)
    {
        KitDelete(decoder);
        return kResultFormat;
    }
    if (data->storage == SoundStorage::kCompressed)
    {
        // The decoder was needed just for these three values. The encoded bytes stay, and
        // CreateCompressedDecoder can build another decoder over them.
        data->channels = decoder->channels;
        data->rate = decoder->rate;
        data->frames = decoder->frames;
        KitDelete(decoder);
        return kResultOK;
    }
    result = SoundDecodeAll(decoder, *data);
    // The samples are decoded, so the encoded copy can go. This must follow SoundDecodeAll, which
    // deletes the decoder that was reading from it.
    data->encoded.Reset();
    return result;
}

// Recognises the format and fills `content` with one SoundData per sound. It takes no kit lock,
// and both callers run it without one, since it reads files. On failure `content` may be partly
// filled, and its destructor releases what is there.
Result SoundOpenContent(const SoundOpenRequest& request, SoundOpenedContent& content)
{
    ByteReader* opened = nullptr;
    Result result = OpenFileReader(request.files, request.path, request.offset, request.length, 0, &opened);
    if (result != kResultOK)
        return result;
    // Closes the probe on every return below.
    struct ReaderOwner
    {
        ByteReader* reader;
        ~ReaderOwner() { KitDelete(reader); }
    } owner{opened};
    ByteReader& probe = *opened;
    // A window that reaches past the end of the file fails here, as its read would.
    unsigned char last = 0;
    // The read of the last byte uses Size() - 1, so an empty window has to be caught first.
    if (probe.Size() == 0)
        return kResultFileEOF;
    result = probe.ReadAt(probe.Size() - 1, &last, 1);
    if (result != kResultOK)
        return result;
    unsigned char magic[12] = {};
    if (probe.Size() < 12 || probe.ReadAt(0, magic, sizeof(magic)) != kResultOK)
        return kResultFormat;
    const bool isWav = std::memcmp(magic, "RIFF", 4) == 0 && std::memcmp(magic + 8, "WAVE", 4) == 0;
    const bool isOgg = std::memcmp(magic, "OggS", 4) == 0;
    const int suggested = request.suggestedType;
    // The leading bytes decide the format; the suggested type can only refuse it. A WAV file
    // suggested as Ogg Vorbis falls through to the Ogg test and ends as kResultFormat.
    if (isWav && (suggested == kSoundTypeUnknown || suggested == kSoundTypeWav))
        return SoundOpenWav(probe, request, content);
    if (!isOgg || (suggested != kSoundTypeUnknown && suggested != kSoundTypeOggVorbis && suggested != kSoundTypeBank))
        return kResultFormat;
    KitArray<OggLink> links;
    result = ScanOgg(probe, request.maxInputChannels, &links);
    if (result != kResultOK)
        return result;
    // A file of three chained streams becomes a bank of three sounds, whether or not a bank was
    // suggested. A single stream is a plain sound, and is refused if the caller asked for a bank.
    content.isBank = links.size() > 1;
    if (suggested == kSoundTypeBank && !content.isBank)
        return kResultFormat;
    for (const OggLink& link : links)
    {
        result = SoundOpenOggLink(probe, link, request, content);
        if (result != kResultOK)
            return result;
    }
    return kResultOK;
}

// Both callers run this before publishing and outside the kit lock, so a stream is already known
// to the stream thread when its sound can first be played.
void SoundAddStreams(SystemRecord& system, SoundOpenedContent& content)
{
    for (SoundData* data : content.sounds)
        if (data->stream)
            AddStream(system, data->stream);
    content.streamsAdded = true;
}

// Must run before the content is destroyed on a failed open, because the last release destroys the
// stream state.
void SoundRemoveStreams(SystemRecord& system, SoundOpenedContent& content)
{
    if (!content.streamsAdded)
        return;
    for (SoundData* data : content.sounds)
        if (data->stream)
            RemoveStream(system, data->stream);
    content.streamsAdded = false;
}

// ---------------------------------------------------------------------------
// [SECTION] Records

SoundRecord* SoundMakeRecord(SystemRecord& system, Mode mode, void* userData)
{
    // The record comes back registered but without data and not listed in `system.sounds`.
    // createSound lists the sounds it makes, while a bank's links are held in the bank's
    // `subSounds` alone.
    SoundRecord* sound = KitNew<SoundRecord>();
    if (!sound)
        return nullptr;
    sound->system = &system;
    sound->mode = mode;
    sound->userData = userData;
    // Registered after the fields above are set, so that the id never leads to a record without
    // its system.
    sound->id = RegisterObject(ObjectKind::kSound, sound);
    if (sound->id == 0)
    {
        KitDelete(sound);
        return nullptr;
    }
    return sound;
}

// The loop covers the whole sound at first. Both ends are inclusive: 44100 frames give 0 to 44099.
void SoundGiveData(SoundRecord& sound, SoundData* data)
{
    sound.data = data;
    sound.loopStart = 0;
    sound.loopEnd = data->frames - 1;
}

// Hands the content to the record (under the lock). The content keeps
// nothing afterwards.
Result SoundPublish(SystemRecord& system, SoundRecord& sound, SoundOpenedContent& content)
{
    if (content.isBank)
    {
        // With room reserved, the push_back below can't fail after a link has taken its reference.
        if (!sound.subSounds.reserve(content.sounds.size()))
            return kResultMemory;
        for (SoundData* data : content.sounds)
        {
            // A link starts with the bank's mode at this moment and without user data. Its changes
            // and the bank's are separate from then on.
            SoundRecord* link = SoundMakeRecord(system, sound.mode, nullptr);
            if (!link)
                return kResultMemory; // the links made so far go with the bank
            link->bank = &sound;
            SoundGiveData(*link, data);
            // This is the record's own reference; the content drops its own when it is destroyed.
            RetainSoundData(data);
            sound.subSounds.push_back(link);
        }
    }
    else
    {
        SoundGiveData(sound, content.sounds[0]);
        RetainSoundData(content.sounds[0]);
    }
    // Set once everything is in place. A bank's own `data` stays null, which is how
    // KIT_SOUND_NEEDS_DATA turns banks away.
    sound.openState = kOpenStateReady;
    sound.openError = kResultOK;
    return kResultOK;
}

// Needs the kit lock, because it copies the system's file callbacks and limits. Without `info` the
// request keeps its defaults: offset and length 0 and an unknown type.
Result SoundFillRequest(SystemRecord& system, const char* path, Mode mode, const CreateSoundInfo* info,
                        SoundOpenRequest& request)
{
    request.path = KitCopyText(path);
    if (!request.path)
        return kResultMemory;
    request.mode = mode;
    if (info)
    {
        request.offset = info->fileOffset;
        request.length = info->length;
        request.suggestedType = info->suggestedType;
    }
    request.files = system.files;
    request.streamBufferSize = system.streamBufferSize;
    request.maxInputChannels = system.maxInputChannels;
    return kResultOK;
}
} // namespace

// Needs the kit lock. Ids are unregistered first, so no new call can reach the records, and the
// memory goes through RetireRecord instead of being deleted on the spot. Links are not removed
// from `system.sounds`, as they were never in it.
void FreeSoundRecordLocked(SystemRecord& system, SoundRecord& sound)
{
    for (SoundRecord* link : sound.subSounds)
    {
        UnregisterObject(link->id);
        RetireRecord(system, ObjectKind::kSound, link);
    }
    sound.subSounds.clear();
    UnregisterObject(sound.id);
    system.sounds.remove(&sound);
    RetireRecord(system, ObjectKind::kSound, &sound);
}

// Works in steps that take and drop the kit lock: stop the channels, detach the streams, then free
// the records. The sound may vanish whenever the lock is free, so each step resolves the id again
// instead of keeping the record pointer. StopChannelAndDeliver and RemoveStream are called with
// the lock released.
Result ReleaseSoundWithChannels(std::uint64_t soundId)
{
    SystemRecord* system = nullptr;
    // Channels end first, each with its end callback (a callback may play
    // the sound again, so this repeats until none is left).
    for (int round = 0; round < 4; ++round)
    {
        // Ids are collected, not pointers, because the stops happen after the lock is dropped. The
        // four rounds keep a callback that replays the sound each time from holding up the release
        // forever; channels still left are ended in the final step.
        KitArray<std::uint64_t> playing;
        {
            AutoLock lock(KitLock());
            SoundRecord* sound = ResolveSound(soundId);
            if (!sound)
                return kResultInvalidHandle;
            system = sound->system;
            if (sound->openState == kOpenStateLoading)
            {
                // The loader frees it when its open ends.
                sound->releaseRequested = true;
                // The handle stops working at once, although the record lives on until
                // LoaderRunJob sees the flag and retires it.
                UnregisterObject(sound->id);
                system->sounds.remove(sound);
                return kResultOK;
            }
            // Releasing a bank also stops channels that play one of its links. Channels marked
            // `delivering` are passed over here, and the final step still detaches them.
            for (ChannelRecord* channel : system->channels)
                if (channel->sound && (channel->sound == sound || channel->sound->bank == sound) && !channel->delivering)
                    playing.push_back(channel->id);
        }
        if (playing.empty())
            break;
        for (std::uint64_t channelId : playing)
            StopChannelAndDeliver(channelId);
    }
    // The stream thread lets go of the sound's streams before they can go.
    KitArray<StreamState*> streams;
    {
        // Gathers the sound's own stream, or those of a bank's links, so that they can be removed
        // once the lock is dropped.
        AutoLock lock(KitLock());
        SoundRecord* sound = ResolveSound(soundId);
        // Another release finished the work in between, so this counts as success. In the first
        // round the same finding means that the handle was bad.
        if (!sound)
            return kResultOK;
        if (sound->data && sound->data->stream)
            streams.push_back(sound->data->stream);
        for (SoundRecord* link : sound->subSounds)
            if (link->data && link->data->stream)
                streams.push_back(link->data->stream);
    }
    for (StreamState* stream : streams)
        RemoveStream(*system, stream);
    AutoLock lock(KitLock());
    SoundRecord* sound = ResolveSound(soundId);
    if (!sound)
        return kResultOK;
    // No channel may keep pointing at the sound or its links once their records are retired, so
    // the pointer is cleared for every match.
    for (ChannelRecord* channel : system->channels)
    {
        if (channel->sound && (channel->sound == sound || channel->sound->bank == sound))
        {
            EndChannelLocked(*system, *channel); // started by a callback meanwhile: ends unheard
            channel->sound = nullptr;
        }
    }
    FreeSoundRecordLocked(*system, *sound);
    return kResultOK;
}

// ---------------------------------------------------------------------------
// [SECTION] Loader thread

struct SoundLoaderJob
{
    // Stays valid while the job runs, because releasing a loading sound only sets
    // `releaseRequested` and leaves the record to the loader.
    SoundRecord* sound;
    SoundOpenRequest request;
};

// One loader per system, made by StartLoader and freed by StopLoader. createSound appends jobs and
// signals `wake`, and the thread takes them from the front, so opens run one at a time in the
// order they were asked for.
struct LoaderState
{
    Thread thread;
    // createSound takes this while it holds the kit lock. The loader thread must therefore never
    // ask for the kit lock while holding this one, or the two could block each other; it lets go
    // before running a job.
    Mutex lock;
    Semaphore wake;
    KitArray<SoundLoaderJob*> jobs; // under `lock`
    // Atomic because the thread reads it without taking `lock`.
    std::atomic<bool> quit{false};
    SystemRecord* system = nullptr;
};

namespace
{
// Opens the content with no lock held, then takes the kit lock to settle the record one of three
// ways: retired if it was released meanwhile, ready, or marked as failed.
void LoaderRunJob(SystemRecord& system, SoundLoaderJob& job)
{
    SoundOpenedContent content;
    Result result = SoundOpenContent(job.request, content);
    // The stream thread skips streams that no channel plays yet.
    if (result == kResultOK)
        SoundAddStreams(system, content);
    bool published = false;
    {
        AutoLock lock(KitLock());
        SoundRecord& sound = *job.sound;
        if (sound.releaseRequested)
        {
            // ReleaseSoundWithChannels has already unregistered and unlisted it, so just the
            // record itself is left.
            RetireRecord(system, ObjectKind::kSound, &sound);
        }
        else
        {
            if (result == kResultOK)
                result = SoundPublish(system, sound, content);
            published = result == kResultOK;
            if (!published)
            {
                // The record stays registered after a failure, so the caller can see the state
                // through getOpenState, get the error code from the data queries, and still has to
                // release the sound.
                sound.openState = kOpenStateError;
                sound.openError = result;
                // SoundPublish may have made some of a bank's links before it failed, and these
                // must not stay reachable.
                for (SoundRecord* link : sound.subSounds)
                {
                    UnregisterObject(link->id);
                    RetireRecord(system, ObjectKind::kSound, link);
                }
                sound.subSounds.clear();
            }
        }
    }
    // Published nowhere: the stream thread lets go before the content frees them.
    if (!published)
        SoundRemoveStreams(system, content);
}

void* LoaderThreadMain(void* userData)
{
    LoaderState& loader = *static_cast<LoaderState*>(userData);
    for (;;)
    {
        // Each wake-up empties the whole queue, so one signal can serve several jobs. A signal
        // left over finds the queue empty, and the thread waits again.
        loader.wake.WaitForSignal();
        for (;;)
        {
            SoundLoaderJob* job = nullptr;
            {
                AutoLock lock(loader.lock);
                if (!loader.jobs.empty())
                {
                    job = loader.jobs[0];
                    loader.jobs.erase_at(0);
                }
            }
            if (!job)
                break;
            // Runs outside `loader.lock`, so new opens can be queued during a long one.
            LoaderRunJob(*loader.system, *job);
            KitDelete(job);
        }
        // Every queued open is finished before the thread ends.
        if (loader.quit.load())
            return nullptr;
    }
}
} // namespace

bool StartLoader(SystemRecord& system)
{
    LoaderState* loader = KitNew<LoaderState>();
    if (!loader)
        return false;
    // Set before the thread starts, because the thread reads it.
    loader->system = &system;
    loader->thread.m_Name = "AudioKitLoader";
    if (!ThreadRun(loader->thread, LoaderThreadMain, loader))
    {
        KitDelete(loader);
        return false;
    }
    // Set only once the thread runs, so a failed start leaves nothing for StopLoader to wait on.
    system.loader = loader;
    return true;
}

// Blocks until every queued open has finished. Those opens take the kit lock, so a caller that
// held it here would wait forever. Does nothing if no loader was started.
void StopLoader(SystemRecord& system)
{
    LoaderState* loader = system.loader;
    if (!loader)
        return;
    // The flag goes before the signal, so that the woken thread finds it set once the queue is
    // empty.
    loader->quit.store(true);
    loader->wake.Signal();
    ThreadWaitForExit(loader->thread, 0);
    system.loader = nullptr;
    KitDelete(loader);
}

// ---------------------------------------------------------------------------
// [SECTION] Public calls

Result System::createSound(const char* path, Mode mode, CreateSoundInfo* info, Sound* sound) const
{
    KIT_CALL("System::createSound", m_Id, mode, info ? info->fileOffset : 0u, info ? info->length : 0u,
             info ? info->suggestedType : 0);
    if (!sound)
        return kitCall.Finish(kResultInvalidParam);
    *sound = Sound();
    // Counts the storage bits, since at most one may be set; none at all means a sample.
    const int storageBits = ((mode & kModeCreateStream) ? 1 : 0) + ((mode & kModeCreateSample) ? 1 : 0) +
                            ((mode & kModeCreateCompressedSample) ? 1 : 0);
    // The size field must match this build's struct, or the other fields could be misread. Leaving
    // out both loop bits is allowed, unlike in setMode.
    if (!path || (info && info->size != static_cast<int>(sizeof(CreateSoundInfo))) || (mode & ~kSoundKnownModeBits) ||
        storageBits > 1 || (mode & kSoundLoopBits) == kSoundLoopBits)
        return kitCall.Finish(kResultInvalidParam);
    SoundOpenRequest request;
    SystemRecord* system = nullptr;
    {
        AutoLock lock(KitLock());
        system = ResolveSystem(m_Id);
        if (!system)
            return kitCall.Finish(kResultInvalidHandle);
        if (!system->initialized)
            return kitCall.Finish(kResultNotInitialized);
        // The path and settings are copied while the lock is held, as the open itself runs without
        // it.
        const Result filled = SoundFillRequest(*system, path, mode, info, request);
        if (filled != kResultOK)
            return kitCall.Finish(filled);
        if (mode & kModeNonBlocking)
        {
            if (!system->sounds.reserve(system->sounds.size() + 1))
                return kitCall.Finish(kResultMemory);
            SoundLoaderJob* job = KitNew<SoundLoaderJob>();
            SoundRecord* record = job ? SoundMakeRecord(*system, mode, info ? info->userData : nullptr) : nullptr;
            bool queued = false;
            if (record)
            {
                AutoLock loaderLock(system->loader->lock);
                queued = system->loader->jobs.push_back(job);
            }
            if (!queued)
            {
                if (record)
                {
                    // Nobody has seen this record yet, as the kit lock is still held, so it can be
                    // deleted directly instead of retired.
                    UnregisterObject(record->id);
                    KitDelete(record);
                }
                KitDelete(job);
                return kitCall.Finish(kResultMemory);
            }
            record->openState = kOpenStateLoading;
            job->sound = record;
            std::swap(job->request.path, request.path);
            job->request.mode = request.mode;
            job->request.offset = request.offset;
            job->request.length = request.length;
            job->request.suggestedType = request.suggestedType;
            job->request.files = request.files;
            job->request.streamBufferSize = request.streamBufferSize;
            job->request.maxInputChannels = request.maxInputChannels;
            system->sounds.push_back(record);
            system->loader->wake.Signal();
            *sound = Sound(record->id);
            return kitCall.Finish(kResultOK);
        }
    }
    // The blocking open runs with the lock released, so other threads' calls are not held up by
    // file reading and decoding.
    SoundOpenedContent content;
    Result result = SoundOpenContent(request, content);
    if (result != kResultOK)
        return kitCall.Finish(result);
    SoundAddStreams(*system, content);
    {
        AutoLock lock(KitLock());
        SoundRecord* record = nullptr;
        // The lock was free during the open, so the handle must still lead to the same,
        // initialized system before a record is made.
        if (ResolveSystem(m_Id) != system || !system->initialized)
            result = kResultInvalidHandle;
        else if (!system->sounds.reserve(system->sounds.size() + 1) ||
                 !(record = SoundMakeRecord(*system, mode, info ? info->userData : nullptr)))
            result = kResultMemory;
        if (record)
        {
            result = SoundPublish(*system, *record, content);
            if (result == kResultOK)
            {
                system->sounds.push_back(record);
                *sound = Sound(record->id);
                return kitCall.Finish(kResultOK);
            }
            // Also clears away the links of a bank that was only partly published.
            FreeSoundRecordLocked(*system, *record);
        }
    }
    // Reached on failure alone. The success path returns earlier, leaving the streams with the
    // stream thread and the content's destructor to drop just its own references.
    SoundRemoveStreams(*system, content);
    return kitCall.Finish(result);
}

// Declares `kitCall`, `lock` and `sound` in the enclosing scope and holds the lock until that
// scope ends. It must not be the body of an unbraced `if`.
#define KIT_SOUND_BEGIN(operation, ...)                                       \
    KIT_CALL("Sound::" operation, m_Id __VA_OPT__(, ) __VA_ARGS__);           \
    AutoLock lock(KitLock());                                                 \
    SoundRecord* sound = ResolveSound(m_Id);                                  \
    if (!sound)                                                               \
    return kitCall.Finish(kResultInvalidHandle)

// Queries of what the content holds: not while it opens, not on a bank.
#define KIT_SOUND_NEEDS_DATA()                                                \
    if (sound->openState == kOpenStateLoading)                                \
        return kitCall.Finish(kResultNotReady);                               \
    if (!sound->data)                                                         \
    return kitCall.Finish(sound->openState == kOpenStateError ? sound->openError : kResultInvalidParam)

Result Sound::release() const
{
    {
        // The inner braces drop the lock before ReleaseSoundWithChannels, which has to stop
        // channels without it.
        KIT_SOUND_BEGIN("release");
        // A bank's link can't be released on its own; it goes when its bank does.
        if (sound->bank)
            return kitCall.Finish(kResultInvalidParam);
    }
    return ReleaseSoundWithChannels(m_Id);
}

// Only the frequency comes from the content; volume, pan and priority are the same fixed values
// for every sound.
Result Sound::getDefaults(float* frequency, float* volume, float* pan, int* priority) const
{
    KIT_SOUND_BEGIN("getDefaults");
    KIT_SOUND_NEEDS_DATA();
    if (frequency)
        *frequency = static_cast<float>(sound->data->rate);
    if (volume)
        *volume = 1.0f;
    if (pan)
        *pan = 0.0f;
    if (priority)
        *priority = 128;
    return kitCall.Finish(kResultOK);
}

Result Sound::getLength(unsigned* length, TimeUnit unit) const
{
    KIT_SOUND_BEGIN("getLength", static_cast<unsigned>(unit));
    if (!length)
        return kitCall.Finish(kResultInvalidParam);
    KIT_SOUND_NEEDS_DATA();
    // For milliseconds the multiplication comes first to keep the fraction: 66150 frames at 44100
    // give 1500, where dividing first would give 1000. What remains below a millisecond is cut
    // off.
    const SoundData& data = *sound->data;
    if (unit == kTimeUnitPCM)
        *length = static_cast<unsigned>(data.frames);
    else if (unit == kTimeUnitMS)
        *length = static_cast<unsigned>(data.frames * 1000 / data.rate);
    else
        return kitCall.Finish(kResultInvalidParam);
    return kitCall.Finish(kResultOK);
}

Result Sound::getNumSubSounds(int* count) const
{
    KIT_SOUND_BEGIN("getNumSubSounds");
    if (!count)
        return kitCall.Finish(kResultInvalidParam);
    // After loading, a plain sound and a failed open both give 0.
    if (sound->openState == kOpenStateLoading)
        return kitCall.Finish(kResultNotReady);
    *count = static_cast<int>(sound->subSounds.size());
    return kitCall.Finish(kResultOK);
}

Result Sound::getSubSound(int index, Sound* subSound) const
{
    KIT_SOUND_BEGIN("getSubSound", index);
    // The list is empty while the sound loads, so every index then gives kResultNotReady, which
    // tells the caller to try again rather than that the index is wrong.
    if (!subSound || index < 0 || static_cast<std::size_t>(index) >= sound->subSounds.size())
        return kitCall.Finish(sound->openState == kOpenStateLoading ? kResultNotReady : kResultInvalidParam);
    *subSound = Sound(sound->subSounds[static_cast<std::size_t>(index)]->id);
    return kitCall.Finish(kResultOK);
}

// Skips the data check, so it can be polled during a non-blocking open and after a failed one.
Result Sound::getOpenState(OpenState* state) const
{
    KIT_SOUND_BEGIN("getOpenState");
    if (!state)
        return kitCall.Finish(kResultInvalidParam);
    *state = sound->openState;
    return kitCall.Finish(kResultOK);
}

Result Sound::getMode(Mode* mode) const
{
    KIT_SOUND_BEGIN("getMode");
    if (!mode)
        return kitCall.Finish(kResultInvalidParam);
    *mode = sound->mode;
    return kitCall.Finish(kResultOK);
}

Result Sound::setMode(Mode mode) const
{
    KIT_SOUND_BEGIN("setMode", mode);
    // Exactly one loop bit and nothing else may be passed. The storage kind and other bits were
    // fixed at creation.
    if ((mode & ~kSoundLoopBits) || (mode & kSoundLoopBits) == kSoundLoopBits || !(mode & kSoundLoopBits))
        return kitCall.Finish(kResultInvalidParam);
    // Touches this record alone. A change to a bank that is still loading reaches its links, since
    // SoundPublish copies the mode then; a later one does not.
    sound->mode = (sound->mode & ~kSoundLoopBits) | mode;
    return kitCall.Finish(kResultOK);
}

Result Sound::setLoopPoints(unsigned start, TimeUnit startUnit, unsigned end, TimeUnit endUnit) const
{
    KIT_SOUND_BEGIN("setLoopPoints", start, static_cast<unsigned>(startUnit), end, static_cast<unsigned>(endUnit));
    KIT_SOUND_NEEDS_DATA();
    // Both points are inclusive frame numbers. With 1000 frames the highest end is 999, and equal
    // points make a loop of one frame.
    if (startUnit != kTimeUnitPCM || endUnit != kTimeUnitPCM || start > end ||
        static_cast<std::int64_t>(end) >= sound->data->frames)
        return kitCall.Finish(kResultInvalidParam);
    sound->loopStart = start;
    sound->loopEnd = end;
    return kitCall.Finish(kResultOK);
}

Result Sound::getLoopPoints(unsigned* start, TimeUnit startUnit, unsigned* end, TimeUnit endUnit) const
{
    KIT_SOUND_BEGIN("getLoopPoints");
    KIT_SOUND_NEEDS_DATA();
    // Unlike in getDefaults, both outputs are required.
    if (startUnit != kTimeUnitPCM || endUnit != kTimeUnitPCM || !start || !end)
        return kitCall.Finish(kResultInvalidParam);
    *start = static_cast<unsigned>(sound->loopStart);
    *end = static_cast<unsigned>(sound->loopEnd);
    return kitCall.Finish(kResultOK);
}

Result Sound::setUserData(void* userData) const
{
    KIT_SOUND_BEGIN("setUserData");
    // Needs no content, so it also works on banks, on their links and while the sound loads.
    sound->userData = userData;
    return kitCall.Finish(kResultOK);
}

Result Sound::getUserData(void** userData) const
{
    KIT_SOUND_BEGIN("getUserData");
    if (!userData)
        return kitCall.Finish(kResultInvalidParam);
    *userData = sound->userData;
    return kitCall.Finish(kResultOK);
}
} // namespace AudioKit
