// Rescaling a readable texture in place on the processor, by point sampling
// or bilinear filtering, the target rows spread over one band per processor:
// the calling thread runs the last band, then waits for the others, and only
// then writes the texture. One rescale at a time (the state is static); the
// caller is the main thread, the bands touch no engine object.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Threading.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Scripts/OrvixEngine/Color.h"

#include <cstdint>

namespace OrvixEngine
{
struct Texture2D;
}

namespace Kelvandor
{
// The target rows [firstRow, endRow) of one band.
struct RowBand : System::Object
{
    std::int32_t firstRow;
    std::int32_t endRow;

    void Ctor(std::int32_t first, std::int32_t end)
    {
        firstRow = first;
        endRow = end;
    }
};

struct TextureResampler : System::Object
{
    static ScriptArray<OrvixEngine::Color>* sourcePixels;
    static ScriptArray<OrvixEngine::Color>* targetPixels;
    static std::int32_t sourceWidth;
    static float ratioX;
    static float ratioY;
    static std::int32_t targetWidth;
    // Guarded by finishLock, with the first failed band's error.
    static std::int32_t finishedBands;
    static System::Threading::Mutex* finishLock;
    static System::Exception* bandError;
    static std::int32_t bandErrorRow;
    // Tests make the band holding this row fail (-1: none).
    static std::int32_t failingRowForTests;

    // A null texture raises NullReferenceException, a new size of 0 or less
    // ArgumentException (bilinear: also a source narrower or lower than 2),
    // before anything changes. A band that fails makes the call raise its
    // error once every band has ended; the texture keeps its size and pixels.
    static void Point(OrvixEngine::Texture2D* texture, std::int32_t newWidth,
                      std::int32_t newHeight);
    static void Bilinear(OrvixEngine::Texture2D* texture, std::int32_t newWidth,
                         std::int32_t newHeight);
    static void ScaleInPlace(OrvixEngine::Texture2D* texture, std::int32_t newWidth,
                             std::int32_t newHeight, bool bilinear);
    // The band workers; the argument is the band's RowBand.
    static void ScaleRowsBilinear(System::Object* band);
    static void ScaleRowsPoint(System::Object* band);
    static OrvixEngine::Color LerpColorUnclamped(OrvixEngine::Color c1, OrvixEngine::Color c2,
                                                 float t);

private:
    static void RunBand(System::Object* band, bool bilinear);
    static void FinishBand(std::int32_t firstRow, System::Exception* error);
};
} // namespace Kelvandor
