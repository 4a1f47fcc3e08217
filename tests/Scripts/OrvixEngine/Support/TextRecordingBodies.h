// Recording stand-ins for the native text bodies (TextGenerator and Font),
// registered under their binding names for tests and benchmarks of the
// managed text API until the engine's own text bodies are registered. A
// generator's layout is a plain record: Populate stores what it was given and
// makes one quad per character plus one; the list bodies fill the caller's
// list from it. Main thread.
#pragma once

#include "Scripts/OrvixEngine/Font.h"

#include <cstdint>
#include <string>

struct RecordedTextLayout
{
    std::string text;
    std::int32_t fontSize = 0;
    OrvixEngine::FontStyle fontStyle = OrvixEngine::FontStyle::Normal;
    bool bestFit = false;
    bool generateOutOfBounds = false;
    std::int32_t vertexCount = 0;
    std::int32_t lineCount = 0;
    float width = 0.0f;
    float height = 0.0f;
};

struct TextRecording
{
    int inits = 0;
    int releases = 0;
    int populates = 0;
    int vertexFills = 0;
    int characterFills = 0;
    int lineFills = 0;
    // When not negative, the next populate produces this many vertices.
    std::int32_t nextVertexCount = -1;
};

// Registers the bodies (again: the last registration wins) and clears the
// recording.
void RegisterTextRecordingBodies();
TextRecording& GetTextRecording();
// The layout behind a generator's handle; null when it has none.
const RecordedTextLayout* RecordedLayoutOf(void* handle);
// A font made by the font bodies: dynamic or not.
OrvixEngine::Font* NewRecordedFont(bool dynamic);
