// The computation of one snapshot on the worker side: cached outputs first,
// then the changed inputs as values (pass 0) and as hints (pass 1), the
// requested outputs pushed, and the engine started on this thread. Engine
// errors travel to the main thread as messages; they never stop the pass.
#include "Runtime/Materials/Procedural/ProceduralMaterial.h"

#include "Platform/ProceduralEngine/ProceduralEngine.h"
#include "Runtime/Materials/Procedural/SubstanceOutputCache.h"

#include <vector>

namespace
{
using UIDSet = SubstanceSet<std::uint32_t>;

// Decides whether a snapshot's textures can come from the cache and, if not, drives the engine
// through two rounds of setting inputs and pushing outputs. The rounds share a set of requested
// package UIDs and a changed flag: inputs add the outputs they alter, and PushOutputsToEngine
// narrows these to outputs that have a texture and were not cached. The input flags link the
// rounds, as the first reads them and the second clears them, so their order is fixed. The engine
// starts when something changed or the material is readable.
bool IsFixedSizeOrSeed(const ProceduralMaterialData& snapshot, const SubstanceInput& input)
{
    return (snapshot.m_Flags & kSubstanceFixedSizeAndSeed) != 0 &&
           (input.name == "$outputsize" || input.name == "$randomseed");
}

void PostComputationError(SubstanceSystem& system, const char* message, const ProceduralMaterialData& snapshot,
                          std::uint32_t code)
{
    system.PostEngineError(message, snapshot.m_MaterialInstanceID, code);
}

void ApplyInputsToEngine(SubstanceSystem& system, ProceduralMaterialData& snapshot, int pass, UIDSet& requested,
                         bool& changed)
{
    SubstanceHandle* handle = snapshot.GetEngineHandle();
    // Counts image inputs only, because m_ImageInputs has no entries for other types. For inputs
    // float, image, float, image the two images use entries 0 and 1.
    std::size_t imageIndex = 0;
    for (SubstanceInput& input : snapshot.m_Inputs)
    {
        // Skipped in both passes, and before any flag is cleared, so a change flagged on such an
        // input stays flagged.
        if (IsFixedSizeOrSeed(snapshot, input))
            continue;
        const bool isImage = input.internalType == kProceduralInputImage;
        const std::size_t image = imageIndex;
        if (isImage)
            ++imageIndex;
        if (pass == 1)
        {
            if ((input.flags & (kSubstanceInputChangedValue | kSubstanceInputHintAlways)) != 0)
            {
                // The never-hint flag suppresses the engine call alone; the input still counts as
                // changed and its flag is still cleared.
                if ((input.flags & kSubstanceInputNeverHint) == 0)
                {
                    if (const std::uint32_t code = substanceHandleSetInput(handle, kProceduralSetInputHint,
                                                                           input.internalIndex,
                                                                           std::uint32_t(input.internalType),
                                                                           nullptr, nullptr))
                        PostComputationError(system, "Failed to apply substance input as hint", snapshot, code);
                }
                changed = true;
                // Cleared in pass 1 and not in pass 0, because both passes test this flag.
                input.flags &= ~std::uint32_t(kSubstanceInputChangedValue);
            }
            // An input that must be applied but has not changed gets no hint here, yet it still
            // marks the run as changed.
            if ((input.flags & kSubstanceInputMustApply) != 0)
            {
                changed = true;
                input.flags &= ~std::uint32_t(kSubstanceInputMustApply);
            }
            continue;
        }

        // Image inputs ignore the flags and are sent on every run; other inputs go only when
        // changed or forced.
        if (!isImage && (input.flags & (kSubstanceInputChangedValue | kSubstanceInputMustApply)) == 0)
            continue;
        std::uint32_t code = 0;
        const int type = input.internalType;
        if ((type >= 0 && type <= 3))
        {
            code = substanceHandleSetInput(handle, kProceduralSetInputValue, input.internalIndex, std::uint32_t(type),
                                           input.value.scalar, nullptr);
        }
        else if (type == 4 || (type >= 8 && type <= 10))
        {
            // The cast drops any fraction, so a stored 2.9 would be sent as 2.
            const std::int32_t values[4] = {std::int32_t(input.value.scalar[0]), std::int32_t(input.value.scalar[1]),
                                            std::int32_t(input.value.scalar[2]), std::int32_t(input.value.scalar[3])};
            code = substanceHandleSetInput(handle, kProceduralSetInputValue, input.internalIndex, std::uint32_t(type),
                                           values, nullptr);
        }
        else if (isImage)
        {
            if (image < snapshot.m_ImageInputs.size())
            {
                SubstanceImageInput& entry = snapshot.m_ImageInputs[image];
                const SubstanceTextureInputDesc desc{entry.width, entry.height, &entry};
                code = substanceHandleSetInput(handle, kProceduralSetInputValue, input.internalIndex,
                                               kProceduralInputImage, &desc, nullptr);
            }
            else
            {
                PostComputationError(system, "Failed to apply substance input image", snapshot, 0);
            }
        }
        else
        {
            PostComputationError(system, "Unsupported substance input type", snapshot, 0);
        }
        if (code != 0)
            PostComputationError(system, "Failed to apply substance input", snapshot, 0);
        // Reached after a failed or unsupported input too: the error is posted and the outputs it
        // alters are still requested.
        requested.insert(input.alteredTexturesUID.begin(), input.alteredTexturesUID.end());
    }
}

void PushOutputsToEngine(SubstanceSystem& system, ProceduralMaterialData& snapshot, int pass, UIDSet& requested,
                         const UIDSet& cached, bool& changed)
{
    if (pass == 0)
    {
        for (const SubstanceOutputInfo& info : snapshot.m_OutputInfos)
        {
            // A texture without data yet is requested even if no input changed, which is how a
            // first generation gets started.
            if (info.textureInstanceID != kInstanceIDNone && !info.hasData)
            {
                requested.insert(info.GetPackageUID());
                changed = true;
            }
        }
    }
    SubstanceMap<std::uint32_t, SubstanceOutputInfo>& table = system.GetOutputTable();
    // The table belongs to the system and is rebuilt by each push, so it describes the latest push
    // only. It is keyed by current UID, while requested and cached hold package UIDs; do not mix
    // the two.
    table.clear();
    std::vector<std::uint32_t> uids;
    for (const SubstanceOutputInfo& info : snapshot.m_OutputInfos)
    {
        if (info.textureInstanceID == kInstanceIDNone || requested.count(info.GetPackageUID()) == 0 ||
            cached.count(info.GetPackageUID()) != 0)
            continue;
        table[info.GetCurrentUID()] = info;
        uids.push_back(info.GetCurrentUID());
    }
    if (uids.empty())
    {
        // Emptying the set in pass 0 makes pass 1 find nothing either, so changed ends as false
        // even if pass 1's inputs set it in between. An input that alters only cached or
        // textureless outputs therefore does not start the engine.
        requested.clear();
        changed = false;
        return;
    }
    const std::uint32_t flags = pass == 0 ? kProceduralPushOutputs : kProceduralPushOutputsHint;
    if (const std::uint32_t code = substanceHandlePushOutputs(snapshot.GetEngineHandle(), flags, uids.data(),
                                                              std::uint32_t(uids.size()), 0))
        PostComputationError(system, "Failed to apply substance texture outputs", snapshot, code);
}
} // namespace

// Returns true for a broken material, a full cache answer or an engine run, even one whose start
// reported an error. Returns false when there is no system or handle, or nothing to compute.
bool RunEngineComputation(ProceduralMaterialData& snapshot, GeneratedTextureMap& results)
{
    if (snapshot.IsBroken())
        return true;
    SubstanceSystem* system = GetSubstanceSystem();
    if (system == nullptr)
        return false;
    UIDSet cached;
    // When this returns false, cached may still name some outputs; PushOutputsToEngine leaves
    // those out.
    if (ReadOutputsFromCache(snapshot, cached))
    {
        // The engine has not received these values, so the changed-value flag is kept and only the
        // must-apply flag is cleared.
        for (SubstanceInput& input : snapshot.m_Inputs)
            input.flags &= ~std::uint32_t(kSubstanceInputMustApply);
        return true;
    }
    SubstanceHandle* handle = snapshot.GetEngineHandle();
    if (handle == nullptr)
        return false;
    system->ActivateLinkedData(snapshot.GetLinkedData());

    bool changed = false;
    UIDSet requested;
    ApplyInputsToEngine(*system, snapshot, 0, requested, changed);
    if ((snapshot.m_Flags & kSubstanceReadable) != 0)
    {
        // Requests every output of a readable material, though the push still drops those without
        // a texture or already cached.
        for (const SubstanceOutputInfo& info : snapshot.m_OutputInfos)
            requested.insert(info.GetPackageUID());
    }
    // Take a changed float that alters output 7, which has a texture and is not cached. Pass 0
    // sends the value and pushes 7; pass 1 sends the hint, clears the flag, sets changed and
    // pushes 7 as a hint; then the engine starts.
    PushOutputsToEngine(*system, snapshot, 0, requested, cached, changed);
    ApplyInputsToEngine(*system, snapshot, 1, requested, changed);
    PushOutputsToEngine(*system, snapshot, 1, requested, cached, changed);

    if ((snapshot.m_Flags & kSubstanceReadable) != 0 || changed)
    {
        if (const std::uint32_t code = substanceHandleStart(handle, 0))
            PostComputationError(*system, "Failed to start substance computation", snapshot, code);
        // Comes before WriteOutputsToCache, which stores the results of this run.
        substanceHandleFlush(handle);
        WriteOutputsToCache(snapshot, results, cached);
        return true;
    }
    // Flushed without a start as well, since pass 0 may have set image inputs on the handle.
    substanceHandleFlush(handle);
    return false;
}
