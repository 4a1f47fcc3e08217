// The system: creation and release, the settings made before init(), init()
// and close() with the kit's threads, update() (end callbacks, device
// changes, freeing what the mixer no longer reads), and the handle lookups.
#include "Platform/AudioKit/Internal/KitState.h"


namespace AudioKit
{
// The cast is unchecked, so the kind asked for must match the record type, here and in the three
// lookups below. Callers take null to mean the id names no such object and answer
// kResultInvalidHandle.
SystemRecord* ResolveSystem(std::uint64_t id)
{
    return static_cast<SystemRecord*>(ResolveObject(id, ObjectKind::kSystem));
}

SoundRecord* ResolveSound(std::uint64_t id)
{
    return static_cast<SoundRecord*>(ResolveObject(id, ObjectKind::kSound));
}

ChannelRecord* ResolveChannel(std::uint64_t id)
{
    return static_cast<ChannelRecord*>(ResolveObject(id, ObjectKind::kChannel));
}

GroupRecord* ResolveGroup(std::uint64_t id)
{
    return static_cast<GroupRecord*>(ResolveObject(id, ObjectKind::kGroup));
}

// Zero means the mode has no channel layout. setSpeakerMode() uses that to refuse a mode, and
// getDriverCaps() runs the table backwards to turn a channel count into a mode.
int SpeakerModeChannels(int mode)
{
    switch (mode)
    {
        case kSpeakerModeMono: return 1;
        case kSpeakerModeStereo: return 2;
        case kSpeakerModeQuad: return 4;
        case kSpeakerModeSurround: return 5;
        case kSpeakerMode5Point1: return 6;
        case kSpeakerMode7Point1: return 8;
        default: return 0;
    }
}

// Hands a record over for later freeing, stamped with the serial of the block being planned. A
// record retired at planSerial 12 stays in the list while completedSerial is 11 and goes in the
// first FreeRetiredRecords() that sees 12 or more.
void RetireRecord(SystemRecord& system, ObjectKind kind, void* record)
{
    // Without memory for the list the record is kept for good: a leak is
    // safe, freeing what a block may still read is not.
    system.retired.push_back(RetiredRecord{kind, record, system.planSerial});
}

namespace
{
// Frees what a record owns before the record itself, by its kind. The void pointer carries no
// type, so the kind given to RetireRecord() must be the record's real one.
void SystemFreeRecord(const RetiredRecord& retired)
{
    switch (retired.kind)
    {
        case ObjectKind::kChannel:
        {
            ChannelRecord* channel = static_cast<ChannelRecord*>(retired.record);
            // The decoder belongs to the channel's voice and lives as long as the record, because
            // a block still being mixed may use it.
            KitDelete(channel->voice.decoder);
            // The channel and the sound record each give up their own hold on the data, so either
            // of them may be freed first.
            ReleaseSoundData(channel->data);
            KitDelete(channel);
            break;
        }
        case ObjectKind::kGroup:
        {
            GroupRecord* group = static_cast<GroupRecord*>(retired.record);
            KitFree(group->name, kMemoryTypeNormal);
            KitDelete(group->wave);
            KitDelete(group);
            break;
        }
        case ObjectKind::kDSP:
            FreeUnitRecord(static_cast<UnitRecord*>(retired.record));
            break;
        case ObjectKind::kSound:
        {
            SoundRecord* sound = static_cast<SoundRecord*>(retired.record);
            ReleaseSoundData(sound->data);
            KitDelete(sound);
            break;
        }
        default:
            break;
    }
}
} // namespace

// Pass true for all only when no block can be running, as after StopOutput(). update() passes
// false, which frees just the records whose block has been written back.
void FreeRetiredRecords(SystemRecord& system, bool all)
{
    for (std::size_t i = 0; i < system.retired.size();)
    {
        // A record retired while block N was being planned may be read until
        // block N is written back.
        if (all || system.completedSerial >= system.retired[i].stamp)
        {
            SystemFreeRecord(system.retired[i]);
            // The next record moves into slot i, so i stays put. With stamps 3, 5, 4 and
            // completedSerial 4, the first goes, 5 is kept at slot 0, and 4 is then found at slot
            // 1 and freed.
            system.retired.erase_at(i);
        }
        else
        {
            ++i;
        }
    }
}

namespace
{
// Stops the threads and releases everything made on the system (the
// settings stay). Called without the lock; safe on a half-built system.
void SystemShutDown(SystemRecord& system)
{
    // The output stops first, so no block is mixed while the helpers and then the records are
    // taken down. StopStreamThread() also clears system.streams, which turns any later
    // RemoveStream() into a no-op instead of a use of the deleted list.
    StopOutput(system);
    StopLoader(system);
    StopStreamThread(system);
    // Channels are stopped one per pass, found under the lock and stopped outside it, since
    // delivering the end runs the caller's callback. That callback may change the channel list, so
    // the scan starts again from the front each time.
    for (;;)
    {
        std::uint64_t channelId = 0;
        {
            AutoLock lock(KitLock());
            for (ChannelRecord* channel : system.channels)
            {
                // A channel already being delivered is left to the call that is doing it; picking
                // it again here could keep the loop from ending.
                if (!channel->delivering)
                {
                    channelId = channel->id;
                    break;
                }
            }
        }
        // Zero is never a registered id (RegisterObject() returns it for failure), so it can stand
        // for "none left".
        if (channelId == 0)
            break;
        StopChannelAndDeliver(channelId);
    }
    // Sounds go the same way, always the first in the list. The loop also ends when a release
    // fails, or it would pick the same sound forever.
    for (;;)
    {
        std::uint64_t soundId = 0;
        {
            AutoLock lock(KitLock());
            if (!system.sounds.empty())
                soundId = system.sounds[0]->id;
        }
        if (soundId == 0 || ReleaseSoundWithChannels(soundId) != kResultOK)
            break;
    }
    // From here to the end the lock is held: no caller's callback has to run any more and the
    // threads have been stopped.
    AutoLock lock(KitLock());
    // Runs until the master is alone or the list is empty, and counts on ReleaseGroupRecord()
    // taking the group out of the list. If init() failed before making the master, system.master
    // is null and every group left is released.
    while (system.groups.size() > 1 || (system.groups.size() == 1 && system.groups[0] != system.master))
    {
        GroupRecord* group = system.groups[system.groups.size() - 1];
        // Works from the back but steps round the master wherever it stands: from master, a, b it
        // releases b and then a; from a, master it releases a.
        if (group == system.master)
            group = system.groups[0];
        ReleaseGroupRecord(system, *group);
    }
    // The master is taken apart by hand, after the other groups are gone.
    if (GroupRecord* master = system.master)
    {
        // Channels skipped above may still be attached, so their pointer is cleared before the
        // group record is freed.
        for (ChannelRecord* channel : master->channels)
            channel->group = nullptr;
        master->channels.clear();
        // Both units are part of the group record itself, so their links and ids must go before it
        // does, or the graph and the handle table would point into freed memory.
        for (UnitRecord* unit : {&master->head, &master->mix})
        {
            DisconnectUnitInputs(*unit);
            DisconnectUnitOutputs(*unit);
            UnregisterObject(unit->id);
        }
        UnregisterObject(master->id);
        system.groups.remove(master);
        RetireRecord(system, ObjectKind::kGroup, master);
        system.master = nullptr;
    }
    DestroySystemUnits(system);
    // The output has stopped and will finish no block, so the flag is reset here for the next
    // init().
    system.blockInFlight = false;
    // Everything can go whatever its stamp, since no block will be written back to bring
    // completedSerial up to it.
    FreeRetiredRecords(system, true);
    DestroyMixerScratch(system);
    system.initialized = false;
    system.liveChannels = 0;
}
} // namespace

// The caller's handle is emptied before anything can fail and gets its id only once the record is
// registered, so after a failure for lack of memory it holds an empty System.
Result SystemCreate(System* system)
{
    KIT_CALL("SystemCreate", 0);
    if (!system)
        return kitCall.Finish(kResultInvalidParam);
    *system = System();
    SystemRecord* record = KitNew<SystemRecord>();
    if (!record)
        return kitCall.Finish(kResultMemory);
    record->soundCard.kind = UnitKind::kSoundCard;
    record->manualOutput = NewSystemsUseManualOutput();
    AcquireDeviceLayer(*record);
    AutoLock lock(KitLock());
    record->id = RegisterObject(ObjectKind::kSystem, record);
    // Undoes the steps above in reverse order. The live count has not been raised yet, so it needs
    // no correction.
    if (record->id == 0)
    {
        ReleaseDeviceLayer(*record);
        KitDelete(record);
        return kitCall.Finish(kResultMemory);
    }
    AddLiveSystem(1);
    *system = System(record->id);
    return kitCall.Finish(kResultOK);
}

// Opens a method and leaves kitCall, lock and system in scope for its body, with the lock held
// until the enclosing block ends. It expands to several statements, so it can't be the body of an
// unbraced if. The last return has no semicolon: the one after the macro call completes it.
// __VA_OPT__ adds the comma only when there are arguments to log.
#define KIT_SYSTEM_BEGIN(operation, ...)                                      \
    KIT_CALL("System::" operation, m_Id __VA_OPT__(, ) __VA_ARGS__);          \
    AutoLock lock(KitLock());                                                 \
    SystemRecord* system = ResolveSystem(m_Id);                               \
    if (!system)                                                              \
    return kitCall.Finish(kResultInvalidHandle)

// Must follow KIT_SYSTEM_BEGIN, whose system and kitCall it uses. It guards the settings that may
// not change once init() has built on them.
#define KIT_SYSTEM_BEFORE_INIT()                                              \
    if (system->initialized)                                                  \
    return kitCall.Finish(kResultAlreadyInitialized)

#define KIT_SYSTEM_AFTER_INIT()                                               \
    if (!system->initialized)                                                 \
    return kitCall.Finish(kResultNotInitialized)

// Works on a system in any state, initialised or not. The lock covers just the lookup, because
// SystemShutDown() takes it itself and waits for threads.
Result System::release() const
{
    SystemRecord* system;
    KIT_CALL("System::release", m_Id);
    {
        AutoLock lock(KitLock());
        system = ResolveSystem(m_Id);
        if (!system)
            return kitCall.Finish(kResultInvalidHandle);
    }
    SystemShutDown(*system);
    // No block runs any more: the caller's units go with their callbacks.
    ReleaseCallerUnits(*system);
    {
        AutoLock lock(KitLock());
        FreeReverbObjects(*system);
        // A second sweep, for whatever was retired after the one in SystemShutDown().
        FreeRetiredRecords(*system, true);
        // The id goes before the record is deleted, so a late call with the old handle gets
        // kResultInvalidHandle.
        UnregisterObject(system->id);
        AddLiveSystem(-1);
    }
    ReleaseDeviceLayer(*system);
    KitDelete(system);
    return kitCall.Finish(kResultOK);
}

Result System::setOutput(OutputType output) const
{
    KIT_SYSTEM_BEGIN("setOutput", static_cast<int>(output));
    KIT_SYSTEM_BEFORE_INIT();
    if (output != kOutputAutoDetect && output != kOutputNoSound && output != kOutputDevice)
        return kitCall.Finish(kResultInvalidParam);
    system->output = output;
    return kitCall.Finish(kResultOK);
}

// Before init() this is the setting, which may still be kOutputAutoDetect; afterwards it is the
// output actually running.
Result System::getOutput(OutputType* output) const
{
    KIT_SYSTEM_BEGIN("getOutput");
    if (!output)
        return kitCall.Finish(kResultInvalidParam);
    *output = system->initialized ? system->activeOutput : system->output;
    return kitCall.Finish(kResultOK);
}

// Allowed before init(), as setDriver() is, so a caller can choose a device first.
Result System::getNumDrivers(int* count) const
{
    KIT_SYSTEM_BEGIN("getNumDrivers");
    if (!count)
        return kitCall.Finish(kResultInvalidParam);
    *count = CountDevices(*system);
    return kitCall.Finish(kResultOK);
}

namespace
{
// The output the system runs on, or would choose at init().
OutputType SystemEffectiveOutput(SystemRecord& system)
{
    if (system.initialized)
        return system.activeOutput;
    // Manual output wins over the setting, even an explicit kOutputDevice.
    if (system.manualOutput)
        return kOutputNoSound;
    if (system.output == kOutputAutoDetect)
        return CountDevices(system) > 0 ? kOutputDevice : kOutputNoSound;
    return system.output;
}
} // namespace

// The choice is checked and stored under the lock, but a restart of the output happens after it is
// dropped.
Result System::setDriver(int driver) const
{
    bool restart = false;
    SystemRecord* system = nullptr;
    KIT_CALL("System::setDriver", m_Id, driver);
    {
        AutoLock lock(KitLock());
        system = ResolveSystem(m_Id);
        if (!system)
            return kitCall.Finish(kResultInvalidHandle);
        const bool device = SystemEffectiveOutput(*system) == kOutputDevice;
        // With two devices, 0 and 1 are accepted and 2 is refused. Without device output, 0 is the
        // one valid driver.
        if (driver < 0 || (device && driver >= CountDevices(*system)) || (!device && driver != 0))
            return kitCall.Finish(kResultInvalidParam);
        // Before init() the index is just remembered, and choosing the current driver again
        // doesn't interrupt the sound.
        restart = system->initialized && device && driver != system->driver;
        system->driver = driver;
    }
    return kitCall.Finish(restart ? RestartDeviceOutput(*system) : kResultOK);
}

Result System::getDriver(int* driver) const
{
    KIT_SYSTEM_BEGIN("getDriver");
    if (!driver)
        return kitCall.Finish(kResultInvalidParam);
    *driver = system->driver;
    return kitCall.Finish(kResultOK);
}

// Either output pointer may be null. The defaults of 48000 and stereo are the answer when the
// output is not a device, and fill in for what a device doesn't report.
Result System::getDriverCaps(int driver, int* controlPanelRate, SpeakerMode* controlPanelSpeakerMode) const
{
    KIT_SYSTEM_BEGIN("getDriverCaps", driver);
    int rate = 48000;
    SpeakerMode mode = kSpeakerModeStereo;
    if (SystemEffectiveOutput(*system) == kOutputDevice)
    {
        int deviceRate = 0;
        int channels = 0;
        if (!GetDeviceFacts(*system, driver, &deviceRate, &channels))
            return kitCall.Finish(kResultInvalidParam);
        if (deviceRate > 0)
            rate = deviceRate;
        // Looks the channel count up backwards: 6 gives kSpeakerMode5Point1, while 3, which no
        // mode has, leaves stereo.
        for (int candidate = kSpeakerModeMono; candidate <= kSpeakerMode7Point1; ++candidate)
            if (SpeakerModeChannels(candidate) == channels)
                mode = static_cast<SpeakerMode>(candidate);
    }
    else if (driver != 0)
    {
        return kitCall.Finish(kResultInvalidParam);
    }
    if (controlPanelRate)
        *controlPanelRate = rate;
    if (controlPanelSpeakerMode)
        *controlPanelSpeakerMode = mode;
    return kitCall.Finish(kResultOK);
}

Result System::setSpeakerMode(SpeakerMode mode) const
{
    KIT_SYSTEM_BEGIN("setSpeakerMode", static_cast<int>(mode));
    KIT_SYSTEM_BEFORE_INIT();
    // Tested before the channel count, so this value gets kResultUnsupported and not
    // kResultInvalidParam.
    if (mode == 7)
        return kitCall.Finish(kResultUnsupported);
    if (SpeakerModeChannels(mode) == 0)
        return kitCall.Finish(kResultInvalidParam);
    system->speakerMode = mode;
    return kitCall.Finish(kResultOK);
}

Result System::getSpeakerMode(SpeakerMode* mode) const
{
    KIT_SYSTEM_BEGIN("getSpeakerMode");
    if (!mode)
        return kitCall.Finish(kResultInvalidParam);
    *mode = system->speakerMode;
    return kitCall.Finish(kResultOK);
}

Result System::setDSPBufferSize(unsigned length, int count) const
{
    KIT_SYSTEM_BEGIN("setDSPBufferSize", length, count);
    KIT_SYSTEM_BEFORE_INIT();
    // Both ends of each range are allowed: lengths from 16 to 8192, counts from 1 to 16.
    if (length < 16 || length > 8192 || count < 1 || count > 16)
        return kitCall.Finish(kResultInvalidParam);
    system->dspLength = length;
    system->dspCount = count;
    return kitCall.Finish(kResultOK);
}

Result System::getDSPBufferSize(unsigned* length, int* count) const
{
    KIT_SYSTEM_BEGIN("getDSPBufferSize");
    if (length)
        *length = system->dspLength;
    if (count)
        *count = system->dspCount;
    return kitCall.Finish(kResultOK);
}

// Only float samples and linear resampling are accepted; the parameters are there to be checked
// and are not stored. An outputChannels of 0 means "follow the speaker mode", which init() works
// out.
Result System::setSoftwareFormat(int rate, SoundFormat format, int outputChannels, int maxInputChannels,
                                 ResampleMethod method) const
{
    KIT_SYSTEM_BEGIN("setSoftwareFormat", rate, static_cast<int>(format), outputChannels, maxInputChannels,
                     static_cast<int>(method));
    KIT_SYSTEM_BEFORE_INIT();
    if (rate < 8000 || rate > 192000 || format != kSoundFormatPCMFloat || outputChannels < 0 || outputChannels > 8 ||
        maxInputChannels < 1 || maxInputChannels > 8 || method != kResampleLinear)
        return kitCall.Finish(kResultInvalidParam);
    system->rate = rate;
    system->outputChannelsSetting = outputChannels;
    system->maxInputChannels = maxInputChannels;
    return kitCall.Finish(kResultOK);
}

Result System::getSoftwareFormat(int* rate, SoundFormat* format, int* outputChannels, int* maxInputChannels,
                                 ResampleMethod* method, int* bits) const
{
    KIT_SYSTEM_BEGIN("getSoftwareFormat");
    if (rate)
        *rate = system->rate;
    if (format)
        *format = kSoundFormatPCMFloat;
    // Before init() this gives the count init() would choose: a setting of 0 with
    // kSpeakerMode5Point1 reports 6, a setting of 2 reports 2. Afterwards it is the count in use.
    if (outputChannels)
        *outputChannels = system->initialized
                              ? system->outputChannels
                              : (system->outputChannelsSetting ? system->outputChannelsSetting
                                                               : SpeakerModeChannels(system->speakerMode));
    if (maxInputChannels)
        *maxInputChannels = system->maxInputChannels;
    if (method)
        *method = kResampleLinear;
    if (bits)
        *bits = 32;
    return kitCall.Finish(kResultOK);
}

Result System::setSoftwareChannels(int count) const
{
    KIT_SYSTEM_BEGIN("setSoftwareChannels", count);
    KIT_SYSTEM_BEFORE_INIT();
    if (count < 0 || count > 4095)
        return kitCall.Finish(kResultInvalidParam);
    system->softwareChannels = count;
    return kitCall.Finish(kResultOK);
}

Result System::getSoftwareChannels(int* count) const
{
    KIT_SYSTEM_BEGIN("getSoftwareChannels");
    if (!count)
        return kitCall.Finish(kResultInvalidParam);
    *count = system->softwareChannels;
    return kitCall.Finish(kResultOK);
}

// Unlike the mixer settings, this one may also be changed after init(). The size is taken in raw
// bytes only.
Result System::setStreamBufferSize(unsigned size, TimeUnit unit) const
{
    KIT_SYSTEM_BEGIN("setStreamBufferSize", size, static_cast<unsigned>(unit));
    if (unit != kTimeUnitRawBytes || size < 256)
        return kitCall.Finish(kResultInvalidParam);
    system->streamBufferSize = size;
    return kitCall.Finish(kResultOK);
}

Result System::getStreamBufferSize(unsigned* size, TimeUnit* unit) const
{
    KIT_SYSTEM_BEGIN("getStreamBufferSize");
    if (size)
        *size = system->streamBufferSize;
    if (unit)
        *unit = kTimeUnitRawBytes;
    return kitCall.Finish(kResultOK);
}

Result System::setFileSystem(FileOpenCallback open, FileCloseCallback close, FileReadCallback read,
                             FileSeekCallback seek) const
{
    KIT_SYSTEM_BEGIN("setFileSystem");
    // The four callbacks are taken as a set. All null passes too and clears the earlier ones; a
    // partial set is refused and leaves them as they were.
    const bool all = open && close && read && seek;
    if (!all && (open || close || read || seek))
        return kitCall.Finish(kResultInvalidParam);
    system->files = FileCallbacks{open, close, read, seek};
    return kitCall.Finish(kResultOK);
}

Result System::setCallback(SystemCallback callback) const
{
    KIT_SYSTEM_BEGIN("setCallback");
    system->callback = callback;
    return kitCall.Finish(kResultOK);
}

Result System::set3DRolloffCallback(RolloffCallback callback) const
{
    KIT_SYSTEM_BEGIN("set3DRolloffCallback");
    system->rolloff = callback;
    return kitCall.Finish(kResultOK);
}

Result System::get3DRolloffCallback(RolloffCallback* callback) const
{
    KIT_SYSTEM_BEGIN("get3DRolloffCallback");
    if (!callback)
        return kitCall.Finish(kResultInvalidParam);
    *callback = system->rolloff;
    return kitCall.Finish(kResultOK);
}

// Builds the graph under the lock, then starts the threads and the output without it. Any failure
// goes through SystemShutDown(), which clears initialized, so init() may be tried again.
Result System::init(int maxChannels, unsigned flags, const DriverData* driverData) const
{
    SystemRecord* system = nullptr;
    bool built = false;
    KIT_CALL("System::init", m_Id, maxChannels, flags);
    {
        AutoLock lock(KitLock());
        system = ResolveSystem(m_Id);
        if (!system)
            return kitCall.Finish(kResultInvalidHandle);
        if (system->initialized)
            return kitCall.Finish(kResultAlreadyInitialized);
        if (maxChannels < 1 || maxChannels > 4095 || flags != 0)
            return kitCall.Finish(kResultInvalidParam);
        system->maxChannels = maxChannels;
        system->driverData = driverData ? *driverData : DriverData();
        // Settled once here: later calls report this value and not the setting.
        system->outputChannels = system->outputChannelsSetting ? system->outputChannelsSetting
                                                               : SpeakerModeChannels(system->speakerMode);
        system->clock = 0;
        system->initialized = true; // from here SystemShutDown undoes whatever was made
        // The order matters, and each step runs only if the one before it worked: the system units
        // must exist before the reverb can be linked to the sound card. The master is assigned
        // inside the chain, so SystemShutDown() finds it even when the last link fails.
        built = CreateMixerScratch(*system) && CreateSystemUnits(*system) &&
                (system->master = CreateGroupRecord(*system, "master")) != nullptr &&
                ConnectUnits(system->soundCard, system->reverb) != nullptr;
    }
    Result result = built ? kResultOK : kResultMemory;
    if (result == kResultOK && (!StartLoader(*system) || !StartStreamThread(*system)))
        result = kResultMemory;
    // The output comes last, because its blocks need the graph, the loader and the stream thread
    // in place.
    if (result == kResultOK)
        result = StartOutput(*system);
    if (result != kResultOK)
    {
        SystemShutDown(*system);
        return kitCall.Finish(result);
    }
    return kitCall.Finish(kResultOK);
}

// Returns the copy init() took, or a default DriverData if init() was given null.
Result System::getDriverData(DriverData* driverData) const
{
    KIT_SYSTEM_BEGIN("getDriverData");
    if (!driverData)
        return kitCall.Finish(kResultInvalidParam);
    *driverData = system->driverData;
    return kitCall.Finish(kResultOK);
}

// Closing a system that is not initialised succeeds, so a second close() is harmless. The handle
// and the settings stay, and init() may follow; the caller's own units are freed by release()
// only.
Result System::close() const
{
    SystemRecord* system = nullptr;
    KIT_CALL("System::close", m_Id);
    {
        AutoLock lock(KitLock());
        system = ResolveSystem(m_Id);
        if (!system)
            return kitCall.Finish(kResultInvalidHandle);
        if (!system->initialized)
            return kitCall.Finish(kResultOK);
    }
    SystemShutDown(*system);
    return kitCall.Finish(kResultOK);
}

// Collects the work under the lock and then runs the caller's callbacks without it.
Result System::update() const
{
    // Ids are kept and not pointers, because a callback may release any of these channels before
    // its turn comes.
    KitArray<std::uint64_t> ended;
    SystemCallback callback = nullptr;
    bool devicesChanged = false;
    {
        KIT_SYSTEM_BEGIN("update");
        KIT_SYSTEM_AFTER_INIT();
        // Blocks may be running, so only records whose stamp has been reached are freed.
        FreeRetiredRecords(*system, false);
        const int devices = CountDevices(*system);
        // A negative last count means none has been taken yet, so the first look reports no
        // change. Going from 2 devices to 3 is reported once, since the new count is stored at
        // once.
        devicesChanged = system->lastDeviceCount >= 0 && devices != system->lastDeviceCount;
        system->lastDeviceCount = devices;
        callback = system->callback;
        // Channels whose end is already being delivered are passed over, so that a callback
        // calling update() doesn't deliver it again.
        for (ChannelRecord* channel : system->ended)
            if (!channel->delivering)
                ended.push_back(channel->id);
        // kitCall and the lock end with this block, so the call is finished here and the return at
        // the bottom is a plain one.
        kitCall.Finish(kResultOK);
    }
    // Callbacks run without the lock: they call the kit.
    RunRolloffCallbacks(m_Id);
    if (devicesChanged && callback)
        callback(System(m_Id), kSystemCallbackDeviceListChanged, nullptr, nullptr);
    for (std::uint64_t channelId : ended)
        StopChannelAndDeliver(channelId);
    return kResultOK;
}

// The master exists only between init() and the shutdown, hence the check before it is read.
Result System::getMasterChannelGroup(ChannelGroup* group) const
{
    KIT_SYSTEM_BEGIN("getMasterChannelGroup");
    KIT_SYSTEM_AFTER_INIT();
    if (!group)
        return kitCall.Finish(kResultInvalidParam);
    *group = ChannelGroup(system->master->id);
    return kitCall.Finish(kResultOK);
}

Result System::createChannelGroup(const char* name, ChannelGroup* group) const
{
    KIT_SYSTEM_BEGIN("createChannelGroup");
    KIT_SYSTEM_AFTER_INIT();
    if (!group)
        return kitCall.Finish(kResultInvalidParam);
    // A null name becomes an empty one, so CreateGroupRecord() always gets a string.
    GroupRecord* made = CreateGroupRecord(*system, name ? name : "");
    if (!made)
        return kitCall.Finish(kResultMemory);
    *group = ChannelGroup(made->id);
    return kitCall.Finish(kResultOK);
}

// The only channelIndex accepted is -1. Once the arguments pass that check the caller's handle is
// emptied, so a bad sound or a failed start leaves no old channel in it.
Result System::playSound(int channelIndex, Sound sound, bool paused, Channel* channel) const
{
    KIT_SYSTEM_BEGIN("playSound", channelIndex, static_cast<double>(sound.GetId()), paused);
    KIT_SYSTEM_AFTER_INIT();
    if (!channel || channelIndex != -1)
        return kitCall.Finish(kResultInvalidParam);
    *channel = Channel();
    SoundRecord* record = ResolveSound(sound.GetId());
    if (!record)
        return kitCall.Finish(kResultInvalidHandle);
    // A sound can be played only on the system that made it, whose shutdown releases it along with
    // its channels.
    if (record->system != system)
        return kitCall.Finish(kResultInvalidParam);
    ChannelRecord* created = nullptr;
    const Result result = CreateChannelLocked(*system, *record, paused, &created);
    if (result == kResultOK)
        *channel = Channel(created->id);
    return kitCall.Finish(result);
}

// Splits the 64-bit clock into two halves read under one lock, and so needs both pointers. A clock
// of 4294967301 gives high 1 and low 5.
Result System::getDSPClock(unsigned* clockHigh, unsigned* clockLow) const
{
    KIT_SYSTEM_BEGIN("getDSPClock");
    if (!clockHigh || !clockLow)
        return kitCall.Finish(kResultInvalidParam);
    *clockHigh = static_cast<unsigned>(system->clock >> 32);
    *clockLow = static_cast<unsigned>(system->clock);
    return kitCall.Finish(kResultOK);
}
} // namespace AudioKit
