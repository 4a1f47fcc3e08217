// OrvixEngine.WWW: fetches a URL (http, https or file): the transfer starts
// in the constructor, the engine's request does the work, and scripts poll
// isDone or yield the WWW from a coroutine. What lives only here: reading
// the response headers into a dictionary, choosing the text encoding from
// the content type, flattening request headers, and URL escaping.
//
// The first field holds one reference of the native request; Dispose (with
// cancel) or the finaliser (without, on the finaliser thread) gives it up
// and zeroes the field, after which every engine member raises
// NullReferenceException "WWW class has already been disposed.".
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Dictionary.h"
#include "Platform/ScriptRuntime/BaseLibrary/Encoding.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/OrvixEngine/Hash128.h"

#include <cstdint>

namespace OrvixEngine
{
struct AssetBundle;
struct Texture2D;
struct WWWForm;

struct WWW : System::Object
{
    typedef ScriptArray<std::uint8_t> Bytes;
    typedef System::Collections::Generic::Dictionary<System::String*, System::String*> Headers;

    void* m_Ptr;

    void Ctor(System::String* url);
    // Posts the form's body with its content-type header; a null form raises
    // NullReferenceException.
    void Ctor(System::String* url, WWWForm* form);
    // Posts the bytes (null: a plain GET) with the headers (null: none).
    void Ctor(System::String* url, Bytes* postData, Headers* headers);
    // An asset bundle through the download cache, kept under the URL and
    // the version hash; crc 0 checks nothing.
    void Ctor(System::String* url, Hash128 hash, std::uint32_t crc);

    // The version number becomes the hash (0, 0, 0, version).
    static WWW* LoadFromCacheOrDownload(System::String* url, std::int32_t version);
    static WWW* LoadFromCacheOrDownload(System::String* url, std::int32_t version, std::uint32_t crc);
    static WWW* LoadFromCacheOrDownload(System::String* url, Hash128 hash);
    static WWW* LoadFromCacheOrDownload(System::String* url, Hash128 hash, std::uint32_t crc);

    // Cancels an unfinished transfer and gives the request up; twice is harmless.
    void Dispose();
    void Finalize_Impl();

    bool get_isDone();
    float get_progress();
    // Null without an error.
    System::String* get_error();
    System::String* get_url();
    // A new array on every call: empty before the transfer ended; after a
    // failure whatever arrived.
    Bytes* get_bytes();
    // 0 until the transfer ended.
    std::int32_t get_size();
    // A new readable texture on every call: the downloaded PNG or JPEG, else
    // the engine's 8 x 8 placeholder.
    Texture2D* get_texture();
    Texture2D* GetTexture(bool markNonReadable);
    // The downloaded bundle once the transfer ended, else null; the only
    // result of a request through the download cache.
    AssetBundle* get_assetBundle();
    // Upper-cased names to values; OrvixException before the transfer is done.
    Headers* get_responseHeaders();
    System::String* get_responseHeadersString();
    // The body decoded by the charset of its content type (UTF-8 when it
    // names none or one unknown); OrvixException before the transfer is done.
    System::String* get_text();

    // URL escaping of the text's bytes in the encoding (UTF-8 by default):
    // null stays null, "" stays "", a null encoding gives null.
    static System::String* EscapeURL(System::String* s);
    static System::String* EscapeURL(System::String* s, System::Text::Encoding* e);
    static System::Text::Encoding* get_DefaultEncoding();

    // The transport's header text: a first line starting "HTTP" is kept
    // whole under "STATUS"; every other "name: value" line goes under the
    // upper-cased name, the last repeat winning; other lines are skipped.
    // Null raises ArgumentException.
    static Headers* ParseResponseHeaderString(System::String* text);
    // Name, value, name, value... in the dictionary's order; null for null.
    static ScriptArray<System::String*>* FlattenedHeadersFrom(Headers* headers);
    System::Text::Encoding* GetTextEncoder();

    void InitWWW(System::String* url, Bytes* postData, ScriptArray<System::String*>* iHeaders);
    // The hash goes by address, so this one is called from C++ only.
    static void INTERNAL_CALL_WWW(WWW* self, System::String* url, Hash128* hash, std::uint32_t crc);
    void DestroyWWW(bool cancel);
};
} // namespace OrvixEngine
