// OrvixEngine.SkeletonBone, HumanBone and HumanLimit: the avatar records an
// avatar description is built from, and their native forms. A native form
// holds its own NUL-terminated UTF-8 copy of each name, made for the
// exchange and freed by ReleaseNative. Any attached thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Scripts/OrvixEngine/Quaternion.h"
#include "Scripts/OrvixEngine/Vector3.h"

#include <cstdint>

namespace OrvixEngine
{
// Owns its name until ReleaseNative.
struct SkeletonBoneNative
{
    char* m_Name;
    Vector3 m_Position;
    Quaternion m_Rotation;
    Vector3 m_Scale;
    std::int32_t m_TransformModified;
};

struct SkeletonBone
{
    System::String* m_Name;
    Vector3 m_Position;
    Quaternion m_Rotation;
    Vector3 m_Scale;
    std::int32_t m_TransformModified;

    // A null name gives a null pointer.
    static SkeletonBoneNative ToNative(const SkeletonBone& bone);
    static SkeletonBone FromNative(const SkeletonBoneNative& native);
    // Frees the name and clears the pointer; a second release does nothing.
    static void ReleaseNative(SkeletonBoneNative& native);
};

// The rotation limits of one human bone, copied as they are.
struct HumanLimit
{
    Vector3 m_Min;
    Vector3 m_Max;
    Vector3 m_Center;
    float m_AxisLength;
    std::int32_t m_UseDefaultValues;
};

// Owns both names until ReleaseNative.
struct HumanBoneNative
{
    char* m_BoneName;
    char* m_HumanName;
    HumanLimit m_Limit;
};

struct HumanBone
{
    System::String* m_BoneName;
    System::String* m_HumanName;
    HumanLimit m_Limit;

    System::String* get_boneName() { return m_BoneName; }
    void set_boneName(System::String* value) { m_BoneName = value; }
    System::String* get_humanName() { return m_HumanName; }
    void set_humanName(System::String* value) { m_HumanName = value; }

    static HumanBoneNative ToNative(const HumanBone& bone);
    static HumanBone FromNative(const HumanBoneNative& native);
    static void ReleaseNative(HumanBoneNative& native);
};
} // namespace OrvixEngine
