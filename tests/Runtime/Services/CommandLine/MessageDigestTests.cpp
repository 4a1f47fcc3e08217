/*
 * Checks MD5 and SHA-1 against known digests, and that libcrypto enters the process with the first
 * digest. The load check searches the dynamic linker's list of loaded objects before and after the
 * digests are computed.
 */
#include "Runtime/Services/CommandLine/MessageDigest.h"

#include <gtest/gtest.h>

#include <link.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
bool IsCryptoLoaded()
{
    bool loaded = false;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* found)
        {
            if (info->dlpi_name != nullptr && std::strstr(info->dlpi_name, "libcrypto") != nullptr)
                *static_cast<bool*>(found) = true;
            // Zero tells dl_iterate_phdr to go on to the next object.
            return 0;
        },
        &loaded);
    return loaded;
}

std::string Hex(const std::uint8_t* bytes, std::size_t count)
{
    std::string text;
    // Room for two digits and the terminating zero.
    char pair[3];
    for (std::size_t i = 0; i < count; ++i)
    {
        // The padding keeps two digits per byte: 0x0a gives "0a", not "a".
        std::snprintf(pair, sizeof(pair), "%02x", bytes[i]);
        text += pair;
    }
    return text;
}

// The library is opened by the first digest, not with the program; the
// digests are the published ones (the last input spans two blocks).
TEST(MessageDigest, LibraryOpensOnFirstDigestAndDigestsMatchKnownValues)
{
    // Has to run before the first digest in the process; a library loaded earlier for another
    // reason fails it too.
    EXPECT_FALSE(IsCryptoLoaded());
    struct Case
    {
        std::string input;
        const char* md5;
        const char* sha1;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "8215ef0796a20bcaaae116d3876c664a", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    };
    for (const Case& c : cases)
    {
        std::uint8_t md5[kMD5DigestBytes];
        std::uint8_t sha1[kSHA1DigestBytes];
        ASSERT_TRUE(ComputeMD5Digest(c.input.data(), c.input.size(), md5));
        ASSERT_TRUE(ComputeSHA1Digest(c.input.data(), c.input.size(), sha1));
        EXPECT_EQ(c.md5, Hex(md5, sizeof(md5))) << c.input;
        EXPECT_EQ(c.sha1, Hex(sha1, sizeof(sha1))) << c.input;
    }
    EXPECT_TRUE(IsCryptoLoaded());
}
} // namespace
