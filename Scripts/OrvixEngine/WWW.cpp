/*
 * Hands web requests to the engine through named bindings and does the surrounding text work in
 * script code. The constructors end in InitWWW or, for cached bundles, in INTERNAL_CALL_WWW, and
 * the accessors then query the engine with this object as the handle. Decoded text takes the
 * longest path: get_text checks completion, fetches the bytes and asks GetTextEncoder, which has
 * the raw header string parsed into a dictionary and looks up the content type. Neither the parsed
 * headers nor the chosen encoding is stored here, so each call repeats that work.
 */
#include "Scripts/OrvixEngine/WWW.h"

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/BaseLibrary/StringReader.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/AssetBundle.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/Object.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/WWWForm.h"
#include "Scripts/OrvixEngine/WWWTranscoder.h"

using OrvixEngine::WWW;
using System::String;
using System::Text::Encoding;

namespace
{
// Each binding pairs a C++ signature with the text that names the engine function, so the two must
// change together. A script Boolean crosses as a 32-bit integer: the wrappers below pass 1 or 0
// and test results against 0.
ScriptBinding<void(WWW*, String*, WWW::Bytes*, ScriptArray<String*>*)>
    s_InitWWW("OrvixEngine.WWW::InitWWW(System.String,System.Byte[],System.String[])");
ScriptBinding<void(WWW*, String*, OrvixEngine::Hash128*, std::uint32_t)> s_InternalCallWWW(
    "OrvixEngine.WWW::INTERNAL_CALL_WWW(OrvixEngine.WWW,System.String,OrvixEngine.Hash128&,System.UInt32)");
ScriptBinding<OrvixEngine::AssetBundle*(WWW*)> s_WWWAssetBundle("OrvixEngine.WWW::get_assetBundle()");
ScriptBinding<void(WWW*, std::int32_t)> s_DestroyWWW("OrvixEngine.WWW::DestroyWWW(System.Boolean)");
ScriptBinding<std::int32_t(WWW*)> s_WWWIsDone("OrvixEngine.WWW::get_isDone()");
ScriptBinding<float(WWW*)> s_WWWProgress("OrvixEngine.WWW::get_progress()");
ScriptBinding<String*(WWW*)> s_WWWError("OrvixEngine.WWW::get_error()");
ScriptBinding<String*(WWW*)> s_WWWUrl("OrvixEngine.WWW::get_url()");
ScriptBinding<WWW::Bytes*(WWW*)> s_WWWBytes("OrvixEngine.WWW::get_bytes()");
ScriptBinding<std::int32_t(WWW*)> s_WWWSize("OrvixEngine.WWW::get_size()");
ScriptBinding<OrvixEngine::Texture2D*(WWW*, std::int32_t)>
    s_WWWGetTexture("OrvixEngine.WWW::GetTexture(System.Boolean)");
ScriptBinding<String*(WWW*)>
    s_WWWResponseHeadersString("OrvixEngine.WWW::get_responseHeadersString()");

bool IsHeaderWhiteSpace(char16_t c)
{
    // 0x85 (next line) and 0xA0 (no-break space) are the white space of Latin-1 beyond ASCII.
    // Wider Unicode spaces such as U+3000 are not accepted.
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f' ||
           c == 0x85 || c == 0xA0;
}

bool IsQuote(char16_t c)
{
    return c == u'\'' || c == u'"';
}

// The text without the leading and trailing characters the test accepts.
template <class Test> String* TrimHeaderText(String* text, Test test)
{
    const char16_t* chars = text->GetChars();
    std::int32_t begin = 0;
    std::int32_t end = text->GetLength();
    // The begin < end test also covers empty text and text made up wholly of accepted characters:
    // begin reaches end, the second loop does not run, and a zero-length substring results.
    while (begin < end && test(chars[begin]))
        ++begin;
    while (end > begin && test(chars[end - 1]))
        --end;
    return text->Substring(begin, end - begin);
}

char16_t FoldHeaderAsciiCase(char16_t c)
{
    // Only A to Z change, whatever the culture: 'C' becomes 'c', while accented letters stay as
    // they are and must match exactly.
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// Ordinal search ignoring the case of ASCII letters; -1 when absent.
std::int32_t IndexOfIgnoringCase(String* text, const char16_t* part, std::int32_t partLength)
{
    const char16_t* chars = text->GetChars();
    // The bound keeps chars[at + i] inside the text, and a part longer than the text skips the
    // loop and gives -1. Searching "text/html; Charset=x" for "charset" returns 11.
    for (std::int32_t at = 0; at + partLength <= text->GetLength(); ++at)
    {
        std::int32_t i = 0;
        while (i < partLength && FoldHeaderAsciiCase(chars[at + i]) == FoldHeaderAsciiCase(part[i]))
            ++i;
        if (i == partLength)
            return at;
    }
    return -1;
}
} // namespace

void WWW::Ctor(String* url)
{
    InitWWW(url, nullptr, nullptr);
}

void WWW::Ctor(String* url, WWWForm* form)
{
    // Checked before the form is first used, so a null form raises before any request is started.
    ScriptNullCheck(form);
    ScriptArray<String*>* flattened = FlattenedHeadersFrom(form->get_headers());
    Bytes* body = form->get_data();
    InitWWW(url, body, flattened);
}

void WWW::Ctor(String* url, Bytes* postData, Headers* headers)
{
    // A null dictionary passes through the flattening as null, so no separate case is needed here.
    InitWWW(url, postData, FlattenedHeadersFrom(headers));
}

void WWW::Ctor(String* url, Hash128 hash, std::uint32_t crc)
{
    // The binding takes the hash by address. This local lives only until the constructor returns,
    // so the pointer is good for the call alone.
    Hash128 copy = hash;
    INTERNAL_CALL_WWW(this, url, &copy, crc);
}

WWW* WWW::LoadFromCacheOrDownload(String* url, std::int32_t version)
{
    return LoadFromCacheOrDownload(url, version, 0u);
}

WWW* WWW::LoadFromCacheOrDownload(String* url, std::int32_t version, std::uint32_t crc)
{
    Hash128 hash;
    // The cast wraps negative versions instead of rejecting them: -1 becomes 0xFFFFFFFF, so
    // different version numbers still give different hashes.
    hash.Ctor(0u, 0u, 0u, static_cast<std::uint32_t>(version));
    return LoadFromCacheOrDownload(url, hash, crc);
}

WWW* WWW::LoadFromCacheOrDownload(String* url, Hash128 hash)
{
    return LoadFromCacheOrDownload(url, hash, 0u);
}

WWW* WWW::LoadFromCacheOrDownload(String* url, Hash128 hash, std::uint32_t crc)
{
    // The other three overloads all arrive here. ScriptNew picks the constructor taking a hash and
    // crc, so the request has already gone to the engine when the object is returned.
    return ScriptNew<WWW>(url, hash, crc);
}

void WWW::INTERNAL_CALL_WWW(WWW* self, String* url, Hash128* hash, std::uint32_t crc)
{
    s_InternalCallWWW(self, url, hash, crc);
}

OrvixEngine::AssetBundle* WWW::get_assetBundle()
{
    return s_WWWAssetBundle(this);
}

void WWW::Dispose()
{
    DestroyWWW(true);
}

void WWW::Finalize_Impl()
{
    // The base finaliser runs even when the release raises.
    try
    {
        DestroyWWW(false);
    }
    catch (...)
    {
        // The base call appears twice because C++ has no finally: here before the rethrow, and
        // below on the normal path.
        System::Object::Finalize_Impl();
        throw;
    }
    System::Object::Finalize_Impl();
}

bool WWW::get_isDone()
{
    return s_WWWIsDone(this) != 0;
}

float WWW::get_progress()
{
    return s_WWWProgress(this);
}

String* WWW::get_error()
{
    return s_WWWError(this);
}

String* WWW::get_url()
{
    return s_WWWUrl(this);
}

WWW::Bytes* WWW::get_bytes()
{
    return s_WWWBytes(this);
}

std::int32_t WWW::get_size()
{
    return s_WWWSize(this);
}

OrvixEngine::Texture2D* WWW::get_texture()
{
    return GetTexture(false);
}

OrvixEngine::Texture2D* WWW::GetTexture(bool markNonReadable)
{
    return s_WWWGetTexture(this, markNonReadable ? 1 : 0);
}

WWW::Headers* WWW::get_responseHeaders()
{
    // The completion test sits here because get_responseHeadersString has none of its own and asks
    // the engine directly.
    if (!get_isDone())
        ScriptRaise<OrvixEngine::OrvixException>("WWW is not finished downloading yet");
    return ParseResponseHeaderString(get_responseHeadersString());
}

String* WWW::get_responseHeadersString()
{
    return s_WWWResponseHeadersString(this);
}

String* WWW::get_text()
{
    // Tested before the bytes are fetched, since get_bytes does not raise for an unfinished
    // transfer. GetTextEncoder meets the same test again through get_responseHeaders, whose
    // message differs slightly.
    if (!get_isDone())
        ScriptRaise<OrvixEngine::OrvixException>("WWW is not ready downloading yet");
    Bytes* bytes = get_bytes();
    const std::int32_t length = ScriptNullCheck(bytes)->Length();
    return GetTextEncoder()->GetString(bytes, 0, length);
}

String* WWW::EscapeURL(String* s)
{
    return EscapeURL(s, Encoding::get_UTF8());
}

String* WWW::EscapeURL(String* s, Encoding* e)
{
    // The order of the tests decides mixed cases: null text wins over everything, and empty text
    // with a null encoding gives "" because the encoding is looked at last.
    if (s == nullptr)
        return nullptr;
    if (s->GetLength() == 0)
        return String::get_Empty();
    if (e == nullptr)
        return nullptr;
    return WWWTranscoder::URLEncode(s, e);
}

Encoding* WWW::get_DefaultEncoding()
{
    // Separate from the fallback in GetTextEncoder, which is UTF-8.
    return Encoding::get_ASCII();
}

WWW::Headers* WWW::ParseResponseHeaderString(String* text)
{
    if (text == nullptr)
        ScriptRaise<System::ArgumentException>("input was null to ParseResponseHeaderString");
    auto* headers = ScriptNew<Headers>();
    auto* reader = ScriptNew<System::IO::StringReader>(text);
    // Limits the status test to the first line. A later line such as "HTTP/1.1 200 OK" is handled
    // as an ordinary header and, having no ": ", is skipped.
    bool isFirstLine = true;
    while (String* line = reader->ReadLine())
    {
        if (isFirstLine && line->StartsWith(ORVIX_STR("HTTP")))
        {
            isFirstLine = false;
            headers->set_Item(ORVIX_STR("STATUS"), line);
            continue;
        }
        isFirstLine = false;
        // Splits at the first ": ", so the value may contain further ones. In "Content-Type:
        // text/html" the separator is at 12, the key is the first 12 characters and the value
        // starts at 14. A line like "X:1", without the space, is skipped.
        const std::int32_t separator = line->IndexOf(ORVIX_STR(": "));
        if (separator == -1)
            continue;
        String* key = line->Substring(0, separator)->ToUpper();
        String* value = line->Substring(separator + 2);
        // Assigning through set_Item replaces an earlier entry, so of two Set-Cookie lines only
        // the second remains.
        headers->set_Item(key, value);
    }
    return headers;
}

ScriptArray<String*>* WWW::FlattenedHeadersFrom(Headers* headers)
{
    if (headers == nullptr)
        return nullptr;
    // Widened to 64 bits before doubling, so the multiplication cannot overflow a 32-bit count.
    // Three headers need six slots.
    auto* flattened = ScriptArrayNew<String*>(static_cast<std::int64_t>(headers->get_Count()) * 2);
    std::int32_t index = 0;
    for (auto entry : *headers)
    {
        // Entry n fills slots 2n and 2n + 1, so index ends equal to the array's length.
        flattened->At(index++) = entry.Key;
        flattened->At(index++) = entry.Value;
    }
    return flattened;
}

Encoding* WWW::GetTextEncoder()
{
    // The parser upper-cases header names: "Content-Type" is found as this.
    String* contentType = nullptr;
    // Raises if the transfer is unfinished, because get_responseHeaders does. A response without a
    // content type is read as UTF-8.
    if (!get_responseHeaders()->TryGetValue(ORVIX_STR("CONTENT-TYPE"), contentType))
        return Encoding::get_UTF8();
    static constexpr char16_t kCharset[] = u"charset";
    // The 7 is the length of "charset" without its terminator and must follow any change to the
    // array.
    const std::int32_t charsetAt = IndexOfIgnoringCase(ScriptNullCheck(contentType), kCharset, 7);
    if (charsetAt == -1)
        return Encoding::get_UTF8();
    // Starting at the charset match skips the '=' of earlier parameters: in "text/html; a=b;
    // charset=utf-8" the second '=' is found.
    const std::int32_t equalsAt = contentType->IndexOf(u'=', charsetAt);
    if (equalsAt == -1)
        return Encoding::get_UTF8();
    // Takes everything after the '=', then strips outer white space, quotes, and white space
    // inside the quotes, so "charset= ' utf-8 '" yields utf-8.
    String* name = TrimHeaderText(contentType->Substring(equalsAt + 1), IsHeaderWhiteSpace);
    name = TrimHeaderText(TrimHeaderText(name, IsQuote), IsHeaderWhiteSpace);
    // Drops any parameters that follow: "utf-8; a=b" is cut to "utf-8".
    const std::int32_t semicolonAt = name->IndexOf(u';');
    if (semicolonAt > -1)
        name = name->Substring(0, semicolonAt);
    try
    {
        return Encoding::GetEncoding(name);
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        // Only an ArgumentException, raised for a name the runtime does not accept, leads to the
        // fallback. Any other script exception continues to the caller unchanged.
        if (ScriptCatch<System::ArgumentException>(wrapper) == nullptr)
            throw;
        OrvixEngine::Debug::Log(String::Concat("Unsupported encoding: '", name,
                                               "' in the response's content type; reading it "
                                               "as UTF-8."));
        return Encoding::get_UTF8();
    }
}

void WWW::InitWWW(String* url, Bytes* postData, ScriptArray<String*>* iHeaders)
{
    s_InitWWW(this, url, postData, iHeaders);
}

void WWW::DestroyWWW(bool cancel)
{
    s_DestroyWWW(this, cancel ? 1 : 0);
}

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::WWW, "OrvixEngine.dll", "OrvixEngine")
{
    using W = OrvixEngine::WWW;
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    // Lets scripts release the request through IDisposable, as a using statement does.
    builder.Interface<System::IDisposable>();
    ORVIX_PRIVATE_FIELDS(m_Ptr);
    ORVIX_CONSTRUCTOR(String*);
    ORVIX_CONSTRUCTOR(String*, OrvixEngine::WWWForm*);
    ORVIX_CONSTRUCTOR(String*, W::Bytes*, W::Headers*);
    ORVIX_CONSTRUCTOR(String*, OrvixEngine::Hash128, std::uint32_t);
    // The casts select one overload each; all four are registered under the same script name and
    // told apart by their parameters.
    builder.Method<static_cast<W* (*)(String*, std::int32_t)>(&W::LoadFromCacheOrDownload)>(
        "LoadFromCacheOrDownload");
    builder.Method<static_cast<W* (*)(String*, std::int32_t, std::uint32_t)>(&W::LoadFromCacheOrDownload)>(
        "LoadFromCacheOrDownload");
    builder.Method<static_cast<W* (*)(String*, OrvixEngine::Hash128)>(&W::LoadFromCacheOrDownload)>(
        "LoadFromCacheOrDownload");
    builder.Method<static_cast<W* (*)(String*, OrvixEngine::Hash128, std::uint32_t)>(
        &W::LoadFromCacheOrDownload)>("LoadFromCacheOrDownload");
    ORVIX_METHODS(Dispose);
    ORVIX_OVERRIDES(Finalize);
    ORVIX_METHODS(get_assetBundle);
    ORVIX_METHODS(get_isDone, get_progress, get_error, get_url, get_bytes, get_size, get_texture,
                  GetTexture, get_responseHeaders, get_responseHeadersString, get_text);
    builder.Method<static_cast<String* (*)(String*)>(&W::EscapeURL)>("EscapeURL");
    builder.Method<static_cast<String* (*)(String*, Encoding*)>(&W::EscapeURL)>("EscapeURL");
    // INTERNAL_CALL_WWW is left out of this list, as its hash parameter is a raw pointer.
    ORVIX_METHODS(get_DefaultEncoding, ParseResponseHeaderString, FlattenedHeadersFrom,
                  GetTextEncoder, InitWWW, DestroyWWW);
}
} // namespace
