// Native bodies of OrvixEngine.BitStream: each Serialize goes through the
// state packer the engine bound to the stream for one "OnSerializeNetworkView"
// call. A stream kept past its call has no packer any more and raises.
#include "Runtime/Base/Math/Quaternionf.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Networking/Manager/NetworkStatePacker.h"
#include "Runtime/Networking/Manager/NetworkViewID.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/ManagedNativeField.h"

#include <cstdarg>
#include <cstdint>

namespace
{
// Takes printf-style arguments, which the format attribute lets the compiler check against the
// format string. Being noreturn, it lets PackerOf dereference its packer after the null test
// without an else branch.
[[noreturn]] __attribute__((format(printf, 1, 2))) void RaiseInvalidOperation(const char* format,
                                                                              ...)
{
    va_list args;
    va_start(args, format);
    RaiseScriptingException("System", "InvalidOperationException", format, args);
}

// The Serialize and direction bodies all reach their packer through here, so a null stream and a
// stale one are turned away before a value is read or written. The reference is looked up afresh
// on each call and must not be kept, since the binding lasts for one serialization only.
NetworkStatePacker& PackerOf(ScriptingObjectPtr self)
{
    // A missing receiver and a finished stream are different mistakes for the script, so they
    // raise different exceptions: this one for null, InvalidOperationException below.
    if (self == nullptr)
        RaiseNullExceptionObject(self);
    // The wrapper outlives the native packer, so a live managed object can still hold a null field
    // here.
    NetworkStatePacker* packer = ReadManagedNativeField<NetworkStatePacker>(self);
    if (packer == nullptr)
        RaiseInvalidOperation("the stream belongs to a finished serialization");
    return *packer;
}

ScriptingBool BitStreamIsReadingBody(ScriptingObjectPtr self)
{
    return PackerOf(self).IsReading() ? 1 : 0;
}

// Derived from the same IsReading flag as the reading property, so exactly one of the two is true
// for a bound stream.
ScriptingBool BitStreamIsWritingBody(ScriptingObjectPtr self)
{
    return PackerOf(self).IsReading() ? 0 : 1;
}

// The managed parameter is by reference, so value points at the script's own variable. The body
// doesn't branch on direction; that is left to the packer.
void BitStreamSerializeBoolBody(ScriptingObjectPtr self, bool* value)
{
    PackerOf(self).PackBool(*value);
}

void BitStreamSerializeIntBody(ScriptingObjectPtr self, std::int32_t* value)
{
    PackerOf(self).PackInt(*value);
}

// maxDelta goes to the packer unchanged; no range check is made on it here.
void BitStreamSerializeFloatBody(ScriptingObjectPtr self, float* value, float maxDelta)
{
    PackerOf(self).PackFloat(*value, maxDelta);
}

// The managed Vector3 and Quaternion are the engine's: x, y, z (, w).
void BitStreamSerializeVector3Body(ScriptingObjectPtr self, Vector3f* value, float maxDelta)
{
    PackerOf(self).PackVector3(*value, maxDelta);
}

void BitStreamSerializeQuaternionBody(ScriptingObjectPtr self, Quaternionf* value, float maxDelta)
{
    PackerOf(self).PackQuaternion(*value, maxDelta);
}

// The managed NetworkViewID holds the level prefix, the ID and the type as
// the engine's does.
void BitStreamSerializeViewIDBody(ScriptingObjectPtr self, NetworkViewID* value)
{
    PackerOf(self).PackViewID(*value);
}

// A player travels as its bare 32-bit index, through the same PackInt as the Int32 overload. The
// managed NetworkPlayer must therefore start with that index, because its address is taken as an
// int32 pointer.
void BitStreamSerializePlayerBody(ScriptingObjectPtr self, std::int32_t* index)
{
    PackerOf(self).PackInt(*index);
}

// The names carry full parameter lists because Serialize is overloaded; without them the entries
// could not be told apart. Each body's parameters must match its listed signature, since the cast
// to const void* removes the type check.
void Register_OrvixEngine_BitStream()
{
    AddInternalCall("OrvixEngine.BitStream::get_isReading()",
                    reinterpret_cast<const void*>(&BitStreamIsReadingBody));
    AddInternalCall("OrvixEngine.BitStream::get_isWriting()",
                    reinterpret_cast<const void*>(&BitStreamIsWritingBody));
    AddInternalCall("OrvixEngine.BitStream::Serialize(System.Boolean&)",
                    reinterpret_cast<const void*>(&BitStreamSerializeBoolBody));
    AddInternalCall("OrvixEngine.BitStream::Serialize(System.Int32&)",
                    reinterpret_cast<const void*>(&BitStreamSerializeIntBody));
    AddInternalCall("OrvixEngine.BitStream::Serialize(System.Single&,System.Single)",
                    reinterpret_cast<const void*>(&BitStreamSerializeFloatBody));
    AddInternalCall("OrvixEngine.BitStream::Serialize(OrvixEngine.Vector3&,System.Single)",
                    reinterpret_cast<const void*>(&BitStreamSerializeVector3Body));
    AddInternalCall("OrvixEngine.BitStream::Serialize(OrvixEngine.Quaternion&,System.Single)",
                    reinterpret_cast<const void*>(&BitStreamSerializeQuaternionBody));
    AddInternalCall("OrvixEngine.BitStream::Serialize(OrvixEngine.NetworkViewID&)",
                    reinterpret_cast<const void*>(&BitStreamSerializeViewIDBody));
    AddInternalCall("OrvixEngine.BitStream::Serialize(OrvixEngine.NetworkPlayer&)",
                    reinterpret_cast<const void*>(&BitStreamSerializePlayerBody));
}

// A new binding class needs its Register function listed here to be reached through the
// registration list.
const ScriptBindingRegistrationFunction kNetworkingBindings[] = {
    &Register_OrvixEngine_BitStream,
};
const ScriptBindingRegistrationList s_NetworkingBindings(kNetworkingBindings);
} // namespace
