// How wide a text would be on a given 3D text mesh, in world units of its
// renderer's bounds: each character is measured once by showing it alone,
// then cached (kerning is not counted; a later change of font, size or
// scale leaves the cache stale). The mesh shows the caller's text again
// after every call. Main thread only.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/ArrayListHashtable.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"

namespace OrvixEngine
{
struct Renderer;
struct TextMesh;
} // namespace OrvixEngine

namespace Kelvandor
{
struct TextMeshMeasurer : System::Object
{
    // Boxed characters to boxed widths.
    System::Collections::Hashtable* charWidths;
    OrvixEngine::TextMesh* textMesh;
    OrvixEngine::Renderer* textRenderer;

    // A null text mesh raises NullReferenceException, and one without a
    // renderer does while priming.
    void Ctor(OrvixEngine::TextMesh* mesh);
    void PrimeWidths();
    // A null text raises NullReferenceException before the mesh is touched.
    float MeasureWidth(System::String* text);
    float MeasureCurrentWidth();
    float GetHeight();

private:
    float ShownWidth();
};
} // namespace Kelvandor
