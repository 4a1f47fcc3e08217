// The fonts installed on the system, for the dynamic fonts of the text
// rendering: the file of a family in a bold/italic style, and the list of
// every installed font with its names, file and style. Backed by
// fontconfig. Nothing is reported on failure: a missing font or attribute
// gives an empty record or empty fields. Main thread.
#pragma once

#include <string>
#include <vector>

// fontconfig's pattern, the descriptor of one font.
struct _FcPattern;
using SystemFontDescriptor = _FcPattern;

struct SystemFontRecord
{
    std::string fontName;
    std::string familyName;
    std::string styleName;
    // Empty when the font has no file.
    std::string filePath;
    bool bold = false;
    bool italic = false;

    bool empty() const { return fontName.empty() && familyName.empty() && styleName.empty() && filePath.empty(); }
};

// The font of the family closest to the style; only the family must match
// (the style is a preference), else the empty record. Null or empty
// families give the empty record.
SystemFontRecord FindSystemFont(const char* familyName, bool bold, bool italic);
// Every installed font, by family name, then font name.
std::vector<SystemFontRecord> ListSystemFonts();
// The record of one font descriptor (null gives the empty record).
SystemFontRecord ReadSystemFontRecord(const SystemFontDescriptor* descriptor);
// Gives back what fontconfig keeps between queries (its configuration and
// caches), as the text rendering's shut-down does. The next query starts it
// again. No descriptor of an earlier query may still be in use.
void ReleaseSystemFonts();
