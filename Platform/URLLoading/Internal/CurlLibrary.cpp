/*
 * Loads libcurl at run time and hands out a table of its functions. Open loads the shared library,
 * fills the table through Resolve and runs curl's global initialisation, in that order, because
 * the initialiser is itself one of the looked-up functions. GetCurlLibrary runs Open once per
 * process and remembers the outcome, so a failure is final: later callers get null without another
 * attempt.
 */
#include "Platform/URLLoading/Internal/CurlLibrary.h"

#include "Runtime/Base/Diagnostics/Check.h"

#include <dlfcn.h>

#include <mutex>

namespace
{
// The soname of the libcurl the package list installs.
constexpr const char* kCurlSoname = "libcurl.so.4";

// The function type is deduced from the variable passed in, and the cast checks nothing, so a
// field's declared signature must match curl's own.
template <typename Function> bool Resolve(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    ORVIX_CHECK(function != nullptr, false, "URL loading is unavailable: %s has no %s", kCurlSoname,
                name);
    return true;
}

bool Open(CurlLibrary& api)
{
    // RTLD_NOW binds every symbol here, so a broken dependency shows up as a failed open and not
    // in the middle of a transfer.
    void* library = dlopen(kCurlSoname, RTLD_NOW | RTLD_LOCAL);
    // Read at once, since a later dl call would replace the message; it may be null.
    const char* reason = library == nullptr ? dlerror() : nullptr;
    ORVIX_CHECK(library != nullptr, false,
                "URL loading is unavailable: %s could not be opened (%s)", kCurlSoname,
                reason != nullptr ? reason : "no reason given");
    CURLcode (*globalInit)(long) = nullptr;
    // The chain stops at the first missing name, so one absence gives one report.
    const bool resolved = Resolve(library, "curl_global_init", globalInit) &&
                          Resolve(library, "curl_easy_init", api.easyInit) &&
                          Resolve(library, "curl_easy_cleanup", api.easyCleanup) &&
                          Resolve(library, "curl_easy_setopt", api.easySetopt) &&
                          Resolve(library, "curl_easy_getinfo", api.easyGetinfo) &&
                          Resolve(library, "curl_easy_perform", api.easyPerform) &&
                          Resolve(library, "curl_easy_strerror", api.easyStrerror) &&
                          Resolve(library, "curl_slist_append", api.slistAppend) &&
                          Resolve(library, "curl_slist_free_all", api.slistFreeAll) &&
                          Resolve(library, "curl_multi_init", api.multiInit) &&
                          Resolve(library, "curl_multi_cleanup", api.multiCleanup) &&
                          Resolve(library, "curl_multi_add_handle", api.multiAddHandle) &&
                          Resolve(library, "curl_multi_remove_handle", api.multiRemoveHandle) &&
                          Resolve(library, "curl_multi_perform", api.multiPerform) &&
                          Resolve(library, "curl_multi_poll", api.multiPoll) &&
                          Resolve(library, "curl_multi_info_read", api.multiInfoRead);
    if (!resolved)
    {
        dlclose(library);
        return false;
    }
    const CURLcode initialised = globalInit(CURL_GLOBAL_DEFAULT);
    // Left open on failure too: curl's global state may hold on to it.
    ORVIX_CHECK(initialised == CURLE_OK, false,
                "URL loading is unavailable: curl's global initialisation failed (code %d)",
                static_cast<int>(initialised));
    return true;
}
} // namespace

const CurlLibrary* GetCurlLibrary()
{
    static CurlLibrary s_Library;
    static bool s_Opened = false;
    static std::once_flag s_Once;
    // Threads that arrive during the first call wait for it, then see the finished table and flag.
    std::call_once(s_Once, [] { s_Opened = Open(s_Library); });
    return s_Opened ? &s_Library : nullptr;
}
