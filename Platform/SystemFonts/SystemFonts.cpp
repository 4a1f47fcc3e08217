/*
 * Turns fontconfig patterns into plain records that own their strings. A search builds a query
 * pattern, lets fontconfig complete and sort it, then accepts the first font only if it bears the
 * asked family name; a listing asks for every font and sorts the records. Both read their results
 * through the same record function, and smart pointers free the fontconfig objects on every return
 * path.
 */
#include "Platform/SystemFonts/SystemFonts.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <memory>
#include <strings.h>

namespace
{
struct FcPatternDeleter
{
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
struct FcFontSetDeleter
{
    void operator()(FcFontSet* set) const { FcFontSetDestroy(set); }
};
struct FcObjectSetDeleter
{
    void operator()(FcObjectSet* set) const { FcObjectSetDestroy(set); }
};
using FcPatternPtr = std::unique_ptr<FcPattern, FcPatternDeleter>;
using FcFontSetPtr = std::unique_ptr<FcFontSet, FcFontSetDeleter>;
using FcObjectSetPtr = std::unique_ptr<FcObjectSet, FcObjectSetDeleter>;

// Reads the first value only. The pattern keeps ownership of the text, so it is copied before the
// pattern can be destroyed.
std::string FontStringAttribute(const FcPattern* pattern, const char* object)
{
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || value == nullptr)
        return std::string();
    return std::string(reinterpret_cast<const char*>(value));
}

// fontconfig answers every match with some font: only one of the asked
// family is a match.
bool FontHasFamily(const FcPattern* pattern, const char* family)
{
    FcChar8* value = nullptr;
    // A font can carry several family names, such as translated ones, so each is compared,
    // ignoring case. The lookup stops matching once the index passes the last name.
    for (int index = 0; FcPatternGetString(pattern, FC_FAMILY, index, &value) == FcResultMatch; ++index)
    {
        if (value != nullptr && strcasecmp(reinterpret_cast<const char*>(value), family) == 0)
            return true;
    }
    return false;
}
} // namespace

SystemFontRecord ReadSystemFontRecord(const SystemFontDescriptor* descriptor)
{
    SystemFontRecord record;
    if (descriptor == nullptr)
        return record;
    record.filePath = FontStringAttribute(descriptor, FC_FILE);
    // This is the font's first family name, which can differ from the one searched for when a
    // later name matched.
    record.familyName = FontStringAttribute(descriptor, FC_FAMILY);
    record.fontName = FontStringAttribute(descriptor, FC_POSTSCRIPT_NAME);
    record.styleName = FontStringAttribute(descriptor, FC_STYLE);
    int weight = 0;
    // Heavier faces such as black count as bold and semi-bold does not. Without a single weight
    // value the flag stays false.
    if (FcPatternGetInteger(descriptor, FC_WEIGHT, 0, &weight) == FcResultMatch)
        record.bold = weight >= FC_WEIGHT_BOLD;
    int slant = 0;
    // Oblique faces count as italic too, since anything but roman does.
    if (FcPatternGetInteger(descriptor, FC_SLANT, 0, &slant) == FcResultMatch)
        record.italic = slant != FC_SLANT_ROMAN;
    return record;
}

SystemFontRecord FindSystemFont(const char* familyName, bool bold, bool italic)
{
    if (familyName == nullptr || familyName[0] == '\0')
        return SystemFontRecord();
    FcPatternPtr query(FcPatternCreate());
    if (query == nullptr)
        return SystemFontRecord();
    FcPatternAddString(query.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(familyName));
    // Weight and slant are always set, so a plain request asks for regular roman explicitly.
    FcPatternAddInteger(query.get(), FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(query.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // The configuration's rules must run before the defaults fill what is still unset, and both
    // must come before the sort.
    if (!FcConfigSubstitute(nullptr, query.get(), FcMatchPattern))
        return SystemFontRecord();
    FcDefaultSubstitute(query.get());
    // The sorted list's first font is the one a match picks, as installed:
    // a match's own pattern carries synthetic styles (an emboldened regular
    // face reads as bold).
    FcResult result = FcResultNoMatch;
    FcFontSetPtr sorted(FcFontSort(nullptr, query.get(), FcTrue, nullptr, &result));
    // Asking for a family that is not installed still yields a sorted list headed by a substitute,
    // which the family test turns into an empty record.
    if (sorted == nullptr || result != FcResultMatch || sorted->nfont < 1 ||
        !FontHasFamily(sorted->fonts[0], familyName))
        return SystemFontRecord();
    return ReadSystemFontRecord(sorted->fonts[0]);
}

std::vector<SystemFontRecord> ListSystemFonts()
{
    std::vector<SystemFontRecord> fonts;
    // A pattern without properties matches every installed font.
    FcPatternPtr all(FcPatternCreate());
    // Listed fonts carry only these properties, so any attribute added to ReadSystemFontRecord
    // must be added here too, or it stays empty in the list. The null ends the argument list.
    FcObjectSetPtr objects(
        FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_POSTSCRIPT_NAME, FC_FILE, FC_WEIGHT, FC_SLANT, nullptr));
    if (all == nullptr || objects == nullptr)
        return fonts;
    FcFontSetPtr set(FcFontList(nullptr, all.get(), objects.get()));
    if (set == nullptr)
        return fonts;
    fonts.reserve(static_cast<std::size_t>(set->nfont));
    for (int index = 0; index < set->nfont; ++index)
        fonts.push_back(ReadSystemFontRecord(set->fonts[index]));
    // The file path settles equal names, which keeps the order stable between calls. Comparison is
    // by bytes, so "Zeta" comes before "arial".
    std::sort(fonts.begin(), fonts.end(), [](const SystemFontRecord& a, const SystemFontRecord& b) {
        if (a.familyName != b.familyName)
            return a.familyName < b.familyName;
        if (a.fontName != b.fontName)
            return a.fontName < b.fontName;
        return a.filePath < b.filePath;
    });
    return fonts;
}

void ReleaseSystemFonts()
{
    // Records already handed out stay valid, because they hold copies and no fontconfig memory.
    FcFini();
}
