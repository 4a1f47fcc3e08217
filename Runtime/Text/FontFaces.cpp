// The FreeType side of the dynamic fonts: the library with the engine's
// allocator, the font face maps, the installed font table and the rendering
// of one glyph into 8-bit coverage. Called by the glyph cache and the font's
// after-load step; main thread.
#include "Runtime/Text/FontFaces.h"

#include "Platform/SystemFonts/SystemFonts.h"
#include "Platform/UIKit/DeviceInfo.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Services/Resources/BuiltinResources.h"
#include "Runtime/Text/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_MODULE_H

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

namespace
{
// An entry is in one of three states. Face index -1 means the file was listed by the platform but
// not opened yet; an empty path with index 0 means the font is known to be missing; a path with an
// index from 0 up names a face that can be opened.
typedef std::map<FontFaceKey, OSFontLocation> OSFontTable;

// Process-wide, from the Font class's start-up to its clean-up.
struct FreeTypeState
{
    FT_Library library = nullptr;
    // Counts library start-ups, so a face map outliving its library (which
    // closed every face) does not close them again.
    std::uint32_t generation = 0;
    // The allocator record handed to FreeType. The library uses it until it is closed, so it is
    // freed afterwards.
    FT_Memory memory = nullptr;
    bool libraryReady = false;
    // One buffer shared by all fonts for bitmaps that are not 8-bit gray. Each conversion
    // overwrites the last one.
    FT_Bitmap conversion;
    bool conversionReady = false;
    std::unique_ptr<OSFontTable> osFonts;
    // Paths already read by ScanFontFile through OpenOSFontFace, so a later miss on the same file
    // is settled without reading it again.
    std::unique_ptr<std::set<std::string>> scannedFiles;
    std::unique_ptr<std::vector<std::string>> fallbackNames;
};
FreeTypeState s_FreeType;

constexpr std::size_t kFreeTypeAlignment = 16;

void* FreeTypeAllocate(FT_Memory, long size)
{
    // FreeType takes a null block as an out-of-memory error and passes it up as a return code, so
    // running out here fails one call and not the program.
    return MemoryAllocateWithOptions(static_cast<std::size_t>(size), kFreeTypeAlignment, kMemFont,
                                     kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
}

void FreeTypeFree(FT_Memory, void* block)
{
    MemoryFree(block, kMemFont);
}

void* FreeTypeReallocate(FT_Memory, long, long newSize, void* block)
{
    // FreeType passes the old size, the new size and then the block. Alignment and label must
    // agree with FreeTypeAllocate, since the block came from there.
    return MemoryReallocate(block, static_cast<std::size_t>(newSize), kFreeTypeAlignment, kMemFont,
                            kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
}

void ReportFontFacesError(const char* message)
{
    ReportLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, 0);
}

// Must run before EnterOSFont, RecordOSFontMissing and FindScannedOSFont, which use the tables
// without a null check.
void EnsureOSFontTables()
{
    if (!s_FreeType.osFonts)
        s_FreeType.osFonts = std::make_unique<OSFontTable>();
    if (!s_FreeType.scannedFiles)
        s_FreeType.scannedFiles = std::make_unique<std::set<std::string>>();
}

// A new key goes in; a known one is only upgraded from "listed, not scanned".
void EnterOSFont(const FontFaceKey& key, const OSFontLocation& location)
{
    // The first scanned location of a family and style wins. A missing mark has index 0, so it is
    // not replaced here either.
    auto found = s_FreeType.osFonts->find(key);
    if (found == s_FreeType.osFonts->end())
        s_FreeType.osFonts->emplace(key, location);
    else if (found->second.faceIndex == -1 && !(found->second == location))
        found->second = location;
}

void RecordOSFontMissing(const FontFaceKey& key)
{
    (*s_FreeType.osFonts)[key] = OSFontLocation{std::string(), 0};
}

// The table's entry when it names a scanned face (or a missing one).
const OSFontLocation* FindScannedOSFont(const FontFaceKey& key)
{
    auto found = s_FreeType.osFonts->find(key);
    // Entries that are only listed are hidden, which sends OpenOSFontFace on to scan the file. A
    // missing mark is returned, and its empty path ends the search early.
    return found != s_FreeType.osFonts->end() && found->second.faceIndex != -1 ? &found->second : nullptr;
}

FT_Face OpenFaceFile(const std::string& path, int faceIndex)
{
    FT_Face face = nullptr;
    if (s_FreeType.library == nullptr || FT_New_Face(s_FreeType.library, path.c_str(), faceIndex, &face) != 0)
        return nullptr;
    return face;
}

// A renderer's load flags for the rendering mode.
FT_Int32 LoadFlagsForRenderingMode(int mode)
{
    // The flags also carry FreeType's render mode in bits 16 to 19, which RenderGlyph takes out
    // again. Mode 2 asks for 1-bit output that GrayBitmapOf then widens; the other modes give gray
    // directly.
    switch (mode)
    {
    case 0: return FT_LOAD_NO_HINTING;
    case 1: return FT_LOAD_DEFAULT;
    case 2: return FT_LOAD_TARGET_MONO;
    case 3: return FT_LOAD_NO_HINTING;
    default:
        ReportFontFacesError("Unknown font rendering mode.");
        return FT_LOAD_NO_HINTING;
    }
}

// The slot's bitmap as 8-bit gray with 256 levels; other modes go through
// the one conversion bitmap.
const FT_Bitmap* GrayBitmapOf(FT_GlyphSlot slot)
{
    // The slot's own bitmap is returned without a copy, so it lasts only until the face loads its
    // next glyph.
    if (slot->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY)
        return &slot->bitmap;
    if (!s_FreeType.conversionReady)
    {
        FT_Bitmap_Init(&s_FreeType.conversion);
        s_FreeType.conversionReady = true;
    }
    // Rows are padded to a multiple of 4 bytes: a glyph 10 pixels wide has a pitch of 12. Readers
    // must step by pitch, not by width.
    if (FT_Bitmap_Convert(s_FreeType.library, &slot->bitmap, &s_FreeType.conversion, 4) != 0)
        return nullptr;
    FT_Bitmap& converted = s_FreeType.conversion;
    // Spreads the levels over 0 to 255. Two levels turn 0 and 1 into 0 and 255; sixteen levels use
    // a factor of 255 / 15 = 17. A bitmap with a single level is left out, as it would divide by
    // zero.
    if (converted.num_grays != 256 && converted.num_grays > 1)
    {
        const float scale = 1.0f / static_cast<float>(converted.num_grays - 1) * 255.0f;
        const std::size_t bytes = static_cast<std::size_t>(converted.rows) * static_cast<std::size_t>(converted.pitch);
        for (std::size_t i = 0; i < bytes; ++i)
            converted.buffer[i] = static_cast<unsigned char>(static_cast<int>(scale * converted.buffer[i]));
    }
    return &converted;
}
} // namespace

// Faces and their map.

FontFaceMap::~FontFaceMap()
{
    // Closing a library closes its faces too. A map filled under an earlier library, or destroyed
    // after clean-up, must therefore leave its pointers alone.
    if (s_FreeType.library == nullptr || m_Generation != s_FreeType.generation)
        return;
    for (auto& entry : m_Faces)
        FT_Done_Face(entry.second);
}

FT_FaceRec_* FontFaceMap::Find(const FontFaceKey& key) const
{
    auto found = m_Faces.find(key);
    return found != m_Faces.end() ? found->second : nullptr;
}

void FontFaceMap::Insert(const FontFaceKey& key, FT_FaceRec_* face)
{
    // Ties the map to the library its faces belong to; the destructor compares this number.
    m_Generation = s_FreeType.generation;
    FT_FaceRec_*& slot = m_Faces[key];
    // The map owns its faces, so the one being replaced is closed and pointers to it become
    // invalid. Inserting the same face again under its key changes nothing.
    if (slot != nullptr && slot != face)
        FT_Done_Face(slot);
    slot = face;
}

// The library.

int InitFreeTypeLibrary()
{
    void* record = MemoryAllocateWithOptions(sizeof(FT_MemoryRec_), alignof(FT_MemoryRec_), kMemFont,
                                             kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    if (record == nullptr)
    {
        ReportFontFacesError("FT_Init_FreeType: cannot allocate memory manager");
        return FT_Err_Out_Of_Memory;
    }
    FT_Memory memory = static_cast<FT_Memory>(record);
    memory->user = nullptr;
    memory->alloc = &FreeTypeAllocate;
    memory->free = &FreeTypeFree;
    memory->realloc = &FreeTypeReallocate;
    // FT_New_Library is used, not FT_Init_FreeType, because it accepts the engine's own allocator
    // record. It leaves the library without modules.
    const FT_Error error = FT_New_Library(memory, &s_FreeType.library);
    if (error != 0)
    {
        // The record is not yet stored in s_FreeType, so it has to be freed here or it would leak.
        MemoryFree(record, kMemFont);
        s_FreeType.library = nullptr;
        return error;
    }
    s_FreeType.memory = memory;
    ++s_FreeType.generation;
    // Adds the font drivers and renderers. Without them the library exists but can open no font.
    FT_Add_Default_Modules(s_FreeType.library);
    return 0;
}

void DoneFreeTypeLibrary()
{
    // The library goes first, because closing it frees its blocks and remaining faces through the
    // memory record released below.
    if (s_FreeType.library != nullptr)
        FT_Done_Library(s_FreeType.library);
    s_FreeType.library = nullptr;
    if (s_FreeType.memory != nullptr)
        MemoryFree(s_FreeType.memory, kMemFont);
    s_FreeType.memory = nullptr;
}

bool IsFreeTypeLibraryReady()
{
    return s_FreeType.library != nullptr;
}

namespace TextRenderingPrivate
{
void FontClassInitialize()
{
    s_FreeType.fallbackNames = std::make_unique<std::vector<std::string>>();
    // A failure is only logged. The library pointer stays null, and the functions that open faces
    // check for that.
    if (InitFreeTypeLibrary() != 0)
        ReportFontFacesError("Could not initialize FreeType");
    // Set either way: a failed library leaves every face lookup empty.
    s_FreeType.libraryReady = true;
}

void FontClassCleanup()
{
    // Released while the library still exists, since the conversion buffer was allocated through
    // it.
    if (s_FreeType.conversionReady && s_FreeType.library != nullptr)
        FT_Bitmap_Done(s_FreeType.library, &s_FreeType.conversion);
    s_FreeType.conversionReady = false;
    if (s_FreeType.libraryReady)
        DoneFreeTypeLibrary();
    s_FreeType.libraryReady = false;
    s_FreeType.osFonts.reset();
    s_FreeType.scannedFiles.reset();
    s_FreeType.fallbackNames.reset();
    ReleaseSystemFonts();
}
} // namespace TextRenderingPrivate

// Installed fonts.

bool ReadFaceInfo(const std::string& path, int faceIndex, FontFaceInfo& info)
{
    FT_Face face = OpenFaceFile(path, faceIndex);
    if (face == nullptr)
        return false;
    // Filled in even when the face has no family name, so ScanFontFile can go on to the file's
    // other faces.
    info.faceCount = static_cast<int>(face->num_faces);
    const bool named = face->family_name != nullptr;
    if (named)
    {
        info.familyName = face->family_name;
        info.styleName = face->style_name != nullptr ? face->style_name : "";
        info.styleFlags = face->style_flags;
        info.faceFlags = face->face_flags;
    }
    // The strings belong to the face and were copied into info above, so the face can be closed
    // now.
    FT_Done_Face(face);
    return named;
}

void ScanFontFile(const std::string& path)
{
    EnsureOSFontTables();
    // The real count is known only after a face has been opened. A collection of four faces starts
    // the loop at 1, and the first read raises the limit to 4.
    int faceCount = 1;
    for (int i = 0; i < faceCount; ++i)
    {
        FontFaceInfo info;
        const bool named = ReadFaceInfo(path, i, info);
        if (info.faceCount > 0)
            faceCount = info.faceCount;
        // Faces with only fixed-size bitmaps are left out, since glyphs are asked for at arbitrary
        // sizes.
        if (named && (info.faceFlags & FT_FACE_FLAG_SCALABLE) != 0)
            EnterOSFont(FontFaceKey{info.familyName, FontStyleFromFaceFlags(info.styleFlags)}, OSFontLocation{path, i});
    }
}

FT_FaceRec_* OpenOSFontFace(const FontFaceKey& key, FontFaceMap& faces)
{
    EnsureOSFontTables();
    OSFontLocation location;
    // A font already known to be missing also lands here, with an empty path, so the platform is
    // asked only once per key.
    if (const OSFontLocation* known = FindScannedOSFont(key))
    {
        location = *known;
    }
    else
    {
        const SystemFontRecord record =
            FindSystemFont(key.name.c_str(), (key.style & kStyleBold) != 0, (key.style & kStyleItalic) != 0);
        bool alias = false;
        if (record.filePath.empty())
        {
            RecordOSFontMissing(key);
        }
        else if (s_FreeType.scannedFiles->count(record.filePath) == 0)
        {
            ScanFontFile(record.filePath);
            s_FreeType.scannedFiles->insert(record.filePath);
            // The file's faces are in the table now. If the platform answered with the family that
            // was asked for, the key either turned up in the scan or is recorded as missing.
            if (record.familyName != key.name)
                alias = true;
            else if (const OSFontLocation* scanned = FindScannedOSFont(key))
                location = *scanned;
            else
                RecordOSFontMissing(key);
        }
        else if (record.familyName == key.name)
        {
            // This file was scanned earlier and the key was not among its faces, so another scan
            // would not find it.
            RecordOSFontMissing(key);
        }
        else
        {
            alias = true;
        }
        if (alias)
        {
            // The platform answered with another family (a substitute): its
            // face serves this name too when it was scanned.
            const FontFaceKey recordKey{record.familyName, (record.bold ? 1 : 0) | (record.italic ? 2 : 0)};
            if (const OSFontLocation* scanned = FindScannedOSFont(recordKey))
            {
                // Copies the substitute's location under the requested name as well. If "Arial" is
                // answered with "Liberation Sans", the next request for "Arial" is settled by the
                // table alone.
                location = *scanned;
                (*s_FreeType.osFonts)[key] = location;
            }
            else
            {
                // Neither name leads to a scanned face, so both are marked and later requests for
                // them end quickly.
                RecordOSFontMissing(recordKey);
                RecordOSFontMissing(key);
            }
        }
    }
    if (location.path.empty())
        return nullptr;
    FT_Face face = OpenFaceFile(location.path, location.faceIndex);
    // Stored under the requested key, so two names for one file each open a face of their own. A
    // failed open is not recorded, and the next request tries again.
    if (face != nullptr)
        faces.Insert(key, face);
    return face;
}

std::vector<std::string> ListOSInstalledFontNames()
{
    if (!s_FreeType.osFonts)
    {
        EnsureOSFontTables();
        for (const SystemFontRecord& record : ListSystemFonts())
        {
            // Index -1 marks the entry as listed only; EnterOSFont fills in the real face index
            // when the file is scanned.
            if (!record.familyName.empty())
                EnterOSFont(FontFaceKey{record.familyName, (record.bold ? 1 : 0) | (record.italic ? 2 : 0)},
                            OSFontLocation{record.filePath, -1});
        }
    }
    // Indexed by the style bits, so style 3 gives " Bold Italic". GetFaceForCharacter takes the
    // same suffixes off again when such a name is used as a font name.
    static const char* const kStyleSuffixes[4] = {"", " Bold", " Italic", " Bold Italic"};
    std::vector<std::string> names;
    names.reserve(s_FreeType.osFonts->size());
    for (const auto& entry : *s_FreeType.osFonts)
        names.push_back(entry.first.name + kStyleSuffixes[entry.first.style & 3]);
    return names;
}

bool FindOSFontLocation(const FontFaceKey& key, OSFontLocation& location)
{
    if (!s_FreeType.osFonts)
        return false;
    auto found = s_FreeType.osFonts->find(key);
    if (found == s_FreeType.osFonts->end())
        return false;
    // The entry is copied in whatever state it is in, so the caller must allow for an empty path
    // and for index -1.
    location = found->second;
    return true;
}

const std::vector<std::string>& GetFallbackFontNames()
{
    if (!s_FreeType.fallbackNames)
        s_FreeType.fallbackNames = std::make_unique<std::vector<std::string>>();
    std::vector<std::string>& names = *s_FreeType.fallbackNames;
    // Filled on first use. The order counts, because searches take the first name whose face has
    // the character.
    if (names.empty())
    {
        names = {"Arial", "Arial Unicode MS", "Microsoft Sans Serif", "Microsoft YaHei", "Gulim", "MS Gothic"};
        // The platform's list ends with a null pointer.
        for (const char* const* platform = GetPlatformFallbackFontNames(); *platform != nullptr; ++platform)
            names.push_back(*platform);
        names.push_back("LastResort");
    }
    return names;
}

// The font's faces.

namespace TextRenderingPrivate
{
bool Font::LoadFontFromMemory()
{
    // The data is opened only while the map is empty, so repeated calls do not open it twice.
    if (!m_FontData.empty() && m_FaceMap->empty())
    {
        // FreeType reads a memory face straight from m_FontData without copying it. The buffer
        // must stay in place and unchanged while the face is open.
        FT_Face face = nullptr;
        if (s_FreeType.library == nullptr ||
            FT_New_Memory_Face(s_FreeType.library, m_FontData.data(), static_cast<FT_Long>(m_FontData.size()), 0,
                               &face) != 0)
        {
            ReportLogMessage("Failed to load font from memory", 0, __FILE__, __LINE__, kLogModeError,
                             GetInstanceID());
        }
        else
        {
            const std::string family = face->family_name != nullptr ? face->family_name : "Unreadeable font name.";
            // The data's own family goes to the front, so its face is tried before faces that the
            // other names would bring in.
            if (m_FontNames.empty() || m_FontNames.front() != family)
                m_FontNames.insert(m_FontNames.begin(), family);
            const int style = FontStyleFromFaceFlags(face->style_flags);
            m_FaceMap->Insert(FontFaceKey{family, style}, face);
            if (style != 0)
            {
                // The one face serves regular requests too.
                FT_Face regular = nullptr;
                // The data is opened a second time because the map closes each entry on its own.
                // One face under two keys would be closed twice.
                if (FT_New_Memory_Face(s_FreeType.library, m_FontData.data(), static_cast<FT_Long>(m_FontData.size()),
                                       0, &regular) == 0)
                    m_FaceMap->Insert(FontFaceKey{family, 0}, regular);
            }
        }
    }
    // An ascent of 0 stands for not measured yet. If no name of the font leads to a face, the
    // general fallback names are tried.
    if (m_Ascent == 0.0f && !ComputeMetrics(m_FontNames))
        ComputeMetrics(GetFallbackFontNames());
    return !m_FaceMap->empty();
}

bool Font::ComputeMetrics(const std::vector<std::string>& names)
{
    for (const std::string& name : names)
    {
        FT_Face face = GetFace(FontFaceKey{name, 0});
        if (face == nullptr)
            continue;
        // A height of 0 takes the same value as the width, so the em square is m_FontSize pixels
        // each way.
        FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(std::max(m_FontSize, 0)), 0);
        // Bitmap-only faces have no design units to scale from.
        if (face->units_per_EM != 0 && face->size != nullptr)
        {
            const float pixelsPerEm = static_cast<float>(face->size->metrics.y_ppem);
            const float unitsPerEm = static_cast<float>(face->units_per_EM);
            // Design units become pixels: an ascender of 1536 in a 2048-unit em at 16 pixels gives
            // 12, and a height of 2304 gives 18.
            m_Ascent = static_cast<float>(face->ascender) * pixelsPerEm / unitsPerEm;
            m_LineSpacing = static_cast<float>(face->height) * pixelsPerEm / unitsPerEm;
        }
        // The first face found ends the search, even one without design units, which leaves both
        // metrics as they were.
        return true;
    }
    return false;
}

FT_FaceRec_* Font::GetFace(const FontFaceKey& key)
{
    if (FT_Face face = m_FaceMap->Find(key))
        return face;
    for (const PPtr<Font>& fallback : m_FallbackFonts)
    {
        Font* font = fallback;
        if (font == nullptr || font == this)
            continue;
        // Only faces that the fallback font already has open are considered; nothing is opened on
        // its behalf.
        if (FT_Face face = font->m_FaceMap->Find(key))
            return face;
    }
    // A face opened here goes into this font's map, so the next request for the key finds it at
    // the top.
    return OpenOSFontFace(key, *m_FaceMap);
}

FT_FaceRec_* Font::GetFaceWithCharacter(const FontFaceKey& key, std::uint32_t character)
{
    FT_Face face = GetFace(key);
    // Glyph index 0 is FreeType's answer for a character the face does not have.
    if (face != nullptr && FT_Get_Char_Index(face, character) != 0)
        return face;
    // Falls back to the regular face of the same name, and RenderGlyph then imitates the missing
    // style. Style 0 does not recurse, so there is at most one step.
    if (key.style != 0)
        return GetFaceWithCharacter(FontFaceKey{key.name, 0}, character);
    return nullptr;
}

FT_FaceRec_* Font::GetFaceForCharacter(int style, std::uint32_t character)
{
    for (const std::string& name : m_FontNames)
    {
        if (FT_Face face = GetFaceWithCharacter(FontFaceKey{name, style}, character))
            return face;
        // "Family Bold Italic" names a style of "Family".
        FontFaceKey derived{name, style};
        std::size_t at = std::string::npos;
        // For "Foo Bold Italic", removing " Bold" leaves "Foo Italic", and removing " Italic"
        // leaves "Foo" with style 3. The requested style bits are kept and the found ones added.
        if (derived.name.size() >= 5 && (at = derived.name.find(" Bold")) != std::string::npos)
        {
            derived.name.erase(at, 5);
            derived.style |= kStyleBold;
        }
        if (derived.name.size() >= 7 && (at = derived.name.find(" Italic")) != std::string::npos)
        {
            derived.name.erase(at, 7);
            derived.style |= kStyleItalic;
        }
        if (FT_Face face = GetFaceWithCharacter(derived, character))
            return face;
    }
    for (const std::string& name : GetFallbackFontNames())
    {
        if (FT_Face face = GetFaceWithCharacter(FontFaceKey{name, style}, character))
            return face;
    }
    return nullptr;
}

bool Font::RenderGlyph(std::uint16_t character, int size, int style, GlyphBitmap& glyph)
{
    glyph = GlyphBitmap();
    if (size == 0)
        size = m_FontSize;
    FT_Face face = GetFaceForCharacter(style, character);
    if (face == nullptr)
    {
        // The engine's default font is the last resort, with its own faces.
        Font* builtin = dynamic_cast<Font*>(GetBuiltinResources().GetResource(kClassID, "Arial.ttf", false));
        // When this font is itself the default, its faces have just been searched.
        if (builtin != nullptr && builtin != this)
            face = builtin->GetFaceForCharacter(style, character);
        if (face == nullptr)
            return false;
    }
    FT_Matrix transform;
    // The matrix is in 16.16 fixed point, so 0x14000 widens the glyph by 1.25 to imitate bold. A
    // face that is already bold is left alone.
    transform.xx = (style & kStyleBold) != 0 && (face->style_flags & FT_STYLE_FLAG_BOLD) == 0 ? 0x14000 : 0x10000;
    // A shear of 0x4000 is 0.25: a point 8 pixels above the baseline moves 2 pixels to the right.
    transform.xy = (style & kStyleItalic) != 0 && (face->style_flags & FT_STYLE_FLAG_ITALIC) == 0 ? 0x4000 : 0;
    transform.yx = 0;
    transform.yy = 0x10000;
    // Transform and size stay on the face, which is shared between requests, so both are set again
    // for each glyph.
    FT_Set_Transform(face, &transform, nullptr);
    // The size is in 64ths of a point, and at 72 dpi a point is a pixel: size 16 is passed as
    // 1024.
    FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(static_cast<float>(size) * 64.0f), 72, 72);
    const FT_UInt glyphIndex = FT_Get_Char_Index(face, character);
    if (glyphIndex == 0)
        return false;
    const FT_Int32 loadFlags = LoadFlagsForRenderingMode(m_FontRenderingMode);
    if (FT_Load_Glyph(face, glyphIndex, loadFlags) != 0)
        return false;
    FT_GlyphSlot slot = face->glyph;
    // A glyph stored as a bitmap needs no rendering. For outlines, the render mode comes back out
    // of bits 16 to 19 of the load flags.
    if (slot->format != FT_GLYPH_FORMAT_BITMAP &&
        FT_Render_Glyph(slot, static_cast<FT_Render_Mode>((loadFlags >> 16) & 15)) != 0)
        return false;
    const FT_Bitmap* bitmap = GrayBitmapOf(slot);
    if (bitmap == nullptr)
        return false;
    glyph.width = static_cast<int>(bitmap->width);
    glyph.rows = static_cast<int>(bitmap->rows);
    glyph.pitch = bitmap->pitch;
    // The top is measured from the ascent line, not the baseline. Left 1, top 12, 10 by 12 pixels
    // and an ascent of 14 give (1, -2, 10, -12).
    glyph.vert = Rectf(static_cast<float>(slot->bitmap_left), static_cast<float>(slot->bitmap_top) - m_Ascent,
                       static_cast<float>(glyph.width), -static_cast<float>(glyph.rows));
    // Rounds 64ths of a pixel to the nearest whole pixel: 590 gives 9 and 608, exactly 9.5, gives
    // 10.
    glyph.advance = std::floor(static_cast<float>(slot->metrics.horiAdvance) / 64.0f + 0.5f);
    // A glyph without pixels, such as a space, returns false but keeps its advance, while a
    // character no face has leaves it at zero.
    if (glyph.width * glyph.rows == 0)
        return false;
    // Points into the glyph slot or the shared conversion buffer, so the caller must use the
    // pixels before rendering another glyph.
    glyph.pixels = bitmap->buffer;
    return true;
}
} // namespace TextRenderingPrivate
