/*
 * Collects form fields in four parallel lists and turns them into a request body and its
 * content-type header. The add methods append one entry to every list; get_data builds the body
 * afresh from them on each call. One flag, set when binary data is added, picks the format for
 * both get_headers and get_data: URL-encoded while it is false, multipart once it is true. Nothing
 * here resets it, so take header and body from the same form after the last field was added, or
 * the two can disagree.
 */
#include "Scripts/OrvixEngine/WWWForm.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/Random.h"
#include "Scripts/OrvixEngine/WWWTranscoder.h"

#include <cstring>
#include <vector>

using OrvixEngine::WWWForm;
using System::String;
using System::Text::Encoding;

namespace
{
constexpr std::int32_t kFormBoundaryLength = 40;
constexpr std::uint8_t kPngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// The body under construction: a byte stream that starts at 1 KiB.
class FormBodyStream
{
public:
    FormBodyStream() { m_Bytes.reserve(1024); }

    // Appends the whole array. A null array raises; an empty one adds nothing, so an empty field
    // value leaves just its surrounding markup in the body.
    void Write(WWWForm::Bytes* bytes)
    {
        const std::int32_t length = ScriptNullCheck(bytes)->Length();
        if (length > 0)
            m_Bytes.insert(m_Bytes.end(), bytes->Data(), bytes->Data() + length);
    }
    WWWForm::Bytes* ToArray() const
    {
        // Each call makes a new script array; a form without fields gives an empty array, not
        // null.
        auto* array = ScriptArrayNew<std::uint8_t>(static_cast<std::int64_t>(m_Bytes.size()));
        if (!m_Bytes.empty())
            std::memcpy(array->Data(), m_Bytes.data(), m_Bytes.size());
        return array;
    }

private:
    std::vector<std::uint8_t> m_Bytes;
};

// Compares the leading bytes with the PNG signature. Contents must be longer than the signature: 8
// matching bytes alone give false, 9 or more with the same start give true. The length test also
// keeps memcmp within the array.
bool FormContentsArePng(WWWForm::Bytes* contents)
{
    if (ScriptNullCheck(contents)->Length() <= 8)
        return false;
    return std::memcmp(contents->Data(), kPngSignature, sizeof(kPngSignature)) == 0;
}

// A name as RFC 2047 wants it in a header: as is when it is printable ASCII
// and holds no encoded-word opening, else one Q-encoded UTF-8 word.
String* FormHeaderName(String* name)
{
    // Both tests must pass for the plain form. A plain name that holds "=?" is encoded too, since
    // a reader could take it for an encoded word. Example: "é" is C3 A9 in UTF-8 and becomes
    // "=?utf-8?Q?=C3=A9?=".
    Encoding* utf8 = Encoding::get_UTF8();
    if (OrvixEngine::WWWTranscoder::SevenBitClean(name, utf8) &&
        ScriptNullCheck(name)->IndexOf(ORVIX_STR("=?")) <= -1)
        return name;
    return String::Concat("=?", utf8->get_WebName(), "?Q?",
                          OrvixEngine::WWWTranscoder::QPEncode(name, utf8), "?=");
}
} // namespace

void WWWForm::Ctor()
{
    formData = ScriptNew<System::Collections::Generic::List<Bytes*>>();
    fieldNames = ScriptNew<System::Collections::Generic::List<String*>>();
    fileNames = ScriptNew<System::Collections::Generic::List<String*>>();
    types = ScriptNew<System::Collections::Generic::List<String*>>();
    // 62 equally likely characters: 48..57 are the digits, 58..83 move up
    // to the capitals, 84..109 further to the small letters.
    boundary = ScriptArrayNew<std::uint8_t>(kFormBoundaryLength);
    for (std::int32_t i = 0; i < kFormBoundaryLength; ++i)
    {
        // The upper bound is exclusive, so 109 is the largest draw. The second test works on the
        // already shifted value, so the order matters: 58 becomes 65 ('A'), 83 becomes 90 ('Z'),
        // 84 becomes 91 and then 97 ('a'), and 109 becomes 116 and then 122 ('z').
        std::int32_t character = OrvixEngine::Random::RandomRangeInt(48, 110);
        if (character > 57)
            character += 7;
        if (character > 90)
            character += 6;
        boundary->AtUnchecked(i) = static_cast<std::uint8_t>(character);
    }
}

void WWWForm::AddField(String* fieldName, String* value)
{
    AddField(fieldName, value, Encoding::get_UTF8());
}

void WWWForm::AddField(String* fieldName, String* value, Encoding* e)
{
    // Converted before any list grows: a null value or encoding raises and
    // the four lists stay the same length.
    Bytes* valueBytes = ScriptNullCheck(e)->GetBytes(value);
    // Names the encoding the value bytes were made with, for example charset="utf-8". Only the
    // multipart body writes it out.
    String* type = String::Concat("text/plain; charset=\"", e->get_WebName(), "\"");
    fieldNames->Add(fieldName);
    // The null entry keeps the indices of the four lists aligned and tells get_data to write no
    // filename for this field.
    fileNames->Add(nullptr);
    formData->Add(valueBytes);
    types->Add(type);
}

void WWWForm::AddBinaryData(String* fieldName, Bytes* contents, String* fileName)
{
    AddBinaryData(fieldName, contents, fileName, nullptr);
}

void WWWForm::AddBinaryData(String* fieldName, Bytes* contents, String* fileName, String* mimeType)
{
    // Switches the whole form to multipart, including plain fields added earlier.
    containsFiles = true;
    // Null contents raise here, before any list has grown.
    const bool isPng = FormContentsArePng(contents);
    // Only a missing name or type is derived from the contents: field "shot" with PNG data gives
    // "shot.png" and "image/png", other data "shot.dat". Values the caller passes are stored
    // unchanged, even when they don't match the contents.
    if (fileName == nullptr)
        fileName = String::Concat(fieldName, isPng ? ".png" : ".dat");
    if (mimeType == nullptr)
        mimeType = isPng ? ORVIX_STR("image/png") : ORVIX_STR("application/octet-stream");
    fieldNames->Add(fieldName);
    fileNames->Add(fileName);
    formData->Add(contents);
    types->Add(mimeType);
}

WWWForm::Headers* WWWForm::get_headers()
{
    // A new dictionary for each call, so entries a caller adds to it don't reach the form.
    auto* headers = ScriptNew<Headers>();
    if (containsFiles)
        headers->set_Item(ORVIX_STR("Content-Type"),
                          String::Concat("multipart/form-data; boundary=\"",
                                         Encoding::get_UTF8()->GetString(boundary), "\""));
    else
        headers->set_Item(ORVIX_STR("Content-Type"),
                          ORVIX_STR("application/x-www-form-urlencoded"));
    return headers;
}

WWWForm::Bytes* WWWForm::get_data()
{
    Encoding* ascii = Encoding::get_ASCII();
    Encoding* utf8 = Encoding::get_UTF8();
    FormBodyStream stream;
    const std::int32_t count = fieldNames->get_Count();
    // URL-encoded body: file names and types are left out. A field "a b" with the value "1&2"
    // gives "a+b=1%262"; the separators are written raw, while the same characters inside names
    // and values are escaped.
    if (!containsFiles)
    {
        Bytes* ampersand = ascii->GetBytes(ORVIX_STR("&"));
        Bytes* equal = ascii->GetBytes(ORVIX_STR("="));
        for (std::int32_t i = 0; i < count; ++i)
        {
            if (i > 0)
                stream.Write(ampersand);
            // The name always as UTF-8; the value as AddField encoded it.
            stream.Write(WWWTranscoder::URLEncode(utf8->GetBytes(fieldNames->get_Item(i))));
            stream.Write(equal);
            stream.Write(WWWTranscoder::URLEncode(formData->get_Item(i)));
        }
        return stream.ToArray();
    }

    Bytes* lineBreak = ascii->GetBytes(ORVIX_STR("\r\n"));
    Bytes* dashes = ascii->GetBytes(ORVIX_STR("--"));
    Bytes* contentType = ascii->GetBytes(ORVIX_STR("Content-Type: "));
    Bytes* disposition = ascii->GetBytes(ORVIX_STR("Content-disposition: form-data; name=\""));
    Bytes* closingQuote = ascii->GetBytes(ORVIX_STR("\""));
    Bytes* fileNameField = ascii->GetBytes(ORVIX_STR("; filename=\""));
    for (std::int32_t i = 0; i < count; ++i)
    {
        // This line break belongs to the delimiter, not to the contents before it. It ends the
        // previous part, so binary contents need no terminator of their own; the body therefore
        // also starts with a line break.
        stream.Write(lineBreak);
        stream.Write(dashes);
        stream.Write(boundary);
        stream.Write(lineBreak);
        stream.Write(contentType);
        stream.Write(utf8->GetBytes(types->get_Item(i)));
        stream.Write(lineBreak);
        stream.Write(disposition);
        stream.Write(utf8->GetBytes(FormHeaderName(fieldNames->get_Item(i))));
        stream.Write(closingQuote);
        // Tests for null, not for empty: an empty file name still writes filename="".
        if (String* fileName = fileNames->get_Item(i))
        {
            stream.Write(fileNameField);
            stream.Write(utf8->GetBytes(FormHeaderName(fileName)));
            stream.Write(closingQuote);
        }
        // The first break ends the disposition line, the second makes the blank line that
        // separates part headers from contents.
        stream.Write(lineBreak);
        stream.Write(lineBreak);
        stream.Write(formData->get_Item(i));
    }
    // The closing delimiter: the dashes after the boundary mark the end of the last part.
    stream.Write(lineBreak);
    stream.Write(dashes);
    stream.Write(boundary);
    stream.Write(dashes);
    stream.Write(lineBreak);
    return stream.ToArray();
}

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::WWWForm, "OrvixEngine.dll", "OrvixEngine")
{
    using F = OrvixEngine::WWWForm;
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_PRIVATE_FIELDS(formData, fieldNames, fileNames, types, boundary, containsFiles);
    ORVIX_CONSTRUCTOR();
    // The casts pick one overload each; the bare member name would be ambiguous.
    builder.Method<static_cast<void (F::*)(String*, String*)>(&F::AddField)>("AddField");
    builder.Method<static_cast<void (F::*)(String*, String*, Encoding*)>(&F::AddField)>("AddField");
    builder.Method<static_cast<void (F::*)(String*, F::Bytes*, String*)>(&F::AddBinaryData)>(
        "AddBinaryData");
    builder
        .Method<static_cast<void (F::*)(String*, F::Bytes*, String*, String*)>(&F::AddBinaryData)>(
            "AddBinaryData");
    ORVIX_METHODS(get_headers, get_data);
}
} // namespace
