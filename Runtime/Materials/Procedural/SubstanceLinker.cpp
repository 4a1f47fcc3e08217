/*
 * Links the packages of queued material snapshots into one block of engine data and attaches it to
 * each snapshot whose inputs are found in it. PackSubstances pushes assemblies and sets output
 * formats snapshot by snapshot, while OnLinkerUIDCollision writes renamed UIDs back through a
 * file-level pointer to the snapshot in work. It then selects the batch's outputs, links them or
 * reuses stored bytes, opens an engine handle and looks up input indices. In an output's 64-bit
 * UIDs the high half keeps the package's UID and the low half holds the one in use in the linker.
 */
#include "Runtime/Materials/Procedural/SubstanceLinker.h"

#include "Platform/ProceduralEngine/ProceduralEngine.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Materials/Procedural/SubstanceArchive.h"
#include "Runtime/Textures/Procedural/SubstanceSystem.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The snapshot OnLinkerUIDCollision works on; the worker links one batch at
// a time.
ProceduralMaterialData* s_CollisionSnapshot = nullptr;

constexpr std::uint32_t kLinkerValue = 27;
constexpr std::uint32_t kOutputFormatValue = 2;

void ReportLinkError(const char* message, InstanceID material)
{
    // The file and line logged are this helper's own, so the message text has to name the step
    // that failed. Callers pass material 0 when the failure belongs to no single material.
    ReportLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, material);
}

bool IsSizeOrSeed(const std::string& name)
{
    // Used both to choose the inputs to fix and to excuse them when they are absent after linking;
    // the two places must agree on the names.
    return name == "$outputsize" || name == "$randomseed";
}

// Owns a linker context and handle for one scope.
class ScopedLinker
{
public:
    // Call once per object, since a second call would overwrite the pointers the destructor
    // releases. The collision callback is set before the handle exists, so it is in place for the
    // first push. After a failure the destructor still releases whatever was made.
    bool Init()
    {
        if (substanceLinkerContextInit(&m_Context, kProceduralLinkerVersion, kLinkerValue) != 0)
            return false;
        if (substanceLinkerContextSetCallback(m_Context, kProceduralLinkerCallbackUIDCollision,
                                              &OnLinkerUIDCollision) != 0)
            return false;
        return substanceLinkerHandleInit(&m_Handle, m_Context) == 0;
    }
    ~ScopedLinker()
    {
        // The handle was made from the context, so it goes first. Either may be null after a
        // failed or skipped Init.
        if (m_Handle != nullptr)
            substanceLinkerHandleRelease(m_Handle);
        if (m_Context != nullptr)
            substanceLinkerContextRelease(m_Context);
    }
    SubstanceLinkerHandle* Handle() const { return m_Handle; }

private:
    SubstanceLinkerContext* m_Context = nullptr;
    SubstanceLinkerHandle* m_Handle = nullptr;
};

void MarkBroken(ProceduralMaterialData& snapshot)
{
    // The other flags are kept. PackSubstances passes over a snapshot with this mark, so the
    // failed link is not tried again while the mark stays.
    snapshot.m_Flags |= kSubstanceBroken;
}

// The inputs' UIDs in their package, from the package linked alone.
bool ComputeInputUIDs(ProceduralMaterialData& snapshot, const SubstancePackageData& package)
{
    // A separate linker keeps this trial link out of the batch being built. The linked bytes are
    // used where they lie, without a copy, so the engine handle must be released before this
    // object goes out of scope.
    ScopedLinker linker;
    const void* data = nullptr;
    std::size_t size = 0;
    if (!linker.Init() ||
        substanceLinkerHandlePushAssemblyMemory(linker.Handle(), package.assembly.data(), package.assembly.size()) !=
            0 ||
        substanceLinkerHandleLink(linker.Handle(), &data, &size) != 0)
        return false;
    SubstanceSystem* system = GetSubstanceSystem();
    SubstanceHandle* handle = nullptr;
    if (system == nullptr || substanceHandleInit(&handle, system->GetEngineContext(), data, size, nullptr) != 0)
        return false;
    for (SubstanceInput& input : snapshot.m_Inputs)
    {
        // Here internalIndex must still be the input's place in the package linked alone;
        // PackSubstances later overwrites it with the place in the batch. An input without a
        // description keeps its identifier.
        SubstanceInputDesc desc{};
        if (substanceHandleGetInputDesc(handle, input.internalIndex, &desc) == 0)
            input.internalIdentifier = desc.uid;
    }
    substanceHandleRelease(handle);
    return true;
}

bool CopyLinkedData(SubstanceLinkedData& linked, const void* source, std::size_t size,
                    SubstanceVector<ProceduralMaterialData*>& batch)
{
    void* copy = MemoryAllocateWithOptions(size, 32, kMemSubstance, kAllocateOptionReturnNullIfOutOfMemory,
                                           __FILE__, __LINE__);
    if (copy == nullptr)
    {
        // One buffer serves the whole batch, so without it no member can be generated and each one
        // is marked.
        ReportLinkError("Could not allocate memory for Substance linked data", 0);
        for (ProceduralMaterialData* member : batch)
            MarkBroken(*member);
        return false;
    }
    std::memcpy(copy, source, size);
    linked.data = copy;
    return true;
}

void WriteChannel(std::uint8_t* entry, std::uint32_t uid, std::int32_t channel, float first, float second)
{
    // The entry is a plain byte buffer, so the fields are copied in with memcpy, which needs no
    // alignment. One entry takes 16 bytes: UID, channel, then the two floats.
    std::memcpy(entry, &uid, 4);
    std::memcpy(entry + 4, &channel, 4);
    std::memcpy(entry + 8, &first, 4);
    std::memcpy(entry + 12, &second, 4);
}
} // namespace

void OnLinkerUIDCollision(std::uint32_t kind, std::uint32_t oldUID, std::uint32_t newUID)
{
    // Null outside the snapshot loop of PackSubstances; a collision reported then has no snapshot
    // to update and is ignored.
    ProceduralMaterialData* snapshot = s_CollisionSnapshot;
    if (snapshot == nullptr)
        return;
    if (kind == 0)
    {
        for (SubstanceOutputInfo& info : snapshot->m_OutputInfos)
        {
            // The match is on the package UID in the high half, which stays fixed, and only the
            // low half is replaced. With old UID 5 and new UID 8, 0x0000000500000005 becomes
            // 0x0000000500000008. There is no early exit, because several outputs can take their
            // alpha from the same source.
            if (info.GetPackageUID() == oldUID)
                info.substanceTextureUID = (info.substanceTextureUID & ~0xFFFFFFFFull) | newUID;
            if (std::uint32_t(info.alphaSourceUID >> 32) == oldUID)
                info.alphaSourceUID = (info.alphaSourceUID & ~0xFFFFFFFFull) | newUID;
        }
    }
    else if (kind == 1)
    {
        for (SubstanceInput& input : snapshot->m_Inputs)
        {
            // Compared with the identifier from the package, not with currentUID, so an input that
            // was renamed before can still be found.
            if (input.internalIdentifier == oldUID)
            {
                input.currentUID = newUID;
                break;
            }
        }
    }
}

std::uint32_t GetEngineFormatOfTextureFormat(int textureFormat)
{
    // Formats 32 and 33 share one engine format, so the linker is not told which of them the
    // texture uses. Formats not listed give 0.
    switch (textureFormat)
    {
    case 10: return 1;
    case 12: return 17;
    case 32:
    case 33: return 7;
    case 34: return 11;
    default: return 0;
    }
}

void BuildOutputChannelRecord(const SubstanceOutputInfo& output, std::uint8_t record[68])
{
    // The record is four 16-byte channel entries followed by the levels word at byte 64, 68 bytes
    // in all. The array size in the parameter is not enforced by the language, so the caller must
    // supply that much room.
    std::memset(record, 0, 68);
    const std::uint32_t uid = output.GetCurrentUID();
    struct Channel
    {
        std::uint32_t uid;
        std::int32_t channel;
        float first, second;
    } r{uid, 0, 0.0f, 0.0f}, g{uid, 1, 0.0f, 0.0f}, b{uid, 2, 0.0f, 0.0f}, a{uid, 3, 0.0f, 0.0f};
    std::uint32_t levels = 0;
    if (output.usageMode == 3)
    {
        // Red, green and blue all read source channel 1, and alpha reads channel 0. For UID 7 the
        // first three entries are {7, 1, 1, 0} and the alpha entry is {7, 0, 0, 1}.
        r = g = b = Channel{uid, 1, 1.0f, 0.0f};
        a = Channel{uid, 0, 0.0f, 1.0f};
        levels = 1;
    }
    else if (output.usageMode == 4)
    {
        r = Channel{uid, 0, 0.0f, 1.0f};
        g = Channel{uid, 1, 1.0f, 0.0f};
        b = Channel{uid, 2, 0.0f, 1.0f};
        a = Channel{uid, 3, 0.0f, 1.0f};
        levels = 1;
    }
    else
    {
        const std::uint32_t alphaUID = static_cast<std::uint32_t>(output.alphaSourceUID);
        // Alpha comes from another output only when a source is set and its low half is not 0;
        // otherwise the output's own UID is used. A grayscale source with UID 9 gives UID 9,
        // channel 0; any other source is read from channel 3.
        a.uid = output.alphaSource != 0 && alphaUID != 0 ? alphaUID : uid;
        a.channel = output.alphaSourceIsGrayscale ? 0 : 3;
        if (output.alphaSourceIsInverted)
        {
            // The levels word covers all four entries, so once alpha needs the reversed pair 1, 0
            // the colour channels must be given the plain pair 0, 1. Left at 0, 0 they would lose
            // their range.
            levels = 1;
            r.first = g.first = b.first = 0.0f;
            r.second = g.second = b.second = 1.0f;
            a.first = 1.0f;
            a.second = 0.0f;
        }
    }
    // Destination order R, G, B, A; ARGB32 textures take alpha first.
    const Channel order[4] = {r, g, b, a};
    const Channel argb[4] = {a, r, g, b};
    const Channel* entries = output.textureFormat == 5 ? argb : order;
    for (int i = 0; i < 4; ++i)
        WriteChannel(record + 16 * i, entries[i].uid, entries[i].channel, entries[i].first, entries[i].second);
    std::memcpy(record + 64, &levels, 4);
}

std::uint32_t ShuffleOutputs(SubstanceLinkerHandle* linker, SubstanceVector<SubstanceOutputInfo>& outputs,
                             SubstanceVector<SubstanceInput>& inputs)
{
    for (SubstanceOutputInfo& output : outputs)
    {
        // Kept before the linker hands out a new UID, because PackSubstances later selects outputs
        // by this earlier one.
        output.previousUID = output.GetCurrentUID();
        std::uint8_t record[68];
        BuildOutputChannelRecord(output, record);
        std::uint32_t newUID = 0;
        const std::uint32_t code =
            substanceLinkerHandleSetOutputFormat(linker, &newUID, GetEngineFormatOfTextureFormat(output.textureFormat),
                                                 std::uint32_t(output.mipmaps), kOutputFormatValue, record);
        // Stops at the first failure with the linker's code; outputs handled before it keep their
        // new UIDs, and the caller marks the snapshot broken.
        if (code != 0)
            return code;
        output.substanceTextureUID = (output.substanceTextureUID & ~0xFFFFFFFFull) | newUID;
        if (output.alphaSource != 0)
        {
            // An input that alters the alpha source alters this output too. If output 5 takes its
            // alpha from 9, each input whose set holds 9 also gets 5. Package UIDs are used
            // because renaming leaves them alone.
            const std::uint32_t alphaPackageUID = std::uint32_t(output.alphaSourceUID >> 32);
            for (SubstanceInput& input : inputs)
            {
                if (input.alteredTexturesUID.count(alphaPackageUID) != 0)
                    input.alteredTexturesUID.insert(output.GetPackageUID());
            }
        }
    }
    return 0;
}

void PackSubstances(SubstanceVector<ProceduralMaterialData*>& queue)
{
    if (queue.empty())
        return;
    SubstanceSystem* system = GetSubstanceSystem();
    ScopedLinker linker;
    if (system == nullptr || !linker.Init())
    {
        ReportLinkError("Failed to initialize substance linker", 0);
        for (ProceduralMaterialData* snapshot : queue)
            MarkBroken(*snapshot);
        return;
    }

    SubstanceVector<ProceduralMaterialData*> batch;
    for (ProceduralMaterialData* snapshot : queue)
    {
        SubstancePackageData* package = snapshot->GetPackageData();
        if (snapshot->IsBroken() || snapshot->m_LoadingBehavior == 3)
            continue;
        const InstanceID material = snapshot->m_MaterialInstanceID;
        if (package == nullptr)
        {
            ReportLinkError("Failed to initialize substance linker", material);
            MarkBroken(*snapshot);
            continue;
        }
        // Set before the UIDs are reset and the assembly is pushed, since the push can report
        // collisions for this snapshot. Resetting after the push would wipe out the renamed UIDs.
        s_CollisionSnapshot = snapshot;
        for (SubstanceOutputInfo& info : snapshot->m_OutputInfos)
            info.substanceTextureUID = (info.substanceTextureUID & ~0xFFFFFFFFull) | info.GetPackageUID();
        // A zero identifier on the first input stands for the whole list not being computed yet.
        // Later packs skip the extra link and reuse the identifiers.
        if (!snapshot->m_Inputs.empty() && snapshot->m_Inputs.front().internalIdentifier == 0 &&
            !ComputeInputUIDs(*snapshot, *package))
        {
            ReportLinkError("Failed to initialize substance linker", material);
            MarkBroken(*snapshot);
            continue;
        }
        for (SubstanceInput& input : snapshot->m_Inputs)
            input.currentUID = input.internalIdentifier;
        for (SubstanceOutputInfo& info : snapshot->m_OutputInfos)
            info.alphaSourceUID = (info.alphaSourceUID & ~0xFFFFFFFFull) | (info.alphaSourceUID >> 32);

        // One push serves different prototypes of a package, but a prototype that comes up again
        // needs its own copy. For snapshots A, B, A of one package, the first A pushes, B does
        // not, and the second A pushes again.
        if (!package->pushedToLinker || package->pushedPrototypes.count(snapshot->m_PrototypeName) != 0)
        {
            if (substanceLinkerHandlePushAssemblyMemory(linker.Handle(), package->assembly.data(),
                                                        package->assembly.size()) != 0)
            {
                ReportLinkError("Failed to pack substance (substanceLinkerHandlePushAssemblyMemory)", material);
                MarkBroken(*snapshot);
                continue;
            }
        }
        package->pushedToLinker = true;
        package->pushedPrototypes.insert(snapshot->m_PrototypeName);

        if (const std::uint32_t code = ShuffleOutputs(linker.Handle(), snapshot->m_OutputInfos, snapshot->m_Inputs))
        {
            char message[96];
            std::snprintf(message, sizeof(message), "Failed to pack substance (ShuffleOutputs, %d)", int(code));
            ReportLinkError(message, material);
            MarkBroken(*snapshot);
            continue;
        }
        // This has to follow the push, as currentUID may have been renamed by it. The float values
        // are cut to whole numbers, so 9.0 is passed as 9.
        if ((snapshot->m_Flags & kSubstanceFixedSizeAndSeed) != 0)
        {
            for (const SubstanceInput& input : snapshot->m_Inputs)
            {
                if (!IsSizeOrSeed(input.name))
                    continue;
                const std::int32_t values[4] = {std::int32_t(input.value.scalar[0]), std::int32_t(input.value.scalar[1]),
                                                std::int32_t(input.value.scalar[2]),
                                                std::int32_t(input.value.scalar[3])};
                if (substanceLinkerHandleFixInputValue(linker.Handle(), input.currentUID, values) != 0)
                    break;
            }
        }
        batch.push_back(snapshot);
    }
    s_CollisionSnapshot = nullptr;

    // Everything is unselected first so that the link contains only the outputs of the snapshots
    // still in the batch.
    if (!batch.empty() && substanceLinkerHandleSelectOutputs(linker.Handle(), kProceduralLinkerSelectUnselectAll, 0) != 0)
    {
        ReportLinkError("Failed to pack substances (substanceLinkerHandleSelectOutputs)", 0);
        batch.clear();
    }
    // Walks from the back so that erasing a failed snapshot does not move those still to be
    // visited.
    for (std::size_t i = batch.size(); i-- > 0;)
    {
        for (const SubstanceOutputInfo& info : batch[i]->m_OutputInfos)
        {
            const std::uint32_t code =
                substanceLinkerHandleSelectOutputs(linker.Handle(), kProceduralLinkerSelectSelect, info.previousUID);
            if (code != 0)
            {
                char message[96];
                std::snprintf(message, sizeof(message), "Failed to pack substance (Substance_Linker_Select_Select, %d)",
                              int(code));
                ReportLinkError(message, batch[i]->m_MaterialInstanceID);
                MarkBroken(*batch[i]);
                batch.erase(batch.begin() + std::ptrdiff_t(i));
                break;
            }
        }
    }

    // The push marks describe this call's linker only. Left set, they would make the next call
    // skip a push its new linker needs. The whole queue is covered, because snapshots dropped from
    // the batch may have set marks too.
    auto resetPackages = [&] {
        for (ProceduralMaterialData* snapshot : queue)
        {
            if (SubstancePackageData* package = snapshot->GetPackageData())
            {
                package->pushedToLinker = false;
                package->pushedPrototypes.clear();
            }
        }
    };
    if (batch.empty())
    {
        resetPackages();
        return;
    }
    SubstanceLinkedData* linked = SubstanceLinkedData::Create();
    if (linked == nullptr)
    {
        ReportLinkError("Could not allocate memory for Substance data (PackSubstances)", 0);
        resetPackages();
        return;
    }
    // This function's own reference; each exit below gives it back.
    linked->Retain();

    ProceduralMaterialData& first = *batch.front();
    SubstancePackageData* firstPackage = first.GetPackageData();
    // Stored data is filed under one prototype name, so it may be kept only when the batch holds a
    // single snapshot; a larger batch mixes several materials in one block.
    const bool keep = batch.size() == 1 && (first.m_Flags & kSubstanceKeepLinkedData) != 0;
    std::size_t linkedSize = 0;
    bool packageOwnsData = false;
    if (keep && SubstanceArchive::HasLinkedData(*firstPackage, first.m_PrototypeName))
    {
        // Only the link itself is saved here. The steps above still had to run, because they
        // produce the UIDs that are looked up below. The record borrows the package's bytes, so
        // the stored entry must outlive it.
        const SubstanceVector<std::uint8_t>* stored = SubstanceArchive::GetLinkedData(*firstPackage, first.m_PrototypeName);
        linked->data = const_cast<std::uint8_t*>(stored->data());
        linkedSize = stored->size();
        packageOwnsData = true;
    }
    else
    {
        const void* data = nullptr;
        if (substanceLinkerHandleLink(linker.Handle(), &data, &linkedSize) != 0)
        {
            ReportLinkError("Failed to pack substances (substanceLinkerHandleLink)", 0);
            resetPackages();
            linked->Release();
            return;
        }
        bool copied = false;
        if (keep)
        {
            if (SubstanceArchive::SaveLinkedData(*firstPackage, first.m_PrototypeName, data, linkedSize))
            {
                // Points at the package's copy, not at the linker's own result, which must not be
                // relied on once the linker is released at the end of this function. If saving
                // fails, the record gets a private copy below.
                linked->data =
                    const_cast<std::uint8_t*>(SubstanceArchive::GetLinkedData(*firstPackage, first.m_PrototypeName)->data());
                packageOwnsData = true;
                copied = true;
            }
            else
            {
                const std::string message = "Failed to save SBSBIN data for material " + first.m_PrototypeName;
                ReportLogMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeWarning, first.m_MaterialInstanceID);
            }
        }
        if (!copied && !CopyLinkedData(*linked, data, linkedSize, batch))
        {
            resetPackages();
            linked->Release();
            return;
        }
    }
    // The package's data must not be freed with the record, whatever happens.
    linked->notOwned = packageOwnsData;
    resetPackages();

    if (substanceHandleInit(&linked->engineHandle, system->GetEngineContext(), linked->data, linkedSize, nullptr) != 0)
    {
        ReportLinkError("Failed to pack substances (substanceHandleInit)", 0);
        linked->engineHandle = nullptr;
        linked->Release();
        return;
    }

    for (ProceduralMaterialData* member : batch)
    {
        bool missing = false;
        for (SubstanceInput& input : member->m_Inputs)
        {
            // Indices count through the whole linked block, so they are searched by UID. If the
            // engine lists UIDs 3 and 7, an input with UID 7 gets index 1. The search ends when
            // the engine has no description for an index, and 0xFFFFFFFF then remains as not
            // found.
            input.internalIndex = 0xFFFFFFFFu;
            SubstanceInputDesc desc{};
            for (std::uint32_t index = 0; substanceHandleGetInputDesc(linked->engineHandle, index, &desc) == 0; ++index)
            {
                if (desc.uid == input.currentUID)
                {
                    input.internalIndex = index;
                    break;
                }
            }
            // A size or seed input given a fixed value may be gone from the linked data. It keeps
            // index 0xFFFFFFFF, which must not be used as a real index.
            const bool excused = (member->m_Flags & kSubstanceFixedSizeAndSeed) != 0 && IsSizeOrSeed(input.name);
            if (input.internalIndex == 0xFFFFFFFFu && !excused)
                missing = true;
        }
        if (missing)
        {
            ReportLinkError("Failed to pack substances (SubstanceInputDesc)", member->m_MaterialInstanceID);
            MarkBroken(*member);
            continue;
        }
        // One count for each member that takes the record; members with a missing input were
        // skipped above and are not counted.
        linked->firstGenerationCount.fetch_add(1);
        member->m_Flags |= kSubstanceFreshLinkedData;
        member->SetLinkedData(linked);
    }
    linked->Release();
}
