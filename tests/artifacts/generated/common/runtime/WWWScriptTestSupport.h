// Shared by the download tests of the scripting API: managed byte arrays to
// and from native bytes, the message of a raised NullReferenceException, and a
// native request the test drives (installed as the WWW factory).
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Runtime/Services/WWW/WWW.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Turns strings into managed byte arrays and back, reports a raised script exception as text, and
// stands in for the native download. While a ScriptedWWWFactory lives, requests are made through
// Create, and the constructor stores the newest one in s_Last. A test reaches its request through
// that pointer and calls Finish before it reads results. The static pointer and counters are
// shared by all tests in the process and are not reset here, so compare the counters as
// differences.
inline ScriptArray<std::uint8_t>* ManagedBytes(const std::string& bytes)
{
    auto* array = ScriptArrayNew<std::uint8_t>(static_cast<std::int64_t>(bytes.size()));
    // For zero bytes the copy is skipped and Data() is not asked for, so an empty string simply
    // gives an array of length 0.
    if (!bytes.empty())
        std::memcpy(array->Data(), bytes.data(), bytes.size());
    return array;
}

inline std::string NativeBytes(ScriptArray<std::uint8_t>* array)
{
    // The marker keeps a null array apart from an empty one, which gives "".
    if (array == nullptr)
        return "<null>";
    // The length is passed explicitly, so zero bytes inside the array survive: 00 01 ff gives a
    // string of three characters.
    return std::string(reinterpret_cast<const char*>(array->Data()),
                       static_cast<std::size_t>(array->Length()));
}

// "" when nothing was raised; the class name for other exceptions.
template <class Call> std::string RaisedNullReferenceMessage(Call call)
{
    try
    {
        call();
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        if (auto* nullReference = ScriptCatch<System::NullReferenceException>(wrapper))
            return ScriptStringToUTF8(nullReference->get_Message());
        return wrapper.what();
    }
    return "";
}

template <class Call> std::string RaisedText(Call call)
{
    try
    {
        call();
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        // The text is returned whatever the exception's type, so callers can compare the whole of
        // it or just its beginning.
        return wrapper.what();
    }
    return "";
}

// A request whose state the test sets. It records what it was made with,
// whether it was cancelled, and its deletion.
class ScriptedWWW : public WWW
{
public:
    ScriptedWWW(const char* url, const void* postData, std::int32_t postLength,
                const WWWHeaders& headers)
        : WWW(false, 0, 0, 0), m_Url(url), m_Headers(headers), m_PostLength(postLength)
    {
        // The length is checked before the cast because a negative one would become a huge size_t.
        // m_PostLength keeps the length as it was passed, even when m_Post stays empty.
        if (postData != nullptr && postLength > 0)
            m_Post.assign(static_cast<const char*>(postData), static_cast<std::size_t>(postLength));
        // The newest request replaces the earlier one, so a test with several requests must save
        // each pointer in turn. The destructor does not clear it: use it only while the request
        // exists.
        s_Last = this;
        ++s_Made;
    }
    ~ScriptedWWW() override { ++s_Deleted; }

    const std::uint8_t* GetData() override
    {
        // m_HasData, not the size, decides: before Finish the result is null, while Finish("")
        // gives a non-null pointer with size 0. The bytes belong to m_Data and stay valid until
        // the next Finish or the deletion.
        return m_HasData ? reinterpret_cast<const std::uint8_t*>(m_Data.data()) : nullptr;
    }
    const std::uint8_t* GetPartialData() override { return GetData(); }
    std::int32_t GetSize() override { return static_cast<std::int32_t>(m_Data.size()); }
    std::int32_t GetPartialSize() override { return GetSize(); }
    double GetETA() override { return 0.0; }
    void LockPartialData() override {}
    void UnlockPartialData() override {}
    // Cancelling only records the call; progress and completion still depend on Finish.
    void Cancel() override { m_Cancelled = true; }
    float GetProgress() override { return m_Done ? 1.0f : 0.25f; }
    float GetUploadProgress() override { return 1.0f; }
    const char* GetUrl() override { return m_Url.c_str(); }
    std::string GetResponseHeaders() override { return m_ResponseHeaders; }
    bool HasDownloadedData() override { return m_Done; }
    // Returns at once even when unfinished, so call Finish before running code that expects the
    // data after this wait.
    void BlockUntilDone() override {}
    std::int32_t GetType() override { return m_Type; }
    bool IsDownloadDone() override { return m_Done; }

    // Finished with this body and header text.
    void Finish(const std::string& body, const std::string& headers = "")
    {
        // A second call replaces everything, and leaving out the headers clears the earlier ones.
        m_Data = body;
        m_HasData = true;
        m_ResponseHeaders = headers;
        m_Done = true;
    }

    std::string m_Url;
    WWWHeaders m_Headers;
    std::int32_t m_PostLength;
    std::string m_Post;
    std::string m_Data;
    std::string m_ResponseHeaders;
    bool m_HasData = false;
    bool m_Done = false;
    bool m_Cancelled = false;
    std::int32_t m_Type = kWWWTypePlatform;

    static inline ScriptedWWW* s_Last = nullptr;
    static inline int s_Made = 0;
    static inline int s_Deleted = 0;

    // The unnamed parameters only complete the factory signature; their values are dropped and not
    // recorded.
    static WWW* Create(const char* url, const void* postData, std::int32_t postLength,
                       const WWWHeaders& headers, bool, std::uint64_t, std::uint64_t, std::uint32_t)
    {
        return new ScriptedWWW(url, postData, postLength, headers);
    }
};

// Every CreateWWW makes a ScriptedWWW while it lives.
class ScriptedWWWFactory
{
public:
    ScriptedWWWFactory() : m_Previous(SetWWWFactory(&ScriptedWWW::Create)) {}
    // Puts back what SetWWWFactory returned on installation, so nested scopes must end in reverse
    // order, as locals do.
    ~ScriptedWWWFactory() { SetWWWFactory(m_Previous); }
    // A copy would run the destructor too and restore the factory a second time.
    ScriptedWWWFactory(const ScriptedWWWFactory&) = delete;
    ScriptedWWWFactory& operator=(const ScriptedWWWFactory&) = delete;

private:
    WWWFactoryFunction m_Previous;
};
