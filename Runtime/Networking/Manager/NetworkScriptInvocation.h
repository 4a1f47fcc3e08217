// Calling a script component's method with arguments that arrive on a
// network bit stream: each declared parameter takes the next value of the
// stream by its type (scalars big-endian as the state packer reads them,
// raw array elements little-endian), and a NetworkMessageInfo parameter is
// made from the call's own facts. The stream is peer data: a parameter of
// another type, or a stream that ends early, calls nothing. Main thread.
#pragma once

#include "Platform/RakNet/Types.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Networking/Manager/NetworkViewID.h"

class MonoBehaviour;
class Object;
namespace RakNet
{
class BitStream;
}

// `timeStampMs`: the sender's clock in milliseconds (a NetworkMessageInfo
// gets it in seconds). A mismatch is reported under `errorObject`'s instance
// ID (0 without one); an exception of the method is logged under the
// component's. True when the method ran without an exception; an enumerator
// it returns then runs as a coroutine of the component.
bool InvokeNetworkScriptMethod(MonoBehaviour& behaviour, ScriptingMethodHandle method,
                               RakNet::BitStream& stream, const RakNet::SystemAddress& sender,
                               const NetworkViewID& viewID, double timeStampMs,
                               const Object* errorObject);
