// The text side of downloads as script code sees it: hash texts, URL
// escaping, the response-header parser, the charset a body is decoded with,
// and form bodies, against hand-written fixtures.
#include "Platform/ScriptRuntime/BaseLibrary/Dictionary.h"
#include "Platform/ScriptRuntime/BaseLibrary/Encoding.h"
#include "Scripts/OrvixEngine/Hash128.h"
#include "Scripts/OrvixEngine/WWW.h"
#include "Scripts/OrvixEngine/WWWForm.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Support/HexFixture.h"
#include "tests/artifacts/generated/common/runtime/WWWScriptTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
using OrvixEngine::Hash128;
using OrvixEngine::WWW;
using OrvixEngine::WWWForm;
using System::String;

// Checks the text handling of hashes, URLs, response headers, response bodies and forms through
// the script classes themselves. The suite registers the script bindings once, before its first
// test runs. Small helpers turn script results into standard strings and vectors, so that
// expectations compare by value. Only the body test needs a request: it installs the scripted
// factory, finishes the request and then reads its text. Larger expected texts come from hex
// fixture files.
class WWWText : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { RegisterScriptBindings(); }
};

// Lists the words in field order, so one comparison covers the whole hash and a failure prints all
// four.
std::vector<std::uint32_t> WordsOf(Hash128 hash)
{
    return {hash.m_u32_0, hash.m_u32_1, hash.m_u32_2, hash.m_u32_3};
}

std::string FixtureText(const char* path)
{
    const std::vector<std::uint8_t> bytes = ReadHexFixture(path);
    return std::string(bytes.begin(), bytes.end());
}

// A null string becomes "<null>", so a test expecting "" fails on null instead of crashing.
std::string Utf8(String* text)
{
    return text != nullptr ? ScriptStringToUTF8(text) : "<null>";
}

TEST_F(WWWText, HashTextsParseByDigitPairsWithoutErrors)
{
    const std::vector<std::uint32_t> zero = {0, 0, 0, 0};
    // Each digit pair is one byte and the first pair is the lowest byte of its word: "00112233"
    // gives 00, 11, 22, 33 and so 0x33221100.
    const std::vector<std::uint32_t> sequence = {0x33221100, 0x77665544, 0xbbaa9988, 0xffeeddcc};
    // In "zq7f" the pair "zq" gives byte 00 and "7f" the next byte, so the first word is 0x7f00.
    // In "abc" only "ab" forms a pair, which gives 0xab; "7" has no pair at all and gives zero.
    const struct
    {
        const char* text;
        std::vector<std::uint32_t> words;
    } cases[] = {
        {"", zero},
        {"7", zero},
        {"00112233445566778899aabbccddeeff", sequence},
        {"00112233445566778899AaBbCcDdEeFf", sequence},
        // Only the first 32 digits count.
        {"00112233445566778899aabbccddeeff01234567", sequence},
        // A character that is no digit counts as 0; an odd last one is ignored.
        {"zz", zero},
        {"zq7f", {0x7f00, 0, 0, 0}},
        {"abc", {0xab, 0, 0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.words, WordsOf(Hash128::Parse(ScriptStringNew(c.text)))) << c.text;
}

TEST_F(WWWText, HashesFormatAsLowerCaseDigitsByteZeroFirstAndParseBack)
{
    Hash128 one;
    one.Ctor(1, 0, 0, 0);
    const std::string text = Utf8(one.ToString_Impl());
    // The value 1 sits in the lowest byte of the first word, which is written first: "01", then 30
    // zeros for the other 15 bytes.
    EXPECT_EQ("01" + std::string(30, '0'), text);
    EXPECT_EQ((std::vector<std::uint32_t>{1, 0, 0, 0}),
              WordsOf(Hash128::Parse(ScriptStringNew(text.c_str()))));

    Hash128 mixed;
    mixed.Ctor(0x33221100, 0x77665544, 0xbbaa9988, 0xffeeddcc);
    EXPECT_EQ("00112233445566778899aabbccddeeff", Utf8(mixed.ToString_Impl()));
}

TEST_F(WWWText, EscapeURLEscapesSpacesControlsHighBytesAndReservedCharacters)
{
    System::Text::Encoding* latin1 = System::Text::Encoding::GetEncoding(ORVIX_STR("iso-8859-1"));
    EXPECT_EQ(nullptr, WWW::EscapeURL(nullptr));
    EXPECT_EQ("", Utf8(WWW::EscapeURL(String::get_Empty())));
    // A null encoding gives null, just as a null text does; it does not select a default.
    EXPECT_EQ(nullptr, WWW::EscapeURL(ORVIX_STR("x"), nullptr));
    // U+0080 shows that escaping works on encoded bytes: it is the one byte 80 in Latin-1, hence
    // "%80", but c2 80 in UTF-8, hence "%c2%80". The hex digits are lower case.
    const struct
    {
        const char* text;
        System::Text::Encoding* encoding;
        const char* escaped;
    } cases[] = {
        {" ", nullptr, "+"},
        {"\x01", nullptr, "%01"},
        {"\u0080", latin1, "%80"},
        {"\u0080", nullptr, "%c2%80"},
        {"a&b=c%d+e?f", nullptr, "a%26b%3dc%25d%2be%3ff"},
        {"Plain-Text_1.0~", nullptr, "Plain-Text_1.0~"},
    };
    for (const auto& c : cases)
    {
        String* text = ScriptStringNew(c.text);
        // A null in the table means the overload without an encoding. Passing that null on would
        // return null, as checked above.
        String* escaped =
            c.encoding != nullptr ? WWW::EscapeURL(text, c.encoding) : WWW::EscapeURL(text);
        EXPECT_EQ(c.escaped, Utf8(escaped)) << c.text;
    }
}

TEST_F(WWWText, ResponseHeadersGoUnderUpperCaseNamesTheLastRepeatWinning)
{
    WWW::Headers* headers = WWW::ParseResponseHeaderString(
        ScriptStringNew(FixtureText("Fixtures/ResponseHeaders.hex").c_str()));
    // The count is of distinct names, so a repeated header adds no entry.
    EXPECT_EQ(4, headers->get_Count());
    EXPECT_EQ("HTTP/1.1 200 OK", Utf8(headers->get_Item(ORVIX_STR("STATUS"))));
    EXPECT_EQ("text/html; charset=utf-8", Utf8(headers->get_Item(ORVIX_STR("CONTENT-TYPE"))));
    EXPECT_EQ("b=2", Utf8(headers->get_Item(ORVIX_STR("SET-COOKIE"))));
    EXPECT_EQ(" two spaces ", Utf8(headers->get_Item(ORVIX_STR("VIA"))))
        << "values are not trimmed";

    // A first line that is itself the status line is kept whole.
    WWW::Headers* raw =
        WWW::ParseResponseHeaderString(ORVIX_STR("HTTP/1.1 404 Not Found\nServer: x"));
    EXPECT_EQ("HTTP/1.1 404 Not Found", Utf8(raw->get_Item(ORVIX_STR("STATUS"))));
    EXPECT_EQ("x", Utf8(raw->get_Item(ORVIX_STR("SERVER"))));
    // Empty input gives an empty dictionary, whereas null raises an exception.
    EXPECT_EQ(0, WWW::ParseResponseHeaderString(String::get_Empty())->get_Count());
    EXPECT_EQ("System.ArgumentException: input was null to ParseResponseHeaderString",
              RaisedText([] { WWW::ParseResponseHeaderString(nullptr); }));
}

TEST_F(WWWText, BodiesDecodeByTheCharsetOfTheirContentTypeAndOtherwiseAsUtf8)
{
    // Must be in place before the first WWW is constructed, since the test reaches its request
    // through s_Last.
    ScriptedWWWFactory factory;
    // The byte E9 is an accented e in Latin-1. In UTF-8 it opens a longer sequence that never
    // comes, so it decodes to U+FFFD, and the last character shows which decoder ran.
    const std::string latin1Body = "caf\xE9";
    // The charset is found whatever its letter case, with either kind of quotes, with spaces
    // around the equals sign and with a parameter after it. An unknown name falls back to UTF-8
    // and logs one message.
    const struct
    {
        const char* headers;
        const char* text;
        int logged;
    } cases[] = {
        {"Content-Type: text/plain; charset=iso-8859-1\n", "caf\u00E9", 0},
        {"Content-Type: text/plain; charset=\"iso-8859-1\"\n", "caf\u00E9", 0},
        {"Content-Type: text/plain; charset = 'ISO-8859-1' \n", "caf\u00E9", 0},
        {"content-type: text/plain; CHARSET=latin1; format=flowed\n", "caf\u00E9", 0},
        {"Content-Type: text/plain\n", "caf\uFFFD", 0},
        {"Status: HTTP/1.1 200 OK\n", "caf\uFFFD", 0},
        {"Content-Type: text/plain; charset=klingon\n", "caf\uFFFD", 1},
    };
    for (const auto& c : cases)
    {
        auto* www = ScriptNew<WWW>(ORVIX_STR("http://127.0.0.1/body"));
        ScriptedWWW::s_Last->Finish(latin1Body, c.headers);
        // A fresh capture for each case, opened before get_text, keeps one case's messages out of
        // the next one's count.
        ReportCapture reports;
        EXPECT_EQ(c.text, Utf8(www->get_text())) << c.headers;
        EXPECT_EQ(c.logged, reports.CountContaining("Unsupported encoding: 'klingon'"))
            << c.headers;
        www->Dispose();
    }
}

TEST_F(WWWText, PlainFieldsMakeAUrlEncodedBody)
{
    auto* form = ScriptNew<WWWForm>();
    EXPECT_EQ("", NativeBytes(form->get_data())) << "no fields, no body";
    form->AddField(ORVIX_STR("player"), ORVIX_STR("Kel"));
    form->AddField(ORVIX_STR("bio"), ScriptStringNew("Ana & L\u00FA 100%"));
    EXPECT_EQ(FixtureText("Fixtures/FormUrlEncoded.hex"), NativeBytes(form->get_data()));
    WWWForm::Headers* headers = form->get_headers();
    ASSERT_EQ(1, headers->get_Count());
    EXPECT_EQ("application/x-www-form-urlencoded",
              Utf8(headers->get_Item(ORVIX_STR("Content-Type"))));
    // Each field keeps its own type in the list, although the body is sent under the single form
    // type.
    EXPECT_EQ("text/plain; charset=\"utf-8\"", Utf8(form->types->get_Item(0)));

    // A value that cannot be converted leaves the four lists as they were.
    EXPECT_EQ(0u, RaisedText([&] { form->AddField(ORVIX_STR("none"), nullptr); })
                      .rfind("System.ArgumentNullException", 0));
    // Searching backwards from position 0 can match only at the start, so 0 means the text begins
    // with that name. If nothing was raised, the empty text gives npos and the check fails.
    EXPECT_EQ(0u, RaisedText([&] { form->AddField(ORVIX_STR("x"), ORVIX_STR("y"), nullptr); })
                      .rfind("System.NullReferenceException", 0));
    // The lists run in parallel, one entry per field. Both failed calls must leave the two entries
    // of "player" and "bio", or later indexes would no longer match across the lists.
    for (std::int32_t count : {form->fieldNames->get_Count(), form->fileNames->get_Count(),
                               form->formData->get_Count(), form->types->get_Count()})
        EXPECT_EQ(2, count);
}

TEST_F(WWWText, BinaryFieldsMakeAMultipartBodyWithEncodedWordNames)
{
    auto* form = ScriptNew<WWWForm>();
    // A fixed boundary replaces the form's own, so the body can be compared byte for byte. It must
    // be set before get_data and get_headers, which both use it.
    form->boundary = ManagedBytes("0123456789abcdefghijABCDEFGHIJ0123456789");
    // Eight signature bytes and one more, given with an explicit length. Compare the next test,
    // where the signature stands alone.
    form->AddBinaryData(ORVIX_STR("cover"), ManagedBytes(std::string("\x89PNG\r\n\x1a\n\x07", 9)),
                        nullptr);
    // The explicit length matters here: the literal starts with a zero byte, so without it the
    // string would be empty.
    form->AddBinaryData(ScriptStringNew("Gr\u00F6\u00DFe"),
                        ManagedBytes(std::string("\0\1\xff", 3)), ORVIX_STR("data.bin"));
    EXPECT_EQ(FixtureText("Fixtures/FormMultipart.hex"), NativeBytes(form->get_data()));
    EXPECT_EQ("multipart/form-data; boundary=\"0123456789abcdefghijABCDEFGHIJ0123456789\"",
              Utf8(form->get_headers()->get_Item(ORVIX_STR("Content-Type"))));
}

TEST_F(WWWText, APngSignatureAloneIsNotAnImageAndNameMarkersAreEncoded)
{
    auto* form = ScriptNew<WWWForm>();
    // Exactly the eight signature bytes with no file name: the form makes up "sig.dat" and the
    // general binary type.
    form->AddBinaryData(ORVIX_STR("sig"), ManagedBytes(std::string("\x89PNG\r\n\x1a\n", 8)),
                        nullptr);
    // A type given by the caller is kept as it is, here "text/x".
    form->AddBinaryData(ORVIX_STR("a=?b"), ManagedBytes("x"), ORVIX_STR("f.txt"),
                        ORVIX_STR("text/x"));
    EXPECT_EQ("sig.dat", Utf8(form->fileNames->get_Item(0)));
    EXPECT_EQ("application/octet-stream", Utf8(form->types->get_Item(0)));
    EXPECT_EQ("text/x", Utf8(form->types->get_Item(1)));
    const std::string body = NativeBytes(form->get_data());
    // The "=?" inside the name becomes "=3D=3F", so a reader cannot take it for the start of an
    // encoded word.
    EXPECT_NE(std::string::npos, body.find("name=\"=?utf-8?Q?a=3D=3Fb?=\""))
        << "a name holding the encoded-word opening is encoded itself";

    // Null contents: the form is marked as holding files, nothing is added.
    auto* failing = ScriptNew<WWWForm>();
    EXPECT_EQ(0u, RaisedText([&] { failing->AddBinaryData(ORVIX_STR("n"), nullptr, nullptr); })
                      .rfind("System.NullReferenceException", 0));
    // The flag is already set when the null contents raise, so a failed call still changes the
    // form.
    EXPECT_TRUE(failing->containsFiles);
    EXPECT_EQ(0, failing->fieldNames->get_Count());
}

TEST_F(WWWText, BoundariesAreFortyDigitsAndAsciiLetters)
{
    // One boundary could miss a rare wrong character by luck; fifty new forms check 2000 of them.
    for (int form = 0; form < 50; ++form)
    {
        const std::string boundary = NativeBytes(ScriptNew<WWWForm>()->boundary);
        ASSERT_EQ(40u, boundary.size());
        for (char c : boundary)
            ASSERT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
                << boundary;
    }
}
} // namespace
