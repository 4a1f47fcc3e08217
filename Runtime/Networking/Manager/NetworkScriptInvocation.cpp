/*
 * Turns the bytes of an arriving remote call into arguments for a script method and runs it. The
 * method's own declaration drives the decoding: each parameter type decides what is read next from
 * the stream, so sender and receiver must agree on the signature. Struct values are kept in a
 * scratch pool that lives until the call returns, and arrays become managed arrays. Any mismatch
 * is reported once and the method is not run. If the method returns an object, it is offered to
 * the coroutine code.
 */
#include "Runtime/Networking/Manager/NetworkScriptInvocation.h"

#include "Platform/RakNet/BitStream.h"
#include "Platform/RakNet/StringCompressor.h"
#include "Runtime/Mono/Behaviour/Coroutine.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/CommonClassTable.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Networking/Manager/NetworkManager.h"
#include "Runtime/Networking/Manager/NetworkStatePacker.h"
#include "Runtime/Networking/Manager/NetworkViewBase.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr std::size_t kScratchBlockSize = 1024;

// The decoded values of one call, in blocks of at least 1024 bytes that go
// when the call returns.
class ScratchPool
{
public:
    // Copies the value into the current block and returns its address. Earlier addresses stay good
    // when a block is added, because the vector moves only the owning pointers. Destructors are
    // not run, so T must not need one, and a T must fit into a single block.
    template <class T> T* New(const T& value)
    {
        constexpr std::size_t kAlign = alignof(std::max_align_t);
        // Rounded up so that the next value is aligned as well: where the strictest alignment is
        // 16, a 12-byte vector takes 16 bytes and a block holds 64 of them.
        const std::size_t size = (sizeof(T) + kAlign - 1) / kAlign * kAlign;
        if (m_Blocks.empty() || m_Used + size > kScratchBlockSize)
        {
            m_Blocks.emplace_back(new std::max_align_t[kScratchBlockSize / kAlign]);
            m_Used = 0;
        }
        void* place = reinterpret_cast<std::uint8_t*>(m_Blocks.back().get()) + m_Used;
        m_Used += size;
        return new (place) T(value);
    }

private:
    std::vector<std::unique_ptr<std::max_align_t[]>> m_Blocks;
    std::size_t m_Used = 0;
};

// The size of an array element kind the stream may carry, 0 for any other.
std::size_t ArrayElementSize(ScriptingClassPtr element, const CommonClassTable& classes)
{
    // The sizes below are those of the elements in memory, because ReadArray copies them as raw
    // bytes. The caller treats 0 as a mismatch, which keeps out element types such as strings that
    // cannot be copied that way.
    if (element == nullptr)
        return 0;
    if (element == classes.m_SystemBoolean || element == classes.m_SystemByte)
        return 1;
    if (element == classes.m_SystemInt32 || element == classes.m_SystemSingle ||
        element == classes.m_NetworkPlayer)
        return 4;
    if (element == classes.m_NetworkViewID || element == classes.m_Vector3)
        return 12;
    if (element == classes.m_Quaternion)
        return 16;
    return 0;
}

// A 32-bit count, then count elements as they lie in memory. Null when the
// count is negative or the elements pass the stream's end.
ScriptingArrayPtr ReadArray(RakNet::BitStream& stream, ScriptingClassPtr element,
                            std::size_t elementSize, bool isBool)
{
    std::int32_t count = 0;
    // The count comes from the network, so it is checked against the bits that are left before
    // anything is allocated. Dividing avoids the overflow that count times size could bring: 100
    // unread bits are 12 whole bytes, enough for one element of 12.
    if (!stream.Read(count) || count < 0 ||
        std::size_t(count) > stream.GetNumberOfUnreadBits() / 8 / elementSize)
        return nullptr;
    ScriptingArrayPtr array = ScriptingArrayNew(element, count);
    if (array == nullptr)
        return nullptr;
    // An empty array is a valid argument, unlike null. It returns here because it has no element 0
    // whose address could be taken.
    if (count == 0)
        return array;
    auto* bytes = static_cast<std::uint8_t*>(ScriptingArrayElementAddress(array, 0, elementSize));
    if (!stream.ReadBits(bytes, std::uint32_t(std::size_t(count) * elementSize * 8), true))
        return nullptr;
    // A managed bool holds 0 or 1 only.
    if (isBool)
        for (std::int32_t i = 0; i < count; ++i)
            bytes[i] = bytes[i] != 0 ? 1 : 0;
    return array;
}
} // namespace

// Returns true only if the method ran without an exception. The stream must stand at the first
// parameter.
bool InvokeNetworkScriptMethod(MonoBehaviour& behaviour, ScriptingMethodHandle method,
                               RakNet::BitStream& stream, const RakNet::SystemAddress& sender,
                               const NetworkViewID& viewID, double timeStampMs,
                               const Object* errorObject)
{
    const ScriptingManager* scripting = GetScriptingManagerPtr();
    if (method.IsNull() || scripting == nullptr)
        return false;
    const CommonClassTable& classes = scripting->GetCommonClasses();
    ScriptingInvocation invocation(method);
    invocation.m_Target = behaviour.GetInstance();
    invocation.m_ObjectInstanceID = behaviour.GetInstanceID();
    ScriptCallArguments& arguments = invocation.Arguments();
    // The arguments hold pointers into this pool, so it has to live until Invoke is done and
    // cannot move into the loop.
    ScratchPool pool;
    // Reads from the same stream as the string and array code below, so values come out in
    // parameter order whichever of them does the reading.
    NetworkStatePacker packer(stream, true);

    const int count = ScriptingMethodGetParamCount(method.method);
    // A method with too many parameters skips the loop and ends in the mismatch report.
    bool matched = count <= ScriptCallArguments::kMaxArguments;
    for (int i = 0; matched && i < count; ++i)
    {
        const ScriptingTypePtr type = ScriptingMethodGetParamType(method.method, i);
        // A missing type becomes -1, which falls to the default case and counts as a mismatch.
        switch (type != nullptr ? ScriptingTypeGetTypeEnum(type) : -1)
        {
        case kScriptingTypeBoolean:
        {
            bool value = false;
            packer.PackBool(value);
            arguments.AddBoolean(value);
            break;
        }
        case kScriptingTypeI4:
        {
            std::int32_t value = 0;
            packer.PackInt(value);
            arguments.AddInt(value);
            break;
        }
        case kScriptingTypeR4:
        {
            float value = 0.0f;
            packer.PackFloat(value, 0.0f);
            arguments.AddFloat(value);
            break;
        }
        case kScriptingTypeString:
        {
            std::string text;
            const bool decoded = RakNet::StringCompressor::Decode(stream, text);
            // A string that cannot be decoded is passed as null and does not by itself stop the
            // call.
            arguments.AddString(decoded ? text.c_str() : nullptr);
            break;
        }
        case kScriptingTypeValueType:
        {
            const ScriptingClassPtr klass = ScriptingClassFromType(type);
            if (klass != nullptr && klass == classes.m_NetworkPlayer)
            {
                std::int32_t* player = pool.New<std::int32_t>(0);
                packer.PackInt(*player);
                arguments.AddStruct(player);
            }
            else if (klass != nullptr && klass == classes.m_NetworkViewID)
            {
                NetworkViewID* id = pool.New(NetworkViewID());
                packer.PackViewID(*id);
                arguments.AddStruct(id);
            }
            else if (klass != nullptr && klass == classes.m_Vector3)
            {
                Vector3f* value = pool.New(Vector3f(0.0f, 0.0f, 0.0f));
                packer.PackVector3(*value, 0.0f);
                arguments.AddStruct(value);
            }
            else if (klass != nullptr && klass == classes.m_Quaternion)
            {
                Quaternionf* value = pool.New(Quaternionf());
                packer.PackQuaternion(*value, 0.0f);
                arguments.AddStruct(value);
            }
            else if (klass != nullptr && klass == classes.m_NetworkMessageInfo)
            {
                // Takes nothing from the stream, so the method may declare it at any position
                // without the sender knowing. The time is converted from milliseconds, 2500
                // becoming 2.5, and the sender is -1 when there is no manager.
                NetworkMessageInfo info;
                info.timeStamp = timeStampMs / 1000.0;
                const NetworkManager* manager = GetNetworkManagerIfExists();
                info.sender = manager != nullptr ? manager->GetPlayerIDFromAddress(sender) : -1;
                info.viewID = viewID;
                arguments.AddStruct(pool.New(info));
            }
            else
                matched = false;
            break;
        }
        case kScriptingTypeSzArray:
        {
            const ScriptingClassPtr element = ScriptingTypeGetClassOrElementClass(type);
            const std::size_t size = ArrayElementSize(element, classes);
            if (size == 0)
            {
                matched = false;
                break;
            }
            ScriptingArrayPtr array =
                ReadArray(stream, element, size, element == classes.m_SystemBoolean);
            if (array == nullptr)
                matched = false;
            else
                arguments.AddArray(array);
            break;
        }
        default:
            matched = false;
            break;
        }
    }
    // The packer's state is asked once, after all parameters, so a failed read in the loop shows
    // up here and the values decoded so far are dropped.
    if (!matched || !packer.IsOk())
    {
        NetworkReport(kNetworkErrorForObject,
                      errorObject != nullptr ? errorObject->GetInstanceID() : kInstanceIDNone,
                      "Failed to invoke arriving RPC method because the parameters didn't match "
                      "the function declaration. '%s' of '%s'.",
                      ScriptingMethodGetName(method.method),
                      ScriptingClassGetName(ScriptingMethodGetClass(method.method)));
        return false;
    }
    ScriptingExceptionPtr exception = nullptr;
    const ScriptingObjectPtr result = invocation.Invoke(exception);
    // A method that threw counts as failed, and its result is not looked at.
    if (exception != nullptr)
        return false;
    // A method written as a coroutine returns its enumerator without having run its body, so it
    // has to be started here.
    if (result != nullptr)
        StartCoroutineIfEnumerator(behaviour, method, result);
    return true;
}
