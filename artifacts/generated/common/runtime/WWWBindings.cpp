// Native bodies of OrvixEngine.WWW (creating and giving up requests, their
// state, bytes, headers and texture) and OrvixEngine.Hash128 (text form and
// parsing). The managed WWW holds one reference of its request in its first
// field (ManagedNativeField.h).
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Memory/MemoryLabel.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Mono/ICallString.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Services/AssetBundles/WWWCached.h"
#include "Runtime/Services/CommandLine/SmallUtilities.h"
#include "Runtime/Services/WWW/WWW.h"
#include "Runtime/Textures/Texture2D/LoadImage.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/ManagedNativeField.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace
{
// The managed Hash128: four words whose little-endian image is the 16 bytes.
struct ScriptHash128Words
{
    std::uint32_t words[4];
};
// Hash128ParseBody and WWWCachedInitBody copy raw bytes between the two types, so a size
// difference would run past the end of one of them.
static_assert(sizeof(ScriptHash128Words) == sizeof(Hash128));

constexpr char kCachedDataOnlyAsBundle[] =
    "WWWCached data can only be accessed using the assetBundle property!";
constexpr char kNoCrossDomainPolicy[] = "No valid crossdomain policy available to allow access";

// The text is parsed into 16 bytes, which are then copied unchanged into the words. On a
// little-endian machine the leading bytes 01 02 00 00 become words[0] = 0x0201.
ScriptHash128Words Hash128ParseBody(ICallString text)
{
    const Hash128 hash = StringToHash128(text.ToUTF8());
    ScriptHash128Words words;
    std::memcpy(&words, hash.bytes, sizeof(words));
    return words;
}

// The managed side passes the hash as four separate words here, not as a struct, so their order
// must stay that of ScriptHash128Words.
ScriptingStringPtr Hash128ToStringBody(std::uint32_t w0, std::uint32_t w1, std::uint32_t w2,
                                       std::uint32_t w3)
{
    return ScriptingStringNew(Hash128FromWordsToString(w0, w1, w2, w3).c_str());
}

// Builds a request from the URL, an optional body and a flat array of headers, then puts it in the
// managed field. The new request is made before the one already held is released.
void WWWInitBody(ScriptingObjectPtr self, ICallString url, ScriptingArrayPtr postData,
                 ScriptingArrayPtr headerPairs)
{
    if (self == nullptr)
        RaiseNullException("WWW class has already been disposed.");
    const std::string urlText = url.ToUTF8();
    WWWHeaders headers;
    const std::int32_t pairCount = GetScriptingArrayLength(headerPairs);
    // Names sit at even indices and their values right after them. A trailing name without a value
    // is ignored: with length 5 the pairs (0,1) and (2,3) are read and element 4 is not.
    for (std::int32_t i = 0; i + 1 < pairCount; i += 2)
    {
        const auto name =
            static_cast<ScriptingStringPtr>(ScriptingArrayGetElementPtr(headerPairs, i));
        const auto value =
            static_cast<ScriptingStringPtr>(ScriptingArrayGetElementPtr(headerPairs, i + 1));
        headers[ScriptingStringToUTF8(name)] = ScriptingStringToUTF8(value);
    }
    const void* postBytes = nullptr;
    // A null body is passed on as a null pointer with length -1, which keeps it distinct from an
    // empty array, whose length is 0.
    std::int32_t postLength = -1;
    if (postData != nullptr)
    {
        postLength = ScriptingArrayGetLength(postData);
        // Points straight into the managed array's storage, with an element size of 1 because the
        // body is bytes; no copy is made here.
        postBytes = ScriptingArrayElementAddress(postData, 0, 1);
    }
    WWW* request = CreateWWW(urlText.c_str(), postBytes, postLength, headers, false, 0, 0, 0);
    // A request the object held already is given up, never leaked.
    if (WWW* previous = ReadManagedNativeField<WWW>(self))
        previous->Release();
    // The field now owns the creation reference. It is given back by WWWDestroyBody or by the next
    // init call on the same object.
    WriteManagedNativeField(self, request);
}

// A request through the download cache; the hash crosses as its 16 bytes,
// handed on as the two halves they hold in memory order.
void WWWCachedInitBody(ScriptingObjectPtr self, ICallString url, const ScriptHash128Words* hash,
                       std::uint32_t crc)
{
    if (self == nullptr)
        RaiseNullException("WWW class has already been disposed.");
    // When the hash pointer is null, this keeps its default-constructed value and the request is
    // still made.
    Hash128 bytes;
    if (hash != nullptr)
        std::memcpy(bytes.bytes, hash, sizeof(bytes.bytes));
    // The request keeps its own copy of the URL.
    const std::string urlText = url.ToUTF8();
    WWW* request = new WWWCached(urlText.c_str(), bytes.FirstHalf(), bytes.SecondHalf(), crc);
    if (WWW* previous = ReadManagedNativeField<WWW>(self))
        previous->Release();
    WriteManagedNativeField(self, request);
}

// Reads the field directly, not through NativeRequestOfManagedWWW, because that would raise on an
// object already disposed, while disposing twice has to stay quiet.
void WWWDestroyBody(ScriptingObjectPtr self, ScriptingBool cancel)
{
    WWW* request = ReadManagedNativeField<WWW>(self);
    if (request == nullptr)
        return;
    // Cleared first: every later body raises the disposed exception, and a
    // second call finds nothing to release.
    WriteManagedNativeField<WWW>(self, nullptr);
    // Cancelling has to come before Release, which may drop the last reference and end the
    // request.
    if (cancel != 0)
        request->Cancel();
    request->Release();
}

// Like the getters below, raises the disposed exception instead of answering for a request that is
// gone.
ScriptingBool WWWIsDoneBody(ScriptingObjectPtr self)
{
    return NativeRequestOfManagedWWW(self)->IsDone() ? 1 : 0;
}

float WWWProgressBody(ScriptingObjectPtr self)
{
    return NativeRequestOfManagedWWW(self)->GetProgress();
}

ScriptingStringPtr WWWUrlBody(ScriptingObjectPtr self)
{
    const char* url = NativeRequestOfManagedWWW(self)->GetUrl();
    // A missing URL becomes an empty string, so script code does not have to handle null here.
    return ScriptingStringNew(url != nullptr ? url : "");
}

ScriptingStringPtr WWWErrorBody(ScriptingObjectPtr self)
{
    const char* error = NativeRequestOfManagedWWW(self)->GetError();
    // Here null is kept, unlike in WWWUrlBody: it tells the script that there is no error, which
    // an empty string would blur.
    return error != nullptr ? ScriptingStringNew(error) : nullptr;
}

ScriptingStringPtr WWWResponseHeadersBody(ScriptingObjectPtr self)
{
    const std::string headers = NativeRequestOfManagedWWW(self)->GetResponseHeaders();
    // The length is passed explicitly, so the text is not cut at an embedded zero character.
    return ScriptingStringNewLength(headers.data(), headers.size());
}

// Reports 0 until the download is done, so a script does not see a partial count.
std::int32_t WWWSizeBody(ScriptingObjectPtr self)
{
    WWW* request = NativeRequestOfManagedWWW(self);
    return request->IsDownloadDone() ? request->GetSize() : 0;
}

// True (after the report) for a request whose data only the asset-bundle
// getter may read.
bool IsCachedOnlyRequest(WWW& request)
{
    // Callers test this before touching the request's data and return null when it is true. The
    // message is logged on each such access and no exception is raised.
    if (request.GetType() != kWWWTypeCached)
        return false;
    ReportLogMessage(kCachedDataOnlyAsBundle, 0, __FILE__, __LINE__, kLogModeError, 0);
    return true;
}

ScriptingClassPtr ByteClassForDownloads()
{
    // Looked up on the first call and kept. A failed lookup is kept too, after which WWWBytesBody
    // returns null on every call that gets this far.
    static ScriptingClassPtr s_ByteClass = FindScriptingClass("mscorlib.dll", "System", "Byte");
    return s_ByteClass;
}

// Returns a fresh managed copy of the downloaded bytes. The results differ by case: null for a
// cached request or a missing Byte class, an empty array while the transfer runs, and an exception
// when the security policy forbids access.
ScriptingArrayPtr WWWBytesBody(ScriptingObjectPtr self)
{
    WWW* request = NativeRequestOfManagedWWW(self);
    if (IsCachedOnlyRequest(*request))
        return nullptr;
    // Checked before the state of the transfer, so a forbidden request raises even while it is
    // still running.
    if (request->GetSecurityPolicy() != 1)
        RaiseSecurityException("%s", kNoCrossDomainPolicy);
    ScriptingClassPtr byteClass = ByteClassForDownloads();
    if (byteClass == nullptr)
        return nullptr;
    // Before the transfer ends nothing is handed out; after a failure
    // whatever arrived is, and the error text tells the caller.
    if (request->GetError() == nullptr && !request->IsDownloadDone())
        return ScriptingArrayNew(byteClass, 0);
    // Reached when the download is done or has failed. A failed request that received 300 bytes
    // yields those 300; one without a buffer yields an empty array.
    const std::uint8_t* data = request->GetData();
    const std::int32_t size = data != nullptr ? request->GetSize() : 0;
    ScriptingArrayPtr bytes = ScriptingArrayNew(byteClass, size > 0 ? size : 0);
    // An empty result skips the copy, since there is no element 0 to address and data may be null.
    if (size > 0)
        std::memcpy(ScriptingArrayElementAddress(bytes, 0, 1), data,
                    static_cast<std::size_t>(size));
    return bytes;
}

// Decodes the download into a new texture on each call. Unlike WWWBytesBody it does not raise on a
// forbidden policy: the image may be shown, but its pixels are closed to reading.
ScriptingObjectPtr WWWGetTextureBody(ScriptingObjectPtr self, ScriptingBool markNonReadable)
{
    WWW* request = NativeRequestOfManagedWWW(self);
    if (IsCachedOnlyRequest(*request))
        return nullptr;
    Texture2D* texture = NewTexture2DObject(kAfterLoadCreatedAtRuntime, kMemTexture);
    if (texture == nullptr)
        return nullptr;
    // Unfinished: no bytes, so the texture gets the placeholder image.
    const bool finished = request->IsDownloadDone();
    const std::uint8_t* data = finished ? request->GetData() : nullptr;
    const std::int32_t size = finished && data != nullptr ? request->GetSize() : 0;
    LoadImageAndUpload(*texture, data, size > 0 ? static_cast<std::size_t>(size) : 0, false,
                       markNonReadable != 0);
    // Done after the upload, so it holds even when the caller asked for a readable texture. Screen
    // reads are disallowed as well, because the image could otherwise be read back once it is
    // drawn.
    if (request->GetSecurityPolicy() != 1)
    {
        texture->SetIsReadable(false);
        DisallowScreenRead();
    }
    return GetOrCreateManagedWrapper(texture);
}

// The string must match the managed method's full name. The cast drops the function's type, so the
// compiler cannot notice when a body's parameters no longer fit the managed declaration; change
// both together.
void Register_OrvixEngine_Hash128_Parse()
{
    AddInternalCall("OrvixEngine.Hash128::Parse", reinterpret_cast<const void*>(&Hash128ParseBody));
}

void Register_OrvixEngine_Hash128_Internal_Hash128ToString()
{
    AddInternalCall("OrvixEngine.Hash128::Internal_Hash128ToString",
                    reinterpret_cast<const void*>(&Hash128ToStringBody));
}

void Register_OrvixEngine_WWW_InitWWW()
{
    AddInternalCall("OrvixEngine.WWW::InitWWW", reinterpret_cast<const void*>(&WWWInitBody));
}

// This name leads to the cached request, not the plain one; the managed side passes the hash by
// address, hence the pointer parameter.
void Register_OrvixEngine_WWW_INTERNAL_CALL_WWW()
{
    AddInternalCall("OrvixEngine.WWW::INTERNAL_CALL_WWW",
                    reinterpret_cast<const void*>(&WWWCachedInitBody));
}

void Register_OrvixEngine_WWW_DestroyWWW()
{
    AddInternalCall("OrvixEngine.WWW::DestroyWWW", reinterpret_cast<const void*>(&WWWDestroyBody));
}

void Register_OrvixEngine_WWW_get_isDone()
{
    AddInternalCall("OrvixEngine.WWW::get_isDone", reinterpret_cast<const void*>(&WWWIsDoneBody));
}

void Register_OrvixEngine_WWW_get_progress()
{
    AddInternalCall("OrvixEngine.WWW::get_progress",
                    reinterpret_cast<const void*>(&WWWProgressBody));
}

void Register_OrvixEngine_WWW_get_url()
{
    AddInternalCall("OrvixEngine.WWW::get_url", reinterpret_cast<const void*>(&WWWUrlBody));
}

void Register_OrvixEngine_WWW_get_error()
{
    AddInternalCall("OrvixEngine.WWW::get_error", reinterpret_cast<const void*>(&WWWErrorBody));
}

void Register_OrvixEngine_WWW_get_responseHeadersString()
{
    AddInternalCall("OrvixEngine.WWW::get_responseHeadersString",
                    reinterpret_cast<const void*>(&WWWResponseHeadersBody));
}

void Register_OrvixEngine_WWW_get_size()
{
    AddInternalCall("OrvixEngine.WWW::get_size", reinterpret_cast<const void*>(&WWWSizeBody));
}

void Register_OrvixEngine_WWW_get_bytes()
{
    AddInternalCall("OrvixEngine.WWW::get_bytes", reinterpret_cast<const void*>(&WWWBytesBody));
}

void Register_OrvixEngine_WWW_GetTexture()
{
    AddInternalCall("OrvixEngine.WWW::GetTexture",
                    reinterpret_cast<const void*>(&WWWGetTextureBody));
}

// A register function has to be listed here as well as defined, otherwise its managed method stays
// without a native body.
const ScriptBindingRegistrationFunction kWWWBindings[] = {
    &Register_OrvixEngine_Hash128_Parse,
    &Register_OrvixEngine_Hash128_Internal_Hash128ToString,
    &Register_OrvixEngine_WWW_InitWWW,
    &Register_OrvixEngine_WWW_INTERNAL_CALL_WWW,
    &Register_OrvixEngine_WWW_DestroyWWW,
    &Register_OrvixEngine_WWW_get_isDone,
    &Register_OrvixEngine_WWW_get_progress,
    &Register_OrvixEngine_WWW_get_url,
    &Register_OrvixEngine_WWW_get_error,
    &Register_OrvixEngine_WWW_get_responseHeadersString,
    &Register_OrvixEngine_WWW_get_size,
    &Register_OrvixEngine_WWW_get_bytes,
    &Register_OrvixEngine_WWW_GetTexture,
};
// An object at namespace scope, so the table is handed over without an explicit call from this
// code.
const ScriptBindingRegistrationList s_WWWBindings(kWWWBindings);
} // namespace

// Shared entry to the request for the getters above, and visible outside this unit. The pointer is
// borrowed: no reference is added, so it must not be kept beyond the managed object's own hold.
WWW* NativeRequestOfManagedWWW(ScriptingObjectPtr self)
{
    WWW* request = ReadManagedNativeField<WWW>(self);
    // Callers dereference the result without a check, so they rely on the raise not returning.
    if (request == nullptr)
        RaiseNullException("WWW class has already been disposed.");
    return request;
}
