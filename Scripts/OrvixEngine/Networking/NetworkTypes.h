// The networking values scripts are handed: a player index, a view's
// session-wide ID, what a network callback is told about its message, and
// the BitStream that "OnSerializeNetworkView" packs its state through. A
// BitStream is made by the engine for one call and works only during it.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Scripts/OrvixEngine/Quaternion.h"
#include "Scripts/OrvixEngine/Vector3.h"

#include <cstdint>

namespace OrvixEngine
{
struct NetworkPlayer
{
    std::int32_t index;
};

struct NetworkViewID
{
    std::int32_t m_LevelPrefix;
    std::int32_t m_ID;
    std::int32_t m_Type;
};

struct NetworkMessageInfo
{
    double m_TimeStamp;
    NetworkPlayer m_Sender;
    NetworkViewID m_ViewID;
};

struct BitStream : System::Object
{
    // The engine's packer of the running serialization; zero once it ended.
    void* m_Ptr;

    bool get_isReading();
    bool get_isWriting();
    void Serialize(bool& value);
    void Serialize(std::int32_t& value);
    void Serialize(float& value);
    void Serialize(float& value, float maxDelta);
    void Serialize(Vector3& value);
    void Serialize(Vector3& value, float maxDelta);
    void Serialize(Quaternion& value);
    void Serialize(Quaternion& value, float maxDelta);
    void Serialize(NetworkViewID& value);
    void Serialize(NetworkPlayer& value);
};
} // namespace OrvixEngine
