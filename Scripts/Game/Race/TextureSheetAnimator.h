// A segment effect part that steps the texture offsets of its renderer's
// shared material through the cells of a columns x rows sheet, a cell every
// 1 / framesPerSecond seconds of scaled time. Main thread only.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Scripts/Game/Race/SegmentAnimator.h"
#include "Scripts/OrvixEngine/Vector2.h"

#include <cstdint>

namespace OrvixEngine
{
struct Renderer;
}

namespace Kelvandor
{
struct TextureSheetAnimator;

// Until stopped: a sheet step, then the wait of one cell.
struct TextureSheetRoutine : ScriptIterator
{
    TextureSheetAnimator* owner;

    bool MoveNext_Impl();
};

struct TextureSheetAnimator : SegmentEffect
{
    std::int32_t columns;
    std::int32_t rows;
    float framesPerSecond;
    // The texture properties whose offsets are stepped.
    ScriptArray<System::String*>* propertyNames;
    // The cell shown.
    std::int32_t frame;
    OrvixEngine::Renderer* sheetRenderer;
    std::int32_t propertyCount;

    void Ctor();
    // The renderer and the count are taken before the first Begin, which a
    // pooled segment runs when it is handed out.
    void Awake();
    void OnEnable();
    void Begin_Impl();
    void ResetComponent_Impl();
    // Starts a sheet routine (beside any that runs).
    void Play_Impl();
    // Stops every routine.
    void Stop_Impl();
    void ResetOffsets();
    // The next cell: frame + 1 (wrapping), its offsets on the material.
    void SheetStep();
    // The offset of `cell`: (its column's fraction, its row's fraction).
    OrvixEngine::Vector2 CellOffset(std::int32_t cell) const;
    System::Collections::IEnumerator* CreateSheetRoutine();

private:
    void SetOffsets(OrvixEngine::Vector2 offset);
};
} // namespace Kelvandor
