// FreeType faces of the dynamic fonts: the process-wide FreeType library
// (allocating through the engine under label "Font"), each font's map of open
// faces, and the process-wide table of installed font files found through
// the platform's font lookup, scanned once per file. FreeType's own headers
// stay in FontFaces.cpp. Main thread; the tables are not guarded.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct FT_FaceRec_;

// A face: family name and style bits (1 bold, 2 italic). Ordered by name
// byte-wise (a prefix first), then style.
struct FontFaceKey
{
    std::string name;
    int style = 0;

    bool operator<(const FontFaceKey& other) const
    {
        const int order = name.compare(other.name);
        return order != 0 ? order < 0 : style < other.style;
    }
};

// A font's open faces; destroying the map closes them (unless the library
// that owned them has been shut down, which closed them already).
class FontFaceMap
{
public:
    FontFaceMap() = default;
    FontFaceMap(const FontFaceMap&) = delete;
    FontFaceMap& operator=(const FontFaceMap&) = delete;
    ~FontFaceMap();

    // Null when the key has no face.
    FT_FaceRec_* Find(const FontFaceKey& key) const;
    // Takes ownership; a face already under the key is closed.
    void Insert(const FontFaceKey& key, FT_FaceRec_* face);
    bool empty() const { return m_Faces.empty(); }
    std::size_t size() const { return m_Faces.size(); }
    const std::map<FontFaceKey, FT_FaceRec_*>& Faces() const { return m_Faces; }

private:
    std::map<FontFaceKey, FT_FaceRec_*> m_Faces;
    // The FreeType library start-up the faces belong to.
    std::uint32_t m_Generation = 0;
};

// An installed face: its file and index in it. Index -1: listed by the
// platform, file not scanned yet. Empty path: known to have no installed font.
struct OSFontLocation
{
    std::string path;
    std::int32_t faceIndex = 0;
    bool operator==(const OSFontLocation&) const = default;
};

// What one face of a file says about itself.
struct FontFaceInfo
{
    int faceCount = 0;
    std::string familyName;
    std::string styleName;
    long styleFlags = 0;
    long faceFlags = 0;
};

// 0 on success, else FreeType's error (7 when the memory record could not
// be made, after "FT_Init_FreeType: cannot allocate memory manager").
int InitFreeTypeLibrary();
void DoneFreeTypeLibrary();
bool IsFreeTypeLibraryReady();

// Opens the installed face of the key into the face map (null when the
// platform has none); remembers missing keys.
FT_FaceRec_* OpenOSFontFace(const FontFaceKey& key, FontFaceMap& faces);
// Enters every scalable face of the file into the table.
void ScanFontFile(const std::string& path);
bool ReadFaceInfo(const std::string& path, int faceIndex, FontFaceInfo& info);
// Every table key as family name plus " Bold", " Italic" or " Bold Italic";
// the platform is listed only when the table does not exist yet.
std::vector<std::string> ListOSInstalledFontNames();
// The table's entry for a key; false when it has none.
bool FindOSFontLocation(const FontFaceKey& key, OSFontLocation& location);
// The fixed fallback families, the platform's, then "LastResort".
const std::vector<std::string>& GetFallbackFontNames();

// Engine style bits of FreeType style flags (the two bits are swapped).
inline int FontStyleFromFaceFlags(long styleFlags)
{
    return static_cast<int>(((styleFlags >> 1) & 1) | ((styleFlags & 1) << 1));
}
