// ProceduralMaterial's life on the main thread: load and reference
// resolution, input setting, regeneration requests, renderer clones,
// animation, adopting finished snapshots, device reloads.
#include "Runtime/Materials/Procedural/ProceduralMaterial.h"

#include "Runtime/Base/Sync/Mutex.h"
#include "Runtime/Materials/Procedural/ProceduralTexture.h"
#include "Runtime/Materials/Procedural/SubstanceArchive.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstring>
#include <string>

namespace
{
// Materials may be made on a loading thread, so the list is locked.
Mutex& LiveMaterialsMutex()
{
    // A static inside a function is built on first use, so a material constructed very early still
    // finds a working lock, and two threads making the first call cannot build it twice.
    static Mutex s_Mutex;
    return s_Mutex;
}

// The pointers do not own the materials: the constructor adds an entry and the destructor removes
// it. Hold LiveMaterialsMutex for as long as the returned reference is used.
std::vector<ProceduralMaterial*>& LiveMaterials()
{
    static std::vector<ProceduralMaterial*> s_Materials;
    return s_Materials;
}

// Components of a value by internal type 0..10; -1: none.
int ComponentCountOfInternalType(int internalType)
{
    // Types 0 to 3 hold one to four floats, 4 holds one integer, and 8 to 10 hold two to four
    // integers. The image type, 5, has no components, so SetInputValue leaves its scalars alone.
    static const int kComponents[11] = {1, 2, 3, 4, 1, -1, -1, -1, 2, 3, 4};
    return internalType >= 0 && internalType <= 10 ? kComponents[internalType] : -1;
}

bool IsIntegerInternalType(int internalType)
{
    return internalType == 4 || (internalType >= 8 && internalType <= 10);
}

// float to int32 without overflow: stored limits default to the largest floats.
std::int32_t SaturateToInt(float value)
{
    // The negated test also catches NaN, which fails every comparison and becomes 0. The lowest
    // float becomes INT32_MIN.
    if (!(value > -2147483648.0f))
        return value != value ? 0 : INT32_MIN;
    // The constant is 2 to the power 31, which a float holds exactly. The next float below it is
    // 2147483520, so whatever reaches the cast fits in an int32.
    if (value >= 2147483648.0f)
        return INT32_MAX;
    return static_cast<std::int32_t>(value);
}

bool IsSizeOrSeedInput(const std::string& name)
{
    return name == "$outputsize" || name == "$randomseed";
}

// Two numberings are in play: 7 and 8 are compared with an input's type, 5 with its internalType.
// They must not be mixed.
constexpr std::int32_t kEnumerationInputType = 7;
constexpr std::int32_t kTextureInputType = 8;
constexpr std::int32_t kImageInternalType = 5;
} // namespace

ProceduralMaterial::ProceduralMaterial(MemoryLabel label, ObjectCreationMode mode) : Orvix::Material(label, mode)
{
    AutoLock lock(LiveMaterialsMutex());
    LiveMaterials().push_back(this);
}

ProceduralMaterial::~ProceduralMaterial()
{
    AutoLock lock(LiveMaterialsMutex());
    std::vector<ProceduralMaterial*>& live = LiveMaterials();
    // Erasing this way keeps the remaining entries in creation order, which ListLiveMaterials
    // promises.
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

void ProceduralMaterial::ListLiveMaterials(std::vector<ProceduralMaterial*>& out)
{
    AutoLock lock(LiveMaterialsMutex());
    // The list is copied so that callers can walk it without holding the lock. The copy does not
    // keep the materials alive.
    out = LiveMaterials();
}

ProceduralMaterial* ProceduralMaterial::Create(int, MemoryLabel label)
{
    ProceduralMaterial* material = NewObjectOfClass<ProceduralMaterial>(label, kCreateObjectDefault);
    if (material == nullptr)
        return nullptr;
    // The ID has to be allocated before it is copied into m_Data, where snapshots carry it.
    // OnAfterLoad is not called here, so CloneForInstance resolves the references itself.
    material->AllocateInstanceID();
    material->Reset();
    material->m_Data.m_MaterialInstanceID = material->GetInstanceID();
    return material;
}

void ProceduralMaterial::PrepareForDelete()
{
    Orvix::Material::PrepareForDelete();
    ReleaseLinkedData();
}

void ProceduralMaterial::OnAfterLoad(int mode)
{
    Orvix::Material::OnAfterLoad(mode);
    m_Data.m_MaterialInstanceID = GetInstanceID();
    // This must come before FixAlphaSourceUIDs, which works on the output infos filled in here.
    ResolveReferences();
    FixAlphaSourceUIDs();
    SubstanceSystem* system = GetSubstanceSystem();
    // Behaviour 3 shows baked data and is never linked: queueing it would
    // relink it every frame.
    const int behavior = m_Data.m_LoadingBehavior;
    if (!m_Data.GeneratesOnlyOnRequest() && behavior != 3)
    {
        m_PendingGenerations = 1;
        if (system != nullptr)
            system->QueueGeneration(*this, false);
    }
    if (system != nullptr)
        system->TrackAnimatedMaterial(*this);
}

// Turns stored references into live package data, image input sizes and output infos. Each failure
// sets kSubstanceBroken and returns at once, leaving the later steps undone; nothing here clears
// that flag again.
void ProceduralMaterial::ResolveReferences()
{
    if (m_Textures.empty())
    {
        m_Data.m_Flags |= kSubstanceBroken;
        return;
    }
    if (SubstanceArchive* package = m_SubstancePackage.Get())
    {
        m_Data.SetPackageData(package->GetPackageData());
    }
    else
    {
        m_SubstancePackage = PPtr<SubstanceArchive>();
        // Behaviour 3 shows baked data and can do without a package. For the other behaviours a
        // missing package means nothing can be generated, so the material is broken.
        if (m_Data.m_LoadingBehavior != 3)
        {
            m_Data.m_Flags |= kSubstanceBroken;
            return;
        }
        m_Data.SetPackageData(nullptr);
    }

    // Counts image inputs only, so entry n of m_ImageInputs belongs to the nth image input. With
    // internal types 0, 5, 1, 5 the second and fourth inputs get entries 0 and 1.
    std::size_t image = 0;
    for (SubstanceInput& input : m_Data.m_Inputs)
    {
        if (input.internalType != kImageInternalType)
            continue;
        Texture2D* texture = PPtr<Texture2D>(input.value.texture).Get();
        if (texture == nullptr)
            input.value.texture = kInstanceIDNone;
        if (m_Data.m_ImageInputs.size() <= image)
            m_Data.m_ImageInputs.resize(image + 1);
        SubstanceImageInput& entry = m_Data.m_ImageInputs[image++];
        entry.textureInstanceID = texture != nullptr ? texture->GetInstanceID() : kInstanceIDNone;
        // A negative size is raised to 0 before the cast, which would otherwise turn it into a
        // huge unsigned number. A missing texture is recorded as 0 by 0.
        entry.width = texture != nullptr ? std::uint32_t(std::max(texture->GetDataWidth(), 0)) : 0;
        entry.height = texture != nullptr ? std::uint32_t(std::max(texture->GetDataHeight(), 0)) : 0;
    }

    // Output infos and textures share their indices, so both lists must have the same length.
    m_Data.m_OutputInfos.resize(m_Textures.size());
    for (std::size_t i = 0; i < m_Textures.size(); ++i)
    {
        ProceduralTexture* texture = m_Textures[i].Get();
        if (texture == nullptr)
        {
            m_Textures[i] = PPtr<ProceduralTexture>();
            m_Data.m_OutputInfos[i] = SubstanceOutputInfo();
            m_Data.m_Flags |= kSubstanceBroken;
            return;
        }
        SubstanceOutputInfo& info = m_Data.m_OutputInfos[i];
        info = texture->GetOutputDescription();
        // Set after the assignment above, which would overwrite it.
        info.hasData = texture->GetDataWidth() != 0;
        // An existing owner is kept: a fresh clone resolves the same textures as its source and
        // must not take them over.
        if (texture->GetOwner() == nullptr)
            texture->SetOwner(this);
    }
}

// Completes alpha source UIDs that lack their upper half. The upper 32 bits hold the package UID,
// the lower 32 the stored identifier. The first output whose type equals alphaSource supplies the
// package UID; without a match the value stays as it was.
void ProceduralMaterial::FixAlphaSourceUIDs()
{
    for (SubstanceOutputInfo& info : m_Data.m_OutputInfos)
    {
        if (info.alphaSource == 0 || (info.alphaSourceUID >> 32) != 0)
            continue;
        for (const SubstanceOutputInfo& source : m_Data.m_OutputInfos)
        {
            if (source.type == info.alphaSource)
            {
                // With package UID 5 and a stored value of 7 the result is 0x0000000500000007.
                info.alphaSourceUID = (std::uint64_t(source.GetPackageUID()) << 32) |
                                      (info.alphaSourceUID & 0xFFFFFFFFull);
                break;
            }
        }
    }
}

// The name must not be null and has to match exactly. The result points into m_Inputs, so do not
// keep it across a change of that vector, such as the one in AdoptRequestState.
SubstanceInput* ProceduralMaterial::FindInput(const char* name)
{
    for (SubstanceInput& input : m_Data.m_Inputs)
    {
        if (input.name == name)
            return &input;
    }
    return nullptr;
}

void ProceduralMaterial::SetInputByName(const char* name, const float value[4])
{
    SubstanceInput* input = FindInput(name);
    if (input == nullptr || IsBroken())
        return;
    SubstanceValue record;
    std::memcpy(record.scalar, value, sizeof(record.scalar));
    // SetInputValue stores the record's texture for a texture input, so the current one is carried
    // along; four floats cannot name a new one.
    record.texture = input->value.texture;
    SetInputValue(*input, record);
}

// Works on a copy: the value is first fitted to the input's type and limits, then compared and
// stored, and only then are the change flags set. The input must be one of this material's own,
// since the flags and the relinking below act on m_Data.
void ProceduralMaterial::SetInputValue(SubstanceInput& input, const SubstanceValue& value)
{
    SubstanceValue adjusted = value;
    const int components = ComponentCountOfInternalType(input.internalType);
    if (input.type == kEnumerationInputType && !input.enumValues.empty())
    {
        // The fraction is cut off before the search. With items 2, 4 and 8, a value of 5 is
        // unknown and becomes 2, the first item.
        const std::int32_t chosen = static_cast<std::int32_t>(adjusted.scalar[0]);
        const bool known = std::any_of(input.enumValues.begin(), input.enumValues.end(),
                                       [&](const SubstanceEnumItem& item) { return item.value == chosen; });
        if (!known)
            adjusted.scalar[0] = static_cast<float>(input.enumValues.front().value);
    }
    else if (components > 0)
    {
        const bool clamp = (input.flags & kSubstanceInputClamp) != 0;
        for (int c = 0; c < components; ++c)
        {
            float& v = adjusted.scalar[c];
            if (IsIntegerInternalType(input.internalType))
            {
                std::int32_t rounded = SaturateToInt(v + 0.5f);
                if (clamp)
                {
                    const std::int32_t low = SaturateToInt(input.minimum);
                    // std::clamp needs its low limit to be no greater than its high one, so the
                    // high limit is raised if necessary: a minimum of 8 with a maximum of 4 gives
                    // 8.
                    rounded = std::clamp(rounded, low, std::max(low, SaturateToInt(input.maximum)));
                }
                v = static_cast<float>(rounded);
            }
            else if (clamp)
            {
                // Plain comparisons stay well defined even if the limits are crossed. With limits
                // 0 and 1, 1.5 becomes 1; NaN fails both tests and is kept.
                v = v < input.minimum ? input.minimum : (v > input.maximum ? input.maximum : v);
            }
        }
    }

    // Scalars are compared byte by byte over the components in use, so storing the same value
    // again sets no change flag. A texture input counts as changed even if the texture is the
    // same.
    bool changed = false;
    if (input.type == kTextureInputType)
    {
        input.value.texture = adjusted.texture;
        changed = true;
    }
    else if (components > 0 &&
             std::memcmp(input.value.scalar, adjusted.scalar, std::size_t(components) * sizeof(float)) != 0)
    {
        std::memcpy(input.value.scalar, adjusted.scalar, std::size_t(components) * sizeof(float));
        changed = true;
    }
    if (changed)
    {
        // The input's flag is set for every loading behaviour; the material-wide one is added for
        // 4 and 5 only.
        input.flags |= kSubstanceInputChangedValue;
        if (m_Data.m_LoadingBehavior == 4 || m_Data.m_LoadingBehavior == 5)
            m_Data.m_Flags |= kSubstanceInputChanged;
    }

    if ((m_Data.m_Flags & kSubstanceFixedSizeAndSeed) != 0 && IsSizeOrSeedInput(input.name))
    {
        // Those two are fixed into the linked data: it is linked again.
        m_Data.m_Flags &= ~std::uint32_t(kSubstanceFixedSizeAndSeed);
        // Releasing also clears the package data, so it has to be set again before the link is
        // queued.
        ReleaseLinkedData();
        if (SubstanceArchive* package = m_SubstancePackage.Get())
            m_Data.SetPackageData(package->GetPackageData());
        if (SubstanceSystem* system = GetSubstanceSystem())
            system->QueueLink(*this);
    }
}

// A material marked for new outputs, such as a fresh clone, first gets its own textures and a link
// request; later calls go straight to the generation queue.
void ProceduralMaterial::RequestRegeneration()
{
    ++m_PendingGenerations;
    if ((m_Data.m_Flags & kSubstanceRecreateOutputs) != 0)
    {
        RecreateOutputTextures();
        return;
    }
    // The player always counts as running: baked materials never generate.
    if (m_Data.m_LoadingBehavior == 3)
        return;
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->QueueGeneration(*this, false);
}

void ProceduralMaterial::RecreateOutputTextures()
{
    // Cleared first, so this happens once and not on each request.
    m_Data.m_Flags &= ~std::uint32_t(kSubstanceRecreateOutputs);
    if (m_Data.m_LoadingBehavior == 3)
        return;
    for (PPtr<ProceduralTexture>& entry : m_Textures)
    {
        ProceduralTexture* old = entry.Get();
        // The old textures are replaced, not destroyed, because the material this one was cloned
        // from may still show them. A missing one stays null, and ResolveReferences then marks the
        // material broken.
        entry = PPtr<ProceduralTexture>(old != nullptr ? ProceduralTexture::CreateCopy(*old, this) : nullptr);
    }
    for (SubstanceInput& input : m_Data.m_Inputs)
        input.flags |= kSubstanceInputMustApply;
    // Runs after the swap, so that the output infos describe the new textures and carry their
    // instance IDs.
    ResolveReferences();
    // Such a material would not generate by itself after linking, so the flag carries the present
    // request over.
    if (m_Data.GeneratesOnlyOnRequest())
        m_Data.m_Flags |= kSubstanceGenerateAfterLink;
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->QueueLink(*this);
}

ProceduralMaterial* ProceduralMaterial::CloneForInstance()
{
    ProceduralMaterial* clone = Create(kAfterLoadCreatedAtRuntime, kMemBaseObject);
    if (clone == nullptr)
        return nullptr;
    clone->m_SubstancePackage = m_SubstancePackage;
    clone->m_Data.m_PrototypeName = m_Data.m_PrototypeName;
    clone->m_Width = m_Width;
    clone->m_Height = m_Height;
    clone->m_GenerateMipmaps = m_GenerateMipmaps;
    clone->m_Textures = m_Textures;
    for (PPtr<ProceduralTexture>& entry : clone->m_Textures)
    {
        // The name goes through a string of its own because GetName may point into the very
        // storage that SetName replaces.
        if (ProceduralTexture* texture = entry.Get())
            texture->SetName(std::string(texture->GetName()).c_str());
    }
    clone->m_AnimationUpdateRate = m_AnimationUpdateRate;
    clone->m_Data.m_Inputs = m_Data.m_Inputs;
    // Other flags, such as broken and readable, carry over. The fixed size and seed mark is
    // dropped, as the clone has no linked data yet, and the other two are set whatever the source
    // had.
    const std::uint32_t kept =
        m_Data.m_Flags & ~std::uint32_t(kSubstanceRecreateOutputs | kSubstanceFixedSizeAndSeed | kSubstanceKeepLinkedData);
    clone->m_Data.m_Flags = kept | kSubstanceRecreateOutputs | kSubstanceKeepLinkedData;
    clone->m_Data.SetPackageData(m_Data.GetPackageData());
    // Must be set before ResolveReferences, which accepts a missing package for behaviour 3 only.
    clone->m_Data.m_LoadingBehavior = m_Data.m_LoadingBehavior;
    clone->ResolveReferences();
    return clone;
}

void ProceduralMaterial::UpdateAnimation(float time)
{
    const std::int32_t rate = m_AnimationUpdateRate;
    if (rate <= 0)
        return;
    // A time before the last one means the clock went back, and updates at once. Otherwise the
    // interval must have passed: at a rate of 42 and a last time of 1.0, the next update comes
    // after 1.042.
    if (!(time < m_LastAnimationTime || time > m_LastAnimationTime + float(rate) / 1000.0f))
        return;
    m_LastAnimationTime = time;
    const float value[4] = {time, 0.0f, 0.0f, 0.0f};
    SetInputByName("$time", value);
    RequestRegeneration();
}

void ProceduralMaterial::ReleaseLinkedData()
{
    // The engine handle lives in the linked data, so the system is told to forget it before that
    // data is dropped below.
    if (SubstanceLinkedData* linked = m_Data.GetLinkedData())
    {
        if (SubstanceSystem* system = GetSubstanceSystem())
            system->ForgetMaterialOfHandle(linked->engineHandle, GetInstanceID());
    }
    m_Data.SetLinkedData(nullptr);
    m_Data.SetPackageData(nullptr);
    // What was applied to the old linked data is gone with it, so each input is marked to be
    // applied again.
    for (SubstanceInput& input : m_Data.m_Inputs)
        input.flags |= kSubstanceInputMustApply;
}

void ProceduralMaterial::AdoptRequestState(ProceduralMaterialData& snapshot)
{
    // Values set on the main thread while the request was away win.
    std::vector<SubstanceValue> previous;
    previous.reserve(m_Data.m_Inputs.size());
    for (const SubstanceInput& input : m_Data.m_Inputs)
        previous.push_back(input.value);
    // Replaces the whole record, flags and linked data included; just the input values saved above
    // are put back, matched by index.
    m_Data = snapshot;
    for (std::size_t i = 0; i < previous.size() && i < m_Data.m_Inputs.size(); ++i)
        m_Data.m_Inputs[i].value = previous[i];
    RefreshOutputInfos();
}

void ProceduralMaterial::RefreshOutputInfos()
{
    for (SubstanceOutputInfo& info : m_Data.m_OutputInfos)
    {
        auto* texture = dynamic_cast<ProceduralTexture*>(FindObjectInInstanceIDMap(info.textureInstanceID));
        if (texture == nullptr)
            continue;
        SubstanceOutputInfo& own = texture->GetOutputDescription();
        // Upload state and flags belong to the live texture and may have moved on since the
        // snapshot was taken, so they survive the copy.
        const std::int32_t uploadState = own.uploadState;
        const std::int32_t flags = own.flags;
        own = info;
        own.uploadState = uploadState;
        own.flags = flags;
        info.hasData = texture->GetDataWidth() != 0;
    }
}

// Handles each material on its own: unload its outputs, then upload baked data or ask for a new
// generation. Waiting for the system first keeps running work away from textures being unloaded;
// the wait at the end lets the new requests finish before returning.
void ReloadAllProceduralMaterials(bool unload, bool reload)
{
    std::vector<ProceduralMaterial*> materials;
    ProceduralMaterial::ListLiveMaterials(materials);
    if (materials.empty())
        return;
    SubstanceSystem* system = GetSubstanceSystem();
    if (system != nullptr)
        system->WaitUntilIdle(nullptr);
    for (ProceduralMaterial* material : materials)
    {
        bool cancelled = false;
        if (unload)
        {
            for (const PPtr<ProceduralTexture>& entry : material->m_Textures)
            {
                ProceduralTexture* texture = entry.Get();
                if (texture == nullptr)
                    continue;
                const int state = texture->GetUploadState();
                // A texture that is empty or still a placeholder stops the unloading of this
                // material and skips its reload; the other materials go on.
                if (state != kProceduralUploadBaked && state != kProceduralUploadGenerated)
                {
                    cancelled = true;
                    break;
                }
                // With the recorded size gone, the next generated upload sees a mismatch and
                // creates new storage instead of writing into the deleted texture.
                texture->ForgetUploadedData();
                texture->UnloadFromGfxDevice(false);
            }
        }
        if (!reload || cancelled)
            continue;
        if (material->GetLoadingBehavior() == 3)
        {
            for (const PPtr<ProceduralTexture>& entry : material->m_Textures)
            {
                if (ProceduralTexture* texture = entry.Get())
                    texture->UploadToGfxDevice();
            }
        }
        else
        {
            // The outputs are computed anew although no value changed, so all inputs are marked to
            // be applied.
            for (SubstanceInput& input : material->GetSubstanceData().m_Inputs)
                input.flags |= kSubstanceInputMustApply;
            material->RequestRegeneration();
        }
    }
    if (system != nullptr)
        system->WaitUntilIdle(nullptr);
}
