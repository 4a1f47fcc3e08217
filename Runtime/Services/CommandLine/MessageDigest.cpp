/*
 * Digests are computed through function pointers looked up at run time. Both public functions call
 * ComputeDigest, which gets the pointers from GetCryptoLibrary; the first such call opens the
 * library. The outcome of that one attempt is kept, so after a failure later digests return false
 * without trying again.
 */
#include "Runtime/Services/CommandLine/MessageDigest.h"

#include "Runtime/Base/Diagnostics/Check.h"

#include <openssl/evp.h>

#include <dlfcn.h>

#include <cstring>
#include <mutex>

namespace
{
// The soname of the libcrypto the package list installs.
constexpr const char* kCryptoSoname = "libcrypto.so.3";

// dlsym gives untyped addresses, so nothing checks these signatures: they must match the library's
// own declarations.
struct CryptoLibrary
{
    int (*digest)(const void*, std::size_t, unsigned char*, unsigned int*, const EVP_MD*, ENGINE*);
    const EVP_MD* (*md5)();
    const EVP_MD* (*sha1)();
};

// Function is deduced from the field passed in, so each address is cast to that field's exact
// type.
template <typename Function> bool Resolve(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    ORVIX_CHECK(function != nullptr, false, "digests are unavailable: %s has no %s", kCryptoSoname,
                name);
    return true;
}

bool Open(CryptoLibrary& api)
{
    // RTLD_NOW binds the symbols here, so an unresolved one fails the open instead of a later
    // call. RTLD_LOCAL keeps the library's symbols from resolving references in libraries loaded
    // afterwards.
    void* library = dlopen(kCryptoSoname, RTLD_NOW | RTLD_LOCAL);
    // Read straight after the failure, before another dl call can replace the message.
    const char* reason = library == nullptr ? dlerror() : nullptr;
    ORVIX_CHECK(library != nullptr, false, "digests are unavailable: %s could not be opened (%s)",
                kCryptoSoname, reason != nullptr ? reason : "no reason given");
    if (Resolve(library, "EVP_Digest", api.digest) && Resolve(library, "EVP_md5", api.md5) &&
        Resolve(library, "EVP_sha1", api.sha1))
        return true;
    // Fields already resolved now point into a closed library; the false result keeps
    // GetCryptoLibrary from handing them out.
    dlclose(library);
    return false;
}

// Opened once per process and kept to its end; null when it cannot be.
const CryptoLibrary* GetCryptoLibrary()
{
    static CryptoLibrary s_Library;
    static bool s_Opened = false;
    static std::once_flag s_Once;
    // Threads that arrive during the first open wait here, so the plain flag is complete when they
    // read it.
    std::call_once(s_Once, [] { s_Opened = Open(s_Library); });
    return s_Opened ? &s_Library : nullptr;
}

bool ComputeDigest(const void* data, std::size_t length, unsigned char* digest,
                   std::size_t digestBytes, bool sha1)
{
    // Zeroed first so that the early return below leaves no stale bytes.
    std::memset(digest, 0, digestBytes);
    const CryptoLibrary* api = GetCryptoLibrary();
    if (api == nullptr)
        return false;
    unsigned int size = 0;
    const bool done =
        api->digest(data, length, digest, &size, sha1 ? api->sha1() : api->md5(), nullptr) == 1;
    // Clears whatever a failed call may have written before the failure is reported.
    if (!done || size != digestBytes)
        std::memset(digest, 0, digestBytes);
    ORVIX_CHECK(done && size == digestBytes, false, "%s digest failed", sha1 ? "SHA-1" : "MD5");
    return true;
}
} // namespace

bool ComputeMD5Digest(const void* data, std::size_t length, std::uint8_t* digest)
{
    return ComputeDigest(data, length, digest, kMD5DigestBytes, false);
}

bool ComputeSHA1Digest(const void* data, std::size_t length, std::uint8_t* digest)
{
    return ComputeDigest(data, length, digest, kSHA1DigestBytes, true);
}
