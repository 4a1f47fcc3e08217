// The string cipher against vectors made apart with a command-line cipher
// tool for the pass phrase "orvix test phrase" (MD5 key
// 04cfdc2088f99b094bbe10e926b7f5e5) and the vector 01 02 .. 08.
#include "Scripts/Game/Utility/Tools/StringCipher.h"

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "tests/Platform/ScriptRuntime/ScriptTestHelpers.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using Kelvandor::StringCipher;
using namespace KelvandorTests;

// Gives eight consecutive bytes, so Vector(1) is 01 to 08 and Vector(2) is 02 to 09. Eight bytes
// are one cipher block, and Vector(2) differs from Vector(1) in every byte.
ScriptArray<std::uint8_t>* Vector(std::uint8_t first)
{
    auto* vector = ScriptArrayNew<std::uint8_t>(8);
    for (int i = 0; i < 8; ++i)
        vector->At(i) = static_cast<std::uint8_t>(first + i);
    return vector;
}

// The cipher keeps its pass phrase and vector in static fields, so one test's pair would still be
// there for the next. The fixture clears both before and after a test, and a test that needs a
// pair calls ConfigureFixture itself.
class StringCipherTest : public GameScriptTest
{
protected:
    void SetUp() override
    {
        GameScriptTest::SetUp();
        // The pair is the process's: each test starts unconfigured.
        StringCipher::s_PassPhrase = nullptr;
        StringCipher::s_InitVector = nullptr;
    }
    void TearDown() override
    {
        // Cleared here as well, so tests outside this fixture do not inherit the pair.
        StringCipher::s_PassPhrase = nullptr;
        StringCipher::s_InitVector = nullptr;
        GameScriptTest::TearDown();
    }
    static void ConfigureFixture()
    {
        // Vector(1) is a new array on each call, so a repeated call can only be accepted by
        // comparing the bytes, not the pointers.
        StringCipher::Configure(ORVIX_STR("orvix test phrase"), Vector(1));
    }
};

TEST_F(StringCipherTest, TheFixtureVectorsEncryptAndDecryptExactly)
{
    ConfigureFixture();
    const struct
    {
        const char* plain;
        const char* cipher;
    } rows[] = {
        {"K", "zPR32xKaj9Q="},
        {"Kelvand8", "ZTwKPQF1vgTgyhJF8L8CfQ=="},
        {"Kelvandor", "n+dcDew2xgrG1uoEeIEgxQ=="},
    };
    // Both directions are checked against the written vectors, since a round trip alone would also
    // pass with a wrong key or vector used both ways.
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.plain);
        EXPECT_EQ(row.cipher, Text(StringCipher::Encrypt(ScriptStringNew(row.plain))));
        EXPECT_EQ(row.plain, Text(StringCipher::Decrypt(ScriptStringNew(row.cipher))));
    }
    // One block for one character, two for eight (the second all padding).
    EXPECT_EQ(12u, Text(StringCipher::Encrypt(ORVIX_STR("x"))).size());
    // Base64 writes 16 bytes as 4 * ceil(16 / 3) = 24 characters; the single block of 8 bytes
    // above gives 4 * ceil(8 / 3) = 12.
    EXPECT_EQ(24u, Text(StringCipher::Encrypt(ORVIX_STR("12345678"))).size());
}

TEST_F(StringCipherTest, EverySevenBitTextComesBackWhole)
{
    ConfigureFixture();
    std::string all;
    for (int c = 0; c < 128; ++c)
        all += static_cast<char>(c);
    // The lengths are 1, 7, 8, 64, 127 and 128, which fall on both sides of the 8-byte block
    // boundary. Two of the texts start with a zero character, so a cut at the first zero would
    // show.
    for (const std::string& text : {std::string(1, '\0'), all.substr(0, 7), all.substr(1, 8),
                                    all.substr(32, 64), all.substr(1), all})
    {
        SCOPED_TRACE(text.size());
        // The size is passed along because the text may contain zero characters, where a plain C
        // string would end.
        System::String* cipher =
            StringCipher::Encrypt(ScriptStringNewUTF8(text.data(), text.size()));
        EXPECT_EQ(text, Text(StringCipher::Decrypt(cipher)));
    }
}

TEST_F(StringCipherTest, EmptyTextsNeedNoCipherAndBadInputRaises)
{
    // These four calls run before any pair is configured, so they also prove that null and empty
    // texts return before the pair is looked at.
    EXPECT_EQ("", Text(StringCipher::Encrypt(nullptr)));
    EXPECT_EQ("", Text(StringCipher::Encrypt(ORVIX_STR(""))));
    EXPECT_EQ("", Text(StringCipher::Decrypt(nullptr)));
    EXPECT_EQ("", Text(StringCipher::Decrypt(ORVIX_STR(""))));
    EXPECT_EQ("System.Security.Cryptography.CryptographicException: the string cipher has no pass "
              "phrase configured",
              RaisedText([] { StringCipher::Encrypt(ORVIX_STR("K")); }));
    EXPECT_EQ("System.Security.Cryptography.CryptographicException",
              RaisedClass([] { StringCipher::Decrypt(ORVIX_STR("zPR32xKaj9Q=")); }));

    ConfigureFixture();
    // The asterisk is outside the Base64 alphabet, so this input already fails in decoding.
    EXPECT_EQ("System.FormatException",
              RaisedClass([] { StringCipher::Decrypt(ORVIX_STR("not*base64")); }));
    // This is valid Base64 but decodes to 4 bytes, half a block, so the error comes from the
    // cipher and not from the decoding.
    EXPECT_EQ("System.Security.Cryptography.CryptographicException",
              RaisedClass([] { StringCipher::Decrypt(ORVIX_STR("zPR32w==")); }))
        << "not whole blocks";
    // The same pair again is accepted; another one is refused and changes nothing.
    ConfigureFixture();
    EXPECT_EQ("System.InvalidOperationException",
              RaisedClass([] { StringCipher::Configure(ORVIX_STR("another phrase"), Vector(1)); }));
    EXPECT_EQ(
        "System.InvalidOperationException",
        RaisedClass([] { StringCipher::Configure(ORVIX_STR("orvix test phrase"), Vector(2)); }));
    // The same cipher text as in the fixture's table shows that the two refused calls left the
    // pair alone.
    EXPECT_EQ("zPR32xKaj9Q=", Text(StringCipher::Encrypt(ORVIX_STR("K"))));

    // A text written under another pass phrase does not decrypt.
    const std::string other = []
    {
        // A null pass phrase alone makes Configure accept a new pair; the vector still set here
        // has the same bytes as the new one.
        StringCipher::s_PassPhrase = nullptr;
        StringCipher::Configure(ORVIX_STR("another phrase"), Vector(1));
        return Text(StringCipher::Encrypt(ORVIX_STR("Kelvandor")));
    }();
    StringCipher::s_PassPhrase = nullptr;
    ConfigureFixture();
    // Decrypting with a wrong key could by chance end in valid padding. Text, phrases and vector
    // are constant here, so the outcome is the same on every run.
    EXPECT_EQ("System.Security.Cryptography.CryptographicException",
              RaisedClass([&] { StringCipher::Decrypt(ScriptStringNew(other.c_str())); }));
    // A pair is configured at this point, yet the error is the argument one, so the empty phrase
    // is refused before the pairs are compared.
    EXPECT_EQ("System.ArgumentException",
              RaisedClass([] { StringCipher::Configure(ORVIX_STR(""), Vector(1)); }));
}
} // namespace
