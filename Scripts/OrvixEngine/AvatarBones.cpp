// OrvixEngine.SkeletonBone, HumanBone and HumanLimit: the native forms and
// registration.
#include "Scripts/OrvixEngine/AvatarBones.h"

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"

#include <cstdlib>
#include <cstring>
#include <string>

using OrvixEngine::HumanBone;
using OrvixEngine::HumanBoneNative;
using OrvixEngine::SkeletonBone;
using OrvixEngine::SkeletonBoneNative;

namespace
{
// The C heap: native code on the other side may release it the C way. Null
// for a null string.
char* CopyBoneNameToUTF8(System::String* name)
{
    if (name == nullptr)
        return nullptr;
    // Converted first because the buffer size depends on the UTF-8 byte count, which can differ
    // from the script string's length.
    const std::string text = ScriptStringToUTF8(name);
    // The extra byte holds the terminator, which c_str() supplies: "Hip" has size 3, so 4 bytes
    // are allocated and copied. An empty name still gets a 1-byte buffer and so stays distinct
    // from null.
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy != nullptr)
        std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

System::String* BoneNameFromUTF8(const char* name)
{
    // Null stays null instead of becoming an empty string, so a round trip keeps the difference.
    return name != nullptr ? ScriptStringNew(name) : nullptr;
}

void FreeBoneName(char*& name)
{
    // Must match the malloc in CopyBoneNameToUTF8. free accepts null, and the reference parameter
    // lets the clearing reach the record, which is what makes a repeated release harmless.
    std::free(name);
    name = nullptr;
}
} // namespace

SkeletonBoneNative SkeletonBone::ToNative(const SkeletonBone& bone)
{
    // The values are matched to fields by position. Position and scale have the same type, so
    // swapping them here or in the header would still compile.
    return {CopyBoneNameToUTF8(bone.m_Name), bone.m_Position, bone.m_Rotation, bone.m_Scale,
            bone.m_TransformModified};
}

SkeletonBone SkeletonBone::FromNative(const SkeletonBoneNative& native)
{
    // The script string is built from the native text, but the native record keeps its buffer; the
    // caller still has to release it.
    return {BoneNameFromUTF8(native.m_Name), native.m_Position, native.m_Rotation, native.m_Scale,
            native.m_TransformModified};
}

void SkeletonBone::ReleaseNative(SkeletonBoneNative& native)
{
    FreeBoneName(native.m_Name);
}

HumanBoneNative HumanBone::ToNative(const HumanBone& bone)
{
    // Two separate allocations, bone name first. Both are char*, so a swapped order would compile
    // unnoticed.
    return {CopyBoneNameToUTF8(bone.m_BoneName), CopyBoneNameToUTF8(bone.m_HumanName), bone.m_Limit};
}

HumanBone HumanBone::FromNative(const HumanBoneNative& native)
{
    return {BoneNameFromUTF8(native.m_BoneName), BoneNameFromUTF8(native.m_HumanName), native.m_Limit};
}

void HumanBone::ReleaseNative(HumanBoneNative& native)
{
    FreeBoneName(native.m_BoneName);
    FreeBoneName(native.m_HumanName);
}

namespace
{
constexpr const char* kBonesImage = "OrvixEngine.dll";

ORVIX_SCRIPT_CLASS(OrvixEngine::SkeletonBone, kBonesImage, "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_PRIVATE_FIELDS(m_Name, m_Position, m_Rotation, m_Scale, m_TransformModified);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::HumanLimit, kBonesImage, "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_PRIVATE_FIELDS(m_Min, m_Max, m_Center, m_AxisLength, m_UseDefaultValues);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::HumanBone, kBonesImage, "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_PRIVATE_FIELDS(m_BoneName, m_HumanName, m_Limit);
    // Only the accessors are registered; the conversions to and from the native form stay on the
    // C++ side.
    ORVIX_METHODS(get_boneName, set_boneName, get_humanName, set_humanName);
}
} // namespace
