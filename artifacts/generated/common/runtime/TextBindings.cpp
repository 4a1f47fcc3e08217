// Native bodies of the text API: OrvixEngine.GUIText (4), OrvixEngine.TextMesh
// (4), OrvixEngine.Font (16) and OrvixEngine.TextGenerator (14), over
// Runtime/Text. Bodies acting on a GUIText, TextMesh or Font raise
// NullReferenceException with an empty message for a null or destroyed
// receiver; TextGenerator bodies but Init and Dispose_cpp raise it with
// "GetRef" for a generator without its layout record. Main thread.
#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Math/Rectf.h"
#include "Runtime/Base/Strings/UTF16String.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Mono/CommonClassTable.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Services/Resources/BuiltinResources.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/FontFaces.h"
#include "Runtime/Text/GUIText.h"
#include "Runtime/Text/TextGenerator.h"
#include "Runtime/Text/TextMesh.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/ManagedNativeField.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
using TextRenderingPrivate::Font;
using TextRenderingPrivate::GUIText;
using TextRenderingPrivate::TextMesh;

// A glyph record as scripts see it: the font's record with the flipped flag
// where the font keeps its last used frame, and the font's ascent last.
struct ScriptCharacterInfo
{
    // The offsets have to match the managed struct: index at 0, uv at 4, vert at 20, width at 36,
    // size at 40, style at 44, flipped at 48 and ascent at 52, which ends the record at 56 bytes.
    // Reordering a field would still compile but would mix up values on the script side.
    std::int32_t index;
    Rectf uv;
    Rectf vert;
    float width;
    std::int32_t size;
    std::int32_t style;
    std::uint8_t flipped;
    // Spells out the three bytes that alignment would insert anyway, so that a value-initialised
    // record has defined zeros there and ascent stays at offset 52.
    std::uint8_t padding[3];
    std::int32_t ascent;
};
// Both directions of the characterInfo array use this size as the element stride and the copy
// length, so a change of size would shift each element after the first.
static_assert(sizeof(ScriptCharacterInfo) == 56, "the scripts' glyph record");

// Resolves the receiver for the GUIText, TextMesh and Font bodies. A native object of another type
// fails the dynamic_cast and raises just as a null one does. Callers use the result without a
// check, so they depend on the raise not returning.
template <class T> T* TextObjectOfWrapper(ScriptingObjectPtr self)
{
    auto* native = dynamic_cast<T*>(GetCachedPtrFromScriptingWrapper(self));
    if (native == nullptr)
        RaiseNullExceptionObject(self);
    return native;
}

// Turns a null script string into an empty one, so setters in this namespace store "" for null and
// need no null test of their own.
std::string TextOfScriptString(ScriptingStringPtr text)
{
    return text != nullptr ? ScriptingStringToUTF8(text) : std::string();
}

// Keeps positions and count: a null element becomes an empty string and is not dropped, so { "A",
// null, "B" } gives three texts with the middle one empty.
std::vector<std::string> TextsOfScriptArray(ScriptingArrayPtr array)
{
    std::vector<std::string> texts;
    const std::int32_t count = GetScriptingArrayLength(array);
    for (std::int32_t i = 0; i < count; ++i)
        texts.push_back(TextOfScriptString(static_cast<ScriptingStringPtr>(ScriptingArrayGetElementPtr(array, i))));
    return texts;
}

// The pointer to member names the wanted row, which lets one function serve each record class. The
// result is null while there is no scripting manager; there is no lookup by name to fall back on.
ScriptingClassPtr CommonClassOrNull(ScriptingClassPtr CommonClassTable::*member)
{
    const ScriptingManager* scripting = GetScriptingManagerPtr();
    return scripting != nullptr ? scripting->GetCommonClasses().*member : nullptr;
}

// Converts font metrics to the integers scripts see, dropping the fraction toward zero: 12.9 gives
// 12 and -3.7 gives -3. NaN and both infinities give 0.
std::int32_t TruncateToInt(float value)
{
    if (!std::isfinite(value))
        return 0;
    // 2147483520 is the largest float below 2^31. INT32_MAX itself would round up to 2^31 as a
    // float, and converting that to a 32-bit integer is undefined. The lower bound, -2^31, is
    // exact in both types.
    return static_cast<std::int32_t>(std::fmax(std::fmin(value, 2147483520.0f), -2147483648.0f));
}

// --- GUIText ---------------------------------------------------------------------

void GUITextSetTextBody(ScriptingObjectPtr self, ScriptingStringPtr text)
{
    // Writes the field directly, without a setter on the label; null text clears it to an empty
    // string.
    TextObjectOfWrapper<GUIText>(self)->m_Text = TextOfScriptString(text);
}

// The GUIText's own instance of its material, made on first use.
ScriptingObjectPtr GUITextGetMaterialBody(ScriptingObjectPtr self)
{
    GUIText* label = TextObjectOfWrapper<GUIText>(self);
    Orvix::Material* material = label->GetMaterial();
    // A label with no material of its own starts from the built-in font material. The cast leaves
    // null if the resource is absent or of another type, and that null is what is passed on.
    if (material == nullptr)
        material = dynamic_cast<Orvix::Material*>(
            GetBuiltinResources().GetResource(Orvix::Material::kClassID, "Font.mat"));
    Orvix::Material* instance = Orvix::Material::GetInstanceForRenderer(material, *label);
    // The label is changed only when a different material came back. Storing it lets a later call
    // start from the instance instead of the material it was made from.
    if (instance != material)
        label->SetMaterial(instance);
    return GetOrCreateManagedWrapper(instance);
}

void GUITextSetFontSizeBody(ScriptingObjectPtr self, std::int32_t size)
{
    // The size is stored as given; no range is applied at this point.
    TextObjectOfWrapper<GUIText>(self)->m_FontSize = size;
}

void GUITextSetColorBody(ScriptingObjectPtr self, const ColorRGBAf* color)
{
    // The script's colour arrives by address as four floats and is kept as four bytes, so the
    // label holds it at 8 bits a channel.
    TextObjectOfWrapper<GUIText>(self)->m_Color = ConvertColorToRGBA32(*color);
}

// --- TextMesh --------------------------------------------------------------------

ScriptingStringPtr TextMeshGetTextBody(ScriptingObjectPtr self)
{
    const std::string& text = TextObjectOfWrapper<TextMesh>(self)->GetText();
    // The length is passed explicitly, so a NUL inside the text does not cut it short, unlike the
    // C-string route.
    return ScriptingStringNewLength(text.data(), text.size());
}

void TextMeshSetTextBody(ScriptingObjectPtr self, ScriptingStringPtr text)
{
    // Goes through SetText, where the GUIText body writes its field directly; keep it so, since
    // the mesh may have more to do on a change of text than store it.
    TextObjectOfWrapper<TextMesh>(self)->SetText(TextOfScriptString(text));
}

void TextMeshGetColorBody(ScriptingObjectPtr self, ColorRGBAf* color)
{
    // Dividing by 255 maps byte 255 to exactly 1.0 and byte 128 to about 0.502. A colour that was
    // set as floats therefore comes back rounded to the nearest stored byte step, not bit for bit.
    const ColorRGBA32 bytes = TextObjectOfWrapper<TextMesh>(self)->GetColor();
    *color = ColorRGBAf(bytes.r / 255.0f, bytes.g / 255.0f, bytes.b / 255.0f, bytes.a / 255.0f);
}

void TextMeshSetColorBody(ScriptingObjectPtr self, const ColorRGBAf* color)
{
    // The counterpart of the getter: floats are reduced to bytes before the mesh sees them, so the
    // precision is lost on the way in.
    TextObjectOfWrapper<TextMesh>(self)->SetColor(ConvertColorToRGBA32(*color));
}

// --- Font ------------------------------------------------------------------------

ScriptingArrayPtr FontGetOSInstalledFontNamesBody()
{
    // A static script member, so there is no receiver to resolve and nothing here raises for one.
    return StringVectorToScriptArray(ListOSInstalledFontNames());
}

void FontCreateFontBody(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    // The new object goes through a fixed sequence: instance ID, Reset, OnAfterLoad, name, and
    // only then the link to the wrapper. Scripts cannot reach the font through this wrapper until
    // those steps are done.
    Font* font = NewObjectOfClass<Font>(kMemBaseObject, kCreateObjectDefault);
    // A failed creation returns without an exception and leaves the wrapper unconnected.
    if (font == nullptr)
        return;
    font->AllocateInstanceID();
    font->Reset();
    font->OnAfterLoad(kAfterLoadDefault);
    // The name is passed as a C string, so it ends at the first NUL. It is set after Reset and
    // OnAfterLoad, so neither of them can overwrite it.
    font->SetName(TextOfScriptString(name).c_str());
    // Comes last, since from here on the other Font bodies can resolve this wrapper to the font.
    ConnectScriptingWrapper(self, font);
}

void FontCreateDynamicFontBody(ScriptingObjectPtr self, ScriptingArrayPtr names, std::int32_t size)
{
    // CreateDynamicFont hands back a font that needs no further setup here, so only the link
    // remains. When it returns null the wrapper stays unconnected and no exception is raised.
    if (Font* font = TextRenderingPrivate::CreateDynamicFont(TextsOfScriptArray(names), size))
        ConnectScriptingWrapper(self, font);
}

ScriptingObjectPtr FontGetMaterialBody(ScriptingObjectPtr self)
{
    // The font keeps a reference by instance ID, and Get resolves it to the object at the time of
    // the call; nothing is instanced, in contrast to the GUIText getter.
    return GetOrCreateManagedWrapper(TextObjectOfWrapper<Font>(self)->m_DefaultMaterial.Get());
}

void FontSetMaterialBody(ScriptingObjectPtr self, ScriptingObjectPtr material)
{
    Font* font = TextObjectOfWrapper<Font>(self);
    // Only the instance ID is stored, so the font does not hold a pointer to the material. Passing
    // null clears the reference with kInstanceIDNone.
    font->m_DefaultMaterial.SetInstanceID(material != nullptr ? GetInstanceIDFromScriptingWrapper(material)
                                                              : kInstanceIDNone);
}

ScriptingBool FontHasCharacterBody(ScriptingObjectPtr self, std::uint16_t character)
{
    // The character is one 16-bit UTF-16 unit, so a character that needs a surrogate pair cannot
    // be asked about in one call.
    return TextObjectOfWrapper<Font>(self)->HasCharacter(character) ? 1 : 0;
}

ScriptingArrayPtr FontGetFontNamesBody(ScriptingObjectPtr self)
{
    // Builds the script array from the font's names on each call, so a script that edits the array
    // must assign it back through set_fontNames to have an effect.
    return StringVectorToScriptArray(TextObjectOfWrapper<Font>(self)->GetFontNames());
}

void FontSetFontNamesBody(ScriptingObjectPtr self, ScriptingArrayPtr names)
{
    // The whole array is converted to UTF-8 before the font is touched; null entries become empty
    // names and do not shorten the list.
    TextObjectOfWrapper<Font>(self)->SetFontNames(TextsOfScriptArray(names));
}

ScriptingArrayPtr FontGetCharacterInfoBody(ScriptingObjectPtr self)
{
    const Font* font = TextObjectOfWrapper<Font>(self);
    // A reference to the font's own records, so the loop reads them in place; each one is
    // translated because its layout differs from the scripts' record.
    const std::vector<CharacterInfo>& records = font->GetCharacterRects();
    const auto count = static_cast<std::int32_t>(records.size());
    // The element class has to be the managed twin of ScriptCharacterInfo, since raw 56-byte
    // records are written into the array.
    ScriptingArrayPtr array = ScriptingArrayNew(CommonClassOrNull(&CommonClassTable::m_CharacterInfo), count);
    if (array == nullptr)
        return nullptr;
    for (std::int32_t i = 0; i < count; ++i)
    {
        const CharacterInfo& record = records[static_cast<std::size_t>(i)];
        // Value-initialised so that the padding is zero; otherwise leftover stack bytes would be
        // copied into the managed array.
        ScriptCharacterInfo out{};
        out.index = static_cast<std::int32_t>(record.index);
        out.uv = record.uv;
        out.vert = record.vert;
        out.width = record.width;
        out.size = record.size;
        out.style = record.style;
        out.flipped = record.flipped ? 1 : 0;
        // One value for the whole font, repeated in each element because the scripts' record has
        // no other place for it.
        out.ascent = TruncateToInt(font->m_Ascent);
        // The stride is the record size: element 2 starts 112 bytes after element 0. The copy is a
        // plain memcpy because the record holds numbers only and no managed references.
        std::memcpy(ScriptingArrayElementAddress(array, i, sizeof(out)), &out, sizeof(out));
    }
    return array;
}

// The reverse of the getter, rebuilding the font's records from the scripts' layout. The ascent in
// each element is not read, since it belongs to the font and not to a glyph.
void FontSetCharacterInfoBody(ScriptingObjectPtr self, ScriptingArrayPtr array)
{
    Font* font = TextObjectOfWrapper<Font>(self);
    std::vector<CharacterInfo> records;
    const std::int32_t count = GetScriptingArrayLength(array);
    for (std::int32_t i = 0; i < count; ++i)
    {
        ScriptCharacterInfo in;
        // Copied into a local first, so the managed memory is not accessed through a native struct
        // pointer.
        std::memcpy(&in, ScriptingArrayElementAddress(array, i, sizeof(in)), sizeof(in));
        CharacterInfo record;
        record.index = static_cast<std::uint32_t>(in.index);
        record.uv = in.uv;
        record.vert = in.vert;
        record.width = in.width;
        record.size = in.size;
        record.style = in.style;
        // Any non-zero byte counts as flipped, which normalises whatever the managed bool holds to
        // true or false.
        record.flipped = in.flipped != 0;
        records.push_back(record);
    }
    // The records are replaced in one call after the whole array has been read. An array of length
    // 0 therefore hands the font an empty set.
    font->SetCharacterRects(records);
}

void FontRequestCharactersInTextureBody(ScriptingObjectPtr self, ScriptingStringPtr characters, std::int32_t size,
                                        std::int32_t style)
{
    Font* font = TextObjectOfWrapper<Font>(self);
    // The characters pass from the script string through UTF-8 into UTF-16, and the middle step is
    // a C string, so anything after a NUL is not requested.
    const UTF16String text(TextOfScriptString(characters).c_str());
    // The pointer refers to the buffer of the local string, which stays alive for the whole call.
    // Size and style are passed on as given, and they have to match those used later in
    // GetCharacterInfo for a lookup to find the glyphs.
    font->RequestCharacters(reinterpret_cast<const std::uint16_t*>(text.GetText()), text.GetLength(), size, 1, style,
                            nullptr, 0);
}

ScriptingBool FontGetCharacterInfoOfBody(ScriptingObjectPtr self, std::uint16_t character, ScriptCharacterInfo* info,
                                         std::int32_t size, std::int32_t style)
{
    Font* font = TextObjectOfWrapper<Font>(self);
    // Only glyphs already in the texture at this exact size and style are described; the body does
    // not request missing ones. On a miss it returns 0 and leaves the caller's record untouched.
    if (!font->IsCharacterInTexture(character, size, style))
        return 0;
    Rectf vert;
    Rectf uv;
    bool flipped = false;
    // Fills the two rectangles and the flag by reference. Locals are used because the scripts'
    // record keeps flipped as a byte, not as a bool.
    font->GetCharacterRenderInfo(character, size, style, vert, uv, flipped);
    // The fields are written straight into the caller's record, which is trustworthy only when the
    // body returns 1.
    info->index = character;
    info->size = size;
    info->style = style;
    info->vert = vert;
    info->uv = uv;
    info->flipped = flipped ? 1 : 0;
    info->width = font->GetCharacterWidth(character, size, style);
    // Truncated by the same helper as get_ascent, so both give scripts the same number for one
    // font.
    info->ascent = TruncateToInt(font->m_Ascent);
    return 1;
}

ScriptingBool FontGetDynamicBody(ScriptingObjectPtr self)
{
    // The conditional turns the native bool into the exact 0 or 1 of a ScriptingBool.
    return TextObjectOfWrapper<Font>(self)->IsDynamic() ? 1 : 0;
}

std::int32_t FontGetAscentBody(ScriptingObjectPtr self)
{
    // The font keeps its ascent as a float; a value such as 14.8 is reported as 14.
    return TruncateToInt(TextObjectOfWrapper<Font>(self)->m_Ascent);
}

std::int32_t FontGetLineHeightBody(ScriptingObjectPtr self)
{
    // The line height scripts read is the font's m_LineSpacing, truncated in the same way as the
    // ascent.
    return TruncateToInt(TextObjectOfWrapper<Font>(self)->m_LineSpacing);
}

std::int32_t FontGetFontSizeBody(ScriptingObjectPtr self)
{
    return TextObjectOfWrapper<Font>(self)->m_FontSize;
}

// --- TextGenerator ---------------------------------------------------------------

TextLayoutEngine& LayoutRecordOf(ScriptingObjectPtr self)
{
    // The record pointer lives in a field of the managed generator itself, not in the cached
    // pointer that engine objects use. It is null before Init and again after Dispose_cpp, and
    // both cases raise here, so callers get a reference they need not test.
    TextLayoutEngine* record = ReadManagedNativeField<TextLayoutEngine>(self);
    if (record == nullptr)
        RaiseNullException("GetRef");
    return *record;
}

void TextGeneratorInitBody(ScriptingObjectPtr self)
{
    // Checked before the allocation, so a null generator raises without a record having been made.
    ScriptingCheckNotNull(self);
    // Releasing the unique_ptr passes ownership to the managed field, and Dispose_cpp is what
    // takes it back. The generator must not hold a record yet, because the field is overwritten
    // without being read.
    WriteManagedNativeField(self, std::make_unique<TextLayoutEngine>().release());
}

// The managed object keeps no pointer to the freed record.
void TextGeneratorDisposeBody(ScriptingObjectPtr self)
{
    // Takes ownership back from the field; the record is freed when this local goes out of scope,
    // after the field has been cleared. A second call finds null and does nothing.
    std::unique_ptr<TextLayoutEngine> record(ReadManagedNativeField<TextLayoutEngine>(self));
    if (record != nullptr)
        WriteManagedNativeField<TextLayoutEngine>(self, nullptr);
}

// The parameters have to follow the managed declaration in order and type. Registration casts the
// function to an untyped pointer, so the compiler cannot notice a swapped pair such as minSize and
// maxSize.
ScriptingBool TextGeneratorPopulateBody(ScriptingObjectPtr self, ScriptingStringPtr text, ScriptingObjectPtr font,
                                        const ColorRGBAf* color, std::int32_t fontSize, float scaleFactor,
                                        float lineSpacing, std::int32_t style, ScriptingBool richText,
                                        ScriptingBool bestFit, std::int32_t minSize, std::int32_t maxSize,
                                        std::int32_t verticalOverflow, std::int32_t horizontalOverflow,
                                        ScriptingBool fitExtentsToText, std::int32_t anchor, float extentsX,
                                        float extentsY, float pivotX, float pivotY, ScriptingBool keepGoingWhenFull)
{
    // Resolved first, so a generator without a record raises before any text is converted.
    TextLayoutEngine& record = LayoutRecordOf(self);
    const std::string utf8 = TextOfScriptString(text);
    TextPopulationSettings settings;
    settings.text = utf8;
    // A font that does not resolve to a Font object becomes null in the settings and raises
    // nothing here, unlike the receiver of a Font body.
    settings.font = dynamic_cast<Font*>(GetCachedPtrFromScriptingWrapper(font));
    settings.color = *color;
    settings.fontSize = fontSize;
    settings.scaleFactor = scaleFactor;
    settings.lineSpacing = lineSpacing;
    settings.fontStyle = style;
    settings.richText = richText != 0;
    settings.resizeTextForBestFit = bestFit != 0;
    settings.resizeTextMinSize = minSize;
    settings.resizeTextMaxSize = maxSize;
    settings.verticalOverflow = verticalOverflow;
    settings.horizontalOverflow = horizontalOverflow;
    // The names differ on the two sides: the script's fitExtentsToText argument drives
    // generateOutOfBounds.
    settings.generateOutOfBounds = fitExtentsToText != 0;
    settings.anchor = anchor;
    // Vectors are passed as separate floats by this call and joined here; x comes before y in both
    // pairs.
    settings.extents = Vector2f(extentsX, extentsY);
    settings.pivot = Vector2f(pivotX, pivotY);
    settings.keepGoingWhenFull = keepGoingWhenFull != 0;
    // The result is written into the generator's own record, where the count, list and array
    // bodies find it later. The return value is the record's valid flag, the same flag that
    // decides whether the counts are reported as 0.
    TextGenerator::Populate(record, settings);
    return record.valid ? 1 : 0;
}

void TextGeneratorGetRectExtentsBody(ScriptingObjectPtr self, Rectf* extents)
{
    // Only the extents are stored, so the rectangle has its origin at 0, 0 and takes them as width
    // and height. The valid flag is not consulted.
    const TextLayoutEngine& record = LayoutRecordOf(self);
    *extents = Rectf(0.0f, 0.0f, record.extents.x, record.extents.y);
}

std::int32_t TextGeneratorGetVertexCountBody(ScriptingObjectPtr self)
{
    const TextLayoutEngine& record = LayoutRecordOf(self);
    // An invalid population reports 0 even if the record still holds vertices. The number comes
    // from a field of its own and not from the size of the vertices array.
    return record.valid ? record.vertexCount : 0;
}

std::int32_t TextGeneratorGetCharacterCountBody(ScriptingObjectPtr self)
{
    const TextLayoutEngine& record = LayoutRecordOf(self);
    // Unlike the vertex count, this is the size of the array itself, again hidden behind the valid
    // flag.
    return record.valid ? static_cast<std::int32_t>(record.characters.size()) : 0;
}

std::int32_t TextGeneratorGetLineCountBody(ScriptingObjectPtr self)
{
    const TextLayoutEngine& record = LayoutRecordOf(self);
    // Follows the same rule as the characters: the number of stored lines, or 0 when the last
    // population was not valid.
    return record.valid ? static_cast<std::int32_t>(record.lines.size()) : 0;
}

std::int32_t TextGeneratorGetFontSizeUsedForBestFitBody(ScriptingObjectPtr self)
{
    // Returned whatever the valid flag says, so after a failed population it is whatever the
    // record holds.
    return LayoutRecordOf(self).fontSizeUsedForBestFit;
}

// Fills a List<T> with every record of the array, whether or not the last
// population was valid: the items array is replaced only when it is short.
template <class Record>
void FillScriptList(ScriptingObjectPtr self, ScriptingObjectPtr list, const dynamic_array<Record>& (*recordsOf)(
                                                                          const TextLayoutEngine&))
{
    // The list is tested before the generator, so when both are unusable the script sees the
    // argument exception.
    if (list == nullptr)
        RaiseArgumentException("The results list cannot be null");
    // The accessor is passed in as a function pointer, which lets one template serve vertices,
    // characters and lines. The result is a reference, so the records are copied once only, into
    // the list.
    const dynamic_array<Record>& records = recordsOf(LayoutRecordOf(self));
    ScriptingListFields fields;
    // The copy below is raw memory, so the list's element type must have exactly the native
    // record's size. The test compares sizes and not types; a mismatch would otherwise misplace
    // each element or run past the array.
    if (!ScriptingListGetFields(list, fields) || ScriptingClassValueSize(fields.elementClass) != sizeof(Record))
        RaiseArgumentException("The results list holds elements of another size than %d bytes.",
                               static_cast<int>(sizeof(Record)));
    const auto count = static_cast<std::int32_t>(records.size());
    // A reference to the list's own field, so that assigning a new array below replaces the one
    // inside the managed list.
    ScriptingArrayPtr& items = *fields.items;
    // A sufficient array is reused. With room for 10 and 6 records, the first 6 elements are
    // overwritten, the size becomes 6 and the rest keep their old contents; with 12 records a new
    // array of exactly 12 is made.
    if (items == nullptr || ScriptingArrayGetLength(items) < count)
        items = ScriptingArrayNew(fields.elementClass, count);
    // Skipped for no records, when the array may have no element to address; the size is still set
    // to 0, which empties the list.
    if (count > 0)
        std::memcpy(ScriptingArrayElementAddress(items, 0, sizeof(Record)), records.data(), sizeof(Record) * count);
    *fields.size = count;
    // A List<T> enumerator compares this number at each step, so raising it makes an enumeration
    // already in progress fail instead of reading replaced elements.
    ++*fields.version;
}

// The three accessors exist to have their addresses passed to FillScriptList; each returns a
// reference into the record, valid while the generator keeps it.
const dynamic_array<UIVertex>& VerticesOf(const TextLayoutEngine& record)
{
    return record.vertices;
}
const dynamic_array<UICharInfo>& CharactersOf(const TextLayoutEngine& record)
{
    return record.characters;
}
const dynamic_array<UILineInfo>& LinesOf(const TextLayoutEngine& record)
{
    return record.lines;
}

// A new array of count records (no more than the record holds).
template <class Record>
ScriptingArrayPtr NewScriptRecordArray(ScriptingClassPtr CommonClassTable::*member,
                                       const dynamic_array<Record>& records, std::int32_t count)
{
    // The vertex count is a separate field and could exceed the stored records, and the copy must
    // not read past them: a count of 8 with 4 records held becomes 4.
    if (count > static_cast<std::int32_t>(records.size()))
        count = static_cast<std::int32_t>(records.size());
    ScriptingArrayPtr array = ScriptingArrayNew(CommonClassOrNull(member), count);
    // A null array or a count of 0 is returned as it is, since neither has an element to copy to.
    if (array != nullptr && count > 0)
        std::memcpy(ScriptingArrayElementAddress(array, 0, sizeof(Record)), records.data(), sizeof(Record) * count);
    return array;
}

void TextGeneratorGetVerticesInternalBody(ScriptingObjectPtr self, ScriptingObjectPtr list)
{
    // The template argument fixes the element size the list is required to have, here that of
    // UIVertex.
    FillScriptList<UIVertex>(self, list, &VerticesOf);
}

void TextGeneratorGetCharactersInternalBody(ScriptingObjectPtr self, ScriptingObjectPtr list)
{
    // Takes the whole characters array; for an invalid population the list can therefore hold
    // entries while get_characterCount reports 0.
    FillScriptList<UICharInfo>(self, list, &CharactersOf);
}

void TextGeneratorGetLinesInternalBody(ScriptingObjectPtr self, ScriptingObjectPtr list)
{
    // The lines need a list whose elements have the size of UILineInfo, and any capacity already
    // in the list is reused.
    FillScriptList<UILineInfo>(self, list, &LinesOf);
}

ScriptingArrayPtr TextGeneratorGetVerticesArrayBody(ScriptingObjectPtr self)
{
    const TextLayoutEngine& record = LayoutRecordOf(self);
    // The count comes from the script-visible counter, so the array is empty after an invalid
    // population, where the list form would still copy what is stored.
    return NewScriptRecordArray(&CommonClassTable::m_UIVertex, record.vertices, TextGeneratorGetVertexCountBody(self));
}

ScriptingArrayPtr TextGeneratorGetCharactersArrayBody(ScriptingObjectPtr self)
{
    const TextLayoutEngine& record = LayoutRecordOf(self);
    // Allocates a new array on each call; the list form is the one that can reuse memory between
    // calls.
    return NewScriptRecordArray(&CommonClassTable::m_UICharInfo, record.characters,
                                TextGeneratorGetCharacterCountBody(self));
}

ScriptingArrayPtr TextGeneratorGetLinesArrayBody(ScriptingObjectPtr self)
{
    const TextLayoutEngine& record = LayoutRecordOf(self);
    // Here the count and the array agree by construction, so the limit in the helper only matters
    // for the vertices.
    return NewScriptRecordArray(&CommonClassTable::m_UILineInfo, record.lines, TextGeneratorGetLineCountBody(self));
}

// Makes the parameterless function that the registration table needs for one body. The cast to an
// untyped pointer drops the signature, so a body that disagrees with its managed declaration still
// compiles.
#define ORVIX_TEXT_BINDING(Function, Name, Body)                                                                       \
    void Function()                                                                                                    \
    {                                                                                                                  \
        AddInternalCall(Name, reinterpret_cast<const void*>(&Body));                                                   \
    }

// The string must match the managed class and method exactly. Two similar names go to different
// bodies: get_characterInfo is the whole array, while GetCharacterInfo describes one glyph and
// uses FontGetCharacterInfoOfBody.
ORVIX_TEXT_BINDING(Register_OrvixEngine_GUIText_set_text, "OrvixEngine.GUIText::set_text", GUITextSetTextBody)
ORVIX_TEXT_BINDING(Register_OrvixEngine_GUIText_get_material, "OrvixEngine.GUIText::get_material",
                   GUITextGetMaterialBody)
ORVIX_TEXT_BINDING(Register_OrvixEngine_GUIText_set_fontSize, "OrvixEngine.GUIText::set_fontSize",
                   GUITextSetFontSizeBody)
ORVIX_TEXT_BINDING(Register_OrvixEngine_GUIText_INTERNAL_set_color, "OrvixEngine.GUIText::INTERNAL_set_color",
                   GUITextSetColorBody)
ORVIX_TEXT_BINDING(Register_OrvixEngine_TextMesh_get_text, "OrvixEngine.TextMesh::get_text", TextMeshGetTextBody)
ORVIX_TEXT_BINDING(Register_OrvixEngine_TextMesh_set_text, "OrvixEngine.TextMesh::set_text", TextMeshSetTextBody)
ORVIX_TEXT_BINDING(Register_OrvixEngine_TextMesh_INTERNAL_get_color, "OrvixEngine.TextMesh::INTERNAL_get_color",
                   TextMeshGetColorBody)
ORVIX_TEXT_BINDING(Register_OrvixEngine_TextMesh_INTERNAL_set_color, "OrvixEngine.TextMesh::INTERNAL_set_color",
                   TextMeshSetColorBody)
ORVIX_TEXT_BINDING(Register_OrvixEngine_Font_GetOSInstalledFontNames, "OrvixEngine.Font::GetOSInstalledFontNames",
                   FontGetOSInstalledFontNamesBody)
ORVIX_TEXT_BINDING(Register_OrvixEngine_Font_Internal_CreateFont, "OrvixEngine.Font::Internal_CreateFont",
                   FontCreateFontBody)
ORVIX_TEXT_BINDING(Register_OrvixEngine_Font_Internal_CreateDynamicFont,
                   "OrvixEngine.Font::Internal_CreateDynamicFont", FontCreateDynamicFontBody)
ORVIX_TEXT_BINDING(Register_OrvixEngine_Font_get_material, "OrvixEngine.Font::get_material", FontGetMaterialBody)
ORVIX_TEXT_BINDING(Register_OrvixEngine_Font_set_material, "OrvixEngine.Font::set_material", FontSetMaterialBody)
ORVIX_TEXT_BINDING(Register_OrvixEngine_Font_HasCharacter, "OrvixEngine.Font::HasCharacter", FontHasCharacterBody)
ORVIX_TEXT_BINDING(Register_OrvixEngine_Font_get_fontNames, "OrvixEngine.Font::get_fontNames", FontGetFontNamesBody)
ORVIX_TEXT_BINDING(Register_OrvixEngine_Font_set_fontNames, "OrvixEngine.Font::set_fontNames", FontSetFontNamesBody)
ORVIX_TEXT_BINDING(Register_OrvixEngine_Font_get_characterInfo, "OrvixEngine.Font::get_characterInfo",
                   FontGetCharacterInfoBody)
ORVIX_TEXT_BINDING(Register_OrvixEngine_Font_set_characterInfo, "OrvixEngine.Font::set_characterInfo",
                   FontSetCharacterInfoBody)
ORVIX_TEXT_BINDING(Register_OrvixEngine_Font_RequestCharactersInTexture,
                   "OrvixEngine.Font::RequestCharactersInTexture", FontRequestCharactersInTextureBody)
ORVIX_TEXT_BINDING(Register_OrvixEngine_Font_GetCharacterInfo, "OrvixEngine.Font::GetCharacterInfo",
                   FontGetCharacterInfoOfBody)
ORVIX_TEXT_BINDING(Register_OrvixEngine_Font_get_dynamic, "OrvixEngine.Font::get_dynamic", FontGetDynamicBody)
ORVIX_TEXT_BINDING(Register_OrvixEngine_Font_get_ascent, "OrvixEngine.Font::get_ascent", FontGetAscentBody)
ORVIX_TEXT_BINDING(Register_OrvixEngine_Font_get_lineHeight, "OrvixEngine.Font::get_lineHeight",
                   FontGetLineHeightBody)
ORVIX_TEXT_BINDING(Register_OrvixEngine_Font_get_fontSize, "OrvixEngine.Font::get_fontSize", FontGetFontSizeBody)
ORVIX_TEXT_BINDING(Register_OrvixEngine_TextGenerator_Init, "OrvixEngine.TextGenerator::Init", TextGeneratorInitBody)
ORVIX_TEXT_BINDING(Register_OrvixEngine_TextGenerator_Dispose_cpp, "OrvixEngine.TextGenerator::Dispose_cpp",
                   TextGeneratorDisposeBody)
ORVIX_TEXT_BINDING(Register_OrvixEngine_TextGenerator_INTERNAL_CALL_Populate_Internal_cpp,
                   "OrvixEngine.TextGenerator::INTERNAL_CALL_Populate_Internal_cpp", TextGeneratorPopulateBody)
ORVIX_TEXT_BINDING(Register_OrvixEngine_TextGenerator_INTERNAL_get_rectExtents,
                   "OrvixEngine.TextGenerator::INTERNAL_get_rectExtents", TextGeneratorGetRectExtentsBody)
ORVIX_TEXT_BINDING(Register_OrvixEngine_TextGenerator_get_vertexCount, "OrvixEngine.TextGenerator::get_vertexCount",
                   TextGeneratorGetVertexCountBody)
ORVIX_TEXT_BINDING(Register_OrvixEngine_TextGenerator_GetVerticesInternal,
                   "OrvixEngine.TextGenerator::GetVerticesInternal", TextGeneratorGetVerticesInternalBody)
ORVIX_TEXT_BINDING(Register_OrvixEngine_TextGenerator_GetVerticesArray, "OrvixEngine.TextGenerator::GetVerticesArray",
                   TextGeneratorGetVerticesArrayBody)
ORVIX_TEXT_BINDING(Register_OrvixEngine_TextGenerator_get_characterCount,
                   "OrvixEngine.TextGenerator::get_characterCount", TextGeneratorGetCharacterCountBody)
ORVIX_TEXT_BINDING(Register_OrvixEngine_TextGenerator_GetCharactersInternal,
                   "OrvixEngine.TextGenerator::GetCharactersInternal", TextGeneratorGetCharactersInternalBody)
ORVIX_TEXT_BINDING(Register_OrvixEngine_TextGenerator_GetCharactersArray,
                   "OrvixEngine.TextGenerator::GetCharactersArray", TextGeneratorGetCharactersArrayBody)
ORVIX_TEXT_BINDING(Register_OrvixEngine_TextGenerator_get_lineCount, "OrvixEngine.TextGenerator::get_lineCount",
                   TextGeneratorGetLineCountBody)
ORVIX_TEXT_BINDING(Register_OrvixEngine_TextGenerator_GetLinesInternal, "OrvixEngine.TextGenerator::GetLinesInternal",
                   TextGeneratorGetLinesInternalBody)
ORVIX_TEXT_BINDING(Register_OrvixEngine_TextGenerator_GetLinesArray, "OrvixEngine.TextGenerator::GetLinesArray",
                   TextGeneratorGetLinesArrayBody)
ORVIX_TEXT_BINDING(Register_OrvixEngine_TextGenerator_get_fontSizeUsedForBestFit,
                   "OrvixEngine.TextGenerator::get_fontSizeUsedForBestFit", TextGeneratorGetFontSizeUsedForBestFitBody)

#undef ORVIX_TEXT_BINDING

const ScriptBindingRegistrationFunction kTextBindings[] = {
    &Register_OrvixEngine_GUIText_set_text,
    &Register_OrvixEngine_GUIText_get_material,
    &Register_OrvixEngine_GUIText_set_fontSize,
    &Register_OrvixEngine_GUIText_INTERNAL_set_color,
    &Register_OrvixEngine_TextMesh_get_text,
    &Register_OrvixEngine_TextMesh_set_text,
    &Register_OrvixEngine_TextMesh_INTERNAL_get_color,
    &Register_OrvixEngine_TextMesh_INTERNAL_set_color,
    &Register_OrvixEngine_Font_GetOSInstalledFontNames,
    &Register_OrvixEngine_Font_Internal_CreateFont,
    &Register_OrvixEngine_Font_Internal_CreateDynamicFont,
    &Register_OrvixEngine_Font_get_material,
    &Register_OrvixEngine_Font_set_material,
    &Register_OrvixEngine_Font_HasCharacter,
    &Register_OrvixEngine_Font_get_fontNames,
    &Register_OrvixEngine_Font_set_fontNames,
    &Register_OrvixEngine_Font_get_characterInfo,
    &Register_OrvixEngine_Font_set_characterInfo,
    &Register_OrvixEngine_Font_RequestCharactersInTexture,
    &Register_OrvixEngine_Font_GetCharacterInfo,
    &Register_OrvixEngine_Font_get_dynamic,
    &Register_OrvixEngine_Font_get_ascent,
    &Register_OrvixEngine_Font_get_lineHeight,
    &Register_OrvixEngine_Font_get_fontSize,
    &Register_OrvixEngine_TextGenerator_Init,
    &Register_OrvixEngine_TextGenerator_Dispose_cpp,
    &Register_OrvixEngine_TextGenerator_INTERNAL_CALL_Populate_Internal_cpp,
    &Register_OrvixEngine_TextGenerator_INTERNAL_get_rectExtents,
    &Register_OrvixEngine_TextGenerator_get_vertexCount,
    &Register_OrvixEngine_TextGenerator_GetVerticesInternal,
    &Register_OrvixEngine_TextGenerator_GetVerticesArray,
    &Register_OrvixEngine_TextGenerator_get_characterCount,
    &Register_OrvixEngine_TextGenerator_GetCharactersInternal,
    &Register_OrvixEngine_TextGenerator_GetCharactersArray,
    &Register_OrvixEngine_TextGenerator_get_lineCount,
    &Register_OrvixEngine_TextGenerator_GetLinesInternal,
    &Register_OrvixEngine_TextGenerator_GetLinesArray,
    &Register_OrvixEngine_TextGenerator_get_fontSizeUsedForBestFit,
};
// The classes add up as 4 + 4 + 16 + 14 = 38. The check counts table rows only, so a new binding
// needs its macro line, its row and a new total here.
static_assert(sizeof(kTextBindings) / sizeof(kTextBindings[0]) == 38, "the text API has 38 native bodies");
// Constructed during static initialisation with the completed table, so no other code in this
// namespace has to start the registration.
const ScriptBindingRegistrationList s_TextBindings(kTextBindings);
} // namespace
