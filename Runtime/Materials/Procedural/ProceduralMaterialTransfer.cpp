// The ProceduralMaterial serialized form, after the material's own fields:
// output size, textures, flags and loading behaviour, package, inputs,
// prototype name, animation rate and the cache hash. Records come from
// bundles too: every array count is checked against the bytes present by the
// readers before anything is allocated.
#include "Runtime/Materials/Procedural/ProceduralMaterial.h"

#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Materials/Procedural/ProceduralTexture.h"
#include "Runtime/Materials/Procedural/SubstanceArchive.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"

#include <type_traits>
#include <vector>

namespace
{
// The set of output UIDs as stored: "set" of unsigned int.
struct StoredUIDSet
{
    // The set is copied through a vector because the transfer reads and writes it as an array.
    std::vector<std::uint32_t> entries;
};
} // namespace

template <> struct SerializeTraits<StoredUIDSet>
{
    // The type name describes the stored form, not the C++ type, so it must stay "set" even though
    // a vector is used here.
    static const char* GetTypeString() { return "set"; }
    template <class TransferFunction> static void Transfer(StoredUIDSet& data, TransferFunction& transfer)
    {
        transfer.TransferArray(data.entries, kMetaFlagNone);
    }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = false;
};

template <> struct SerializeTraits<SubstanceEnumItem>
{
    static const char* GetTypeString() { return "SubstanceEnumItem"; }
    template <class TransferFunction> static void Transfer(SubstanceEnumItem& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.value, "value");
        transfer.Transfer(data.text, "text");
    }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = false;
};

template <> struct SerializeTraits<SubstanceValue>
{
    static const char* GetTypeString() { return "SubstanceValue"; }
    template <class TransferFunction> static void Transfer(SubstanceValue& data, TransferFunction& transfer)
    {
        // Each float is a named field of its own, not an element of an array. The names and their
        // order are part of the stored format.
        static constexpr const char* kNames[4] = {"scalar[0]", "scalar[1]", "scalar[2]", "scalar[3]"};
        for (int i = 0; i < 4; ++i)
            transfer.Transfer(data.scalar[i], kNames[i]);
        // Memory holds just an instance ID, but the record stores an object reference. The
        // temporary PPtr converts between the two; when writing, the same ID comes back.
        PPtr<Texture2D> texture(data.texture);
        transfer.Transfer(texture, "texture");
        data.texture = texture.GetInstanceID();
    }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = true;
};

template <> struct SerializeTraits<SubstanceInput>
{
    static const char* GetTypeString() { return "SubstanceInput"; }
    // The order of these calls is the stored layout, so fields cannot be moved without breaking
    // existing data. Strings vary in length, hence the Align after each of the first four, which
    // brings the next field back to an aligned position.
    template <class TransferFunction> static void Transfer(SubstanceInput& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.name, "name");
        transfer.Align();
        transfer.Transfer(data.label, "label");
        transfer.Align();
        transfer.Transfer(data.group, "group");
        transfer.Align();
        transfer.Transfer(data.visibleIf, "visibleIf");
        transfer.Align();
        transfer.Transfer(data.type, "type");
        transfer.Transfer(data.value, "value");
        transfer.Transfer(data.internalType, "internalType");
        transfer.Transfer(data.internalIndex, "internalIndex");
        transfer.Transfer(data.internalIdentifier, "internalIdentifier");
        transfer.Transfer(data.componentLabels, "componentLabels");
        transfer.Transfer(data.minimum, "minimum");
        transfer.Transfer(data.maximum, "maximum");
        transfer.Transfer(data.step, "step");
        transfer.Transfer(data.flags, "flags");
        // Filled from the set before a write and turned back into one after a read; both use the
        // same transfer call in between.
        StoredUIDSet altered;
        if constexpr (!TransferFunction::IsReading())
            altered.entries.assign(data.alteredTexturesUID.begin(), data.alteredTexturesUID.end());
        transfer.Transfer(altered, "alteredTexturesUID");
        if constexpr (TransferFunction::IsReading())
            data.alteredTexturesUID = SubstanceSet<std::uint32_t>(altered.entries.begin(), altered.entries.end());
        transfer.Transfer(data.enumValues, "enumValues");
        if constexpr (TransferFunction::IsReading())
        {
            // These two bits are run-time state and are not taken from the file. Both are cleared
            // and must-apply is set again, so a freshly loaded input is applied even if its value
            // never changes.
            data.flags &= ~std::uint32_t(kSubstanceInputHintAlways | kSubstanceInputMustApply);
            data.flags |= kSubstanceInputMustApply;
            // Not stored: it starts out equal to the identifier just read.
            data.currentUID = data.internalIdentifier;
        }
    }
    static constexpr bool kIsBasicType = false;
    // True because the value inside holds a texture reference.
    static constexpr bool kMightContainPPtr = true;
};

template <class TransferFunction> void ProceduralMaterial::TransferFields(TransferFunction& transfer)
{
    // Only the converting reader is asked whether a field was found. For the other transfer kinds
    // the fallbacks below are compiled out.
    constexpr bool kConverting = std::is_same_v<TransferFunction, ConvertingReader>;
    transfer.Transfer(m_Width, "m_Width");
    if constexpr (kConverting)
    {
        // Older data stored one size for both sides.
        if (!transfer.DidReadLastField())
        {
            std::int32_t maximumSize = m_Width;
            transfer.Transfer(maximumSize, "m_MaximumSize");
            // A single stored size of 10 makes width and height both 10. If neither field exists,
            // the defaults stay. The height is transferred afterwards and, if present, replaces
            // this value.
            if (transfer.DidReadLastField())
                m_Width = m_Height = maximumSize;
        }
    }
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_GenerateMipmaps, "m_GenerateMipmaps");
    if constexpr (kConverting)
    {
        if (!transfer.DidReadLastField())
            m_GenerateMipmaps = true;
    }
    // The bool before this is a single byte, so the position must be aligned before the texture
    // list.
    transfer.Align();
    transfer.Transfer(m_Textures, "m_Textures");
    transfer.Transfer(m_Data.m_Flags, "m_Flags");
    if constexpr (TransferFunction::IsReading())
    {
        // Old data kept the loading behaviour in bit 0.
        m_Data.m_LoadingBehavior = std::int32_t(m_Data.m_Flags & kSubstanceLegacyLoadingBehavior);
        // Flags of 5 give behaviour 1 and leave flags of 4. The bit is removed so that it is not
        // taken for a flag later.
        m_Data.m_Flags &= ~std::uint32_t(kSubstanceLegacyLoadingBehavior);
    }
    // Comes after the legacy bit has been evaluated, so a stored behaviour replaces the one
    // derived from it, while data without this field keeps that one.
    transfer.Transfer(m_Data.m_LoadingBehavior, "m_LoadingBehavior");
    transfer.Transfer(m_SubstancePackage, "m_SubstancePackage");
    transfer.Transfer(m_Data.m_Inputs, "m_Inputs");
    transfer.Transfer(m_Data.m_PrototypeName, "m_PrototypeName");
    transfer.Align();
    transfer.Transfer(m_AnimationUpdateRate, "m_AnimationUpdateRate");
    transfer.Transfer(m_Data.m_Hash, "m_Hash");
    // This mark records changes made at run time by SetInputValue, so a loaded material starts
    // without it.
    m_Data.m_Flags &= ~std::uint32_t(kSubstanceInputChanged);
    // The material's own name serves as the prototype name if none was stored. CloneForInstance
    // passes it on, so clones keep pointing at the same prototype.
    if (m_Data.m_PrototypeName.empty())
        m_Data.m_PrototypeName = GetName();
}
ORVIX_IMPLEMENT_OBJECT_TRANSFER(ProceduralMaterial, Orvix::Material)
