// OrvixEngine.TextGenerator: lays text out through the engine for the
// user-interface system, caching the last generation (same text and same
// settings, as the caller passed them, reach the engine once) and filling
// its vertex, character and line lists only when they are read; and
// TextGenerationSettings with its comparison. Main thread; the finaliser
// releases the native layout object on the collector's finaliser thread.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/Font.h"
#include "Scripts/OrvixEngine/Rect.h"
#include "Scripts/OrvixEngine/UIVertex.h"
#include "Scripts/OrvixEngine/Vector2.h"

#include <cstdint>

namespace OrvixEngine
{
enum class TextAnchor : std::int32_t
{
    UpperLeft = 0,
    UpperCenter = 1,
    UpperRight = 2,
    MiddleLeft = 3,
    MiddleCenter = 4,
    MiddleRight = 5,
    LowerLeft = 6,
    LowerCenter = 7,
    LowerRight = 8,
};

struct TextGenerationSettings
{
    Font* font;
    Color color;
    std::int32_t fontSize;
    float lineSpacing;
    bool richText;
    float scaleFactor;
    FontStyle fontStyle;
    TextAnchor textAnchor;
    bool resizeTextForBestFit;
    std::int32_t resizeTextMinSize;
    std::int32_t resizeTextMaxSize;
    bool updateBounds;
    std::int32_t verticalOverflow;
    std::int32_t horizontalOverflow;
    Vector2 generationExtents;
    Vector2 pivot;
    bool generateOutOfBounds;

    // Floats match within Mathf.Approximately; fonts by engine-object
    // equality, compared last. generateOutOfBounds takes no part.
    bool Equals(TextGenerationSettings other);

    // Private in script code.
    static bool CompareColors(Color left, Color right);
    static bool CompareVector2(Vector2 left, Vector2 right);
};

struct TextGenerator : System::Object
{
    void* m_Ptr;
    System::String* m_LastString;
    TextGenerationSettings m_LastSettings;
    bool m_HasGenerated;
    bool m_LastValid;
    System::Collections::Generic::List<UIVertex>* m_Verts;
    System::Collections::Generic::List<UICharInfo>* m_Characters;
    System::Collections::Generic::List<UILineInfo>* m_Lines;
    bool m_CachedVerts;
    bool m_CachedCharacters;
    bool m_CachedLines;

    void Ctor();
    // The lists are sized for that many characters.
    void Ctor(std::int32_t initialCapacity);
    // Releases the native layout object; members used afterwards raise
    // NullReferenceException "GetRef".
    void Dispose();
    void Finalize_Impl();

    // The next Populate reaches the engine whatever its input.
    void Invalidate() { m_HasGenerated = false; }
    bool Populate(System::String* str, TextGenerationSettings settings);
    float GetPreferredWidth(System::String* str, TextGenerationSettings settings);
    float GetPreferredHeight(System::String* str, TextGenerationSettings settings);

    Rect get_rectExtents();
    std::int32_t get_vertexCount();
    std::int32_t get_characterCount();
    // The characters that got a quad: the first quad is not a character's.
    std::int32_t get_characterCountVisible();
    std::int32_t get_lineCount();
    std::int32_t get_fontSizeUsedForBestFit();

    // The generator's own lists, filled on the first read after a generation.
    System::Collections::Generic::List<UIVertex>* get_verts();
    System::Collections::Generic::List<UICharInfo>* get_characters();
    System::Collections::Generic::List<UILineInfo>* get_lines();
    void GetVertices(System::Collections::Generic::List<UIVertex>* vertices);
    void GetCharacters(System::Collections::Generic::List<UICharInfo>* characters);
    void GetLines(System::Collections::Generic::List<UILineInfo>* lines);
    ScriptArray<UIVertex>* GetVerticesArray();
    ScriptArray<UICharInfo>* GetCharactersArray();
    ScriptArray<UILineInfo>* GetLinesArray();

    // Private in script code.
    void Init();
    void Dispose_cpp();
    bool PopulateAlways(System::String* str, TextGenerationSettings settings);
    // Size, style and best fit need a dynamic font: without one they are
    // dropped, each with a warning.
    TextGenerationSettings ValidatedSettings(TextGenerationSettings settings);
};
} // namespace OrvixEngine
