/*
 * Forwards the calls of a network bit stream to engine bindings and registers the small value
 * types that travel with it. The two direction getters turn an integer result into a bool, and the
 * Serialize overloads hand the engine the address of the caller's variable, so one script call can
 * serve both directions. Float, vector and rotation overloads without a tolerance fill in a shared
 * default and use the same binding as those with one, so ten overloads share seven bindings.
 */
#include "Scripts/OrvixEngine/Networking/NetworkTypes.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"

using OrvixEngine::BitStream;
using OrvixEngine::NetworkPlayer;
using OrvixEngine::NetworkViewID;
using OrvixEngine::Quaternion;
using OrvixEngine::Vector3;

namespace
{
// The tolerance of a float, vector or rotation serialized without one.
constexpr float kDefaultMaxDelta = 0.00001f;

// The managed Boolean result is received as a 32-bit integer and compared with zero in the getter,
// so any nonzero value counts as true.
ScriptBinding<std::int32_t(BitStream*)> s_IsReading("OrvixEngine.BitStream::get_isReading()");
ScriptBinding<std::int32_t(BitStream*)> s_IsWriting("OrvixEngine.BitStream::get_isWriting()");
// Unlike the getters' results, a bool passed by reference is not widened: the binding gets a
// pointer to the caller's single bool.
ScriptBinding<void(BitStream*, bool*)>
    s_SerializeBool("OrvixEngine.BitStream::Serialize(System.Boolean&)");
ScriptBinding<void(BitStream*, std::int32_t*)>
    s_SerializeInt("OrvixEngine.BitStream::Serialize(System.Int32&)");
ScriptBinding<void(BitStream*, float*, float)>
    s_SerializeFloat("OrvixEngine.BitStream::Serialize(System.Single&,System.Single)");
ScriptBinding<void(BitStream*, Vector3*, float)>
    s_SerializeVector3("OrvixEngine.BitStream::Serialize(OrvixEngine.Vector3&,System.Single)");
ScriptBinding<void(BitStream*, Quaternion*, float)> s_SerializeQuaternion(
    "OrvixEngine.BitStream::Serialize(OrvixEngine.Quaternion&,System.Single)");
ScriptBinding<void(BitStream*, NetworkViewID*)>
    s_SerializeViewID("OrvixEngine.BitStream::Serialize(OrvixEngine.NetworkViewID&)");
ScriptBinding<void(BitStream*, NetworkPlayer*)>
    s_SerializePlayer("OrvixEngine.BitStream::Serialize(OrvixEngine.NetworkPlayer&)");
} // namespace

bool BitStream::get_isReading()
{
    return s_IsReading(this) != 0;
}

bool BitStream::get_isWriting()
{
    return s_IsWriting(this) != 0;
}

// The reference has to refer to the variable that holds the state; a copy made for the call would
// lose whatever the engine writes into it.
void BitStream::Serialize(bool& value)
{
    s_SerializeBool(this, &value);
}

void BitStream::Serialize(std::int32_t& value)
{
    s_SerializeInt(this, &value);
}

// Equals a call with a maxDelta of 0.00001; changing the constant changes the vector and rotation
// overloads too.
void BitStream::Serialize(float& value)
{
    s_SerializeFloat(this, &value, kDefaultMaxDelta);
}

void BitStream::Serialize(float& value, float maxDelta)
{
    s_SerializeFloat(this, &value, maxDelta);
}

void BitStream::Serialize(Vector3& value)
{
    s_SerializeVector3(this, &value, kDefaultMaxDelta);
}

void BitStream::Serialize(Vector3& value, float maxDelta)
{
    s_SerializeVector3(this, &value, maxDelta);
}

// The one tolerance goes to the binding together with the whole rotation, not once per component.
void BitStream::Serialize(Quaternion& value)
{
    s_SerializeQuaternion(this, &value, kDefaultMaxDelta);
}

void BitStream::Serialize(Quaternion& value, float maxDelta)
{
    s_SerializeQuaternion(this, &value, maxDelta);
}

void BitStream::Serialize(NetworkViewID& value)
{
    s_SerializeViewID(this, &value);
}

void BitStream::Serialize(NetworkPlayer& value)
{
    s_SerializePlayer(this, &value);
}

namespace
{
constexpr const char* kImage = "OrvixEngine.dll";

ORVIX_SCRIPT_CLASS(OrvixEngine::NetworkPlayer, kImage, "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic);
    // The struct holds just an integer, so it has no object references to report. This flag and
    // the two like it below must be revisited if a field that points to a script object is ever
    // added.
    builder.SetHasReferences(false);
    ORVIX_PRIVATE_FIELDS(index);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::NetworkViewID, kImage, "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic);
    builder.SetHasReferences(false);
    ORVIX_PRIVATE_FIELDS(m_LevelPrefix, m_ID, m_Type);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::NetworkMessageInfo, kImage, "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic);
    // Holds for the nested values as well: a double, a player of one integer and a view ID of
    // three.
    builder.SetHasReferences(false);
    ORVIX_PRIVATE_FIELDS(m_TimeStamp, m_Sender, m_ViewID);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::BitStream, kImage, "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_PRIVATE_FIELDS(m_Ptr);
    ORVIX_METHODS(get_isReading, get_isWriting);
    // All ten overloads are registered under the one name Serialize, and the cast tells them
    // apart. An overload added to the header needs its own line here to be registered.
    builder.Method<static_cast<void (BitStream::*)(bool&)>(&BitStream::Serialize)>("Serialize");
    builder.Method<static_cast<void (BitStream::*)(std::int32_t&)>(&BitStream::Serialize)>(
        "Serialize");
    builder.Method<static_cast<void (BitStream::*)(float&)>(&BitStream::Serialize)>("Serialize");
    builder.Method<static_cast<void (BitStream::*)(float&, float)>(&BitStream::Serialize)>(
        "Serialize");
    builder.Method<static_cast<void (BitStream::*)(Vector3&)>(&BitStream::Serialize)>("Serialize");
    builder.Method<static_cast<void (BitStream::*)(Vector3&, float)>(&BitStream::Serialize)>(
        "Serialize");
    builder.Method<static_cast<void (BitStream::*)(Quaternion&)>(&BitStream::Serialize)>(
        "Serialize");
    builder.Method<static_cast<void (BitStream::*)(Quaternion&, float)>(&BitStream::Serialize)>(
        "Serialize");
    builder.Method<static_cast<void (BitStream::*)(NetworkViewID&)>(&BitStream::Serialize)>(
        "Serialize");
    builder.Method<static_cast<void (BitStream::*)(NetworkPlayer&)>(&BitStream::Serialize)>(
        "Serialize");
}
} // namespace
