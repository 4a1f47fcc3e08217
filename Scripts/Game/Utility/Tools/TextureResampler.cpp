/*
 * Rescales a texture by copying its pixels to a plain array, filling a second array band by band,
 * and writing that back once at the end. ScaleInPlace sets the static sizes, ratios and arrays
 * first, then hands each band a RowBand through RunBand. The bands read that shared state without
 * a lock, since each writes only its own rows of targetPixels. FinishBand is the one place where
 * bands change common state, and its count tells the caller when the result is complete.
 */
#include "Scripts/Game/Utility/Tools/TextureResampler.h"

#include "Platform/ScriptRuntime/Objects/ScriptDelegate.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/SystemInfo.h"
#include "Scripts/OrvixEngine/Texture.h"

namespace Kelvandor
{
using OrvixEngine::Color;
using System::Threading::Thread;

ScriptArray<Color>* TextureResampler::sourcePixels = nullptr;
ScriptArray<Color>* TextureResampler::targetPixels = nullptr;
std::int32_t TextureResampler::sourceWidth = 0;
// Source pixels advanced per target pixel along each axis. The two filters compute them
// differently, so they are valid only for the filter of the current call.
float TextureResampler::ratioX = 0.0f;
float TextureResampler::ratioY = 0.0f;
std::int32_t TextureResampler::targetWidth = 0;
std::int32_t TextureResampler::finishedBands = 0;
System::Threading::Mutex* TextureResampler::finishLock = nullptr;
System::Exception* TextureResampler::bandError = nullptr;
// Meaningful only while bandError is not null, which is why it is not reset between calls.
std::int32_t TextureResampler::bandErrorRow = 0;
std::int32_t TextureResampler::failingRowForTests = -1;

void TextureResampler::Point(OrvixEngine::Texture2D* texture, std::int32_t newWidth,
                             std::int32_t newHeight)
{
    ScaleInPlace(texture, newWidth, newHeight, false);
}

void TextureResampler::Bilinear(OrvixEngine::Texture2D* texture, std::int32_t newWidth,
                                std::int32_t newHeight)
{
    ScaleInPlace(texture, newWidth, newHeight, true);
}

void TextureResampler::ScaleInPlace(OrvixEngine::Texture2D* texture, std::int32_t newWidth,
                                    std::int32_t newHeight, bool bilinear)
{
    ScriptNullCheck(texture);
    const std::int32_t w = texture->get_width();
    const std::int32_t h = texture->get_height();
    // Sizes the formulas cannot take, refused before any state changes.
    if (newWidth <= 0 || newHeight <= 0)
        ScriptRaise<System::ArgumentException>("The new width and height must be positive.");
    // Bilinear blends each pixel with its right and upper neighbour, so a source one pixel wide
    // would be read at column 1, outside its row.
    if (bilinear && (w < 2 || h < 2))
        ScriptRaise<System::ArgumentException>(
            "Bilinear rescaling needs a source of at least 2 x 2 pixels.");

    sourcePixels = texture->GetPixels(0);
    targetPixels = ScriptArrayNew<Color>(newWidth * newHeight);
    if (bilinear)
    {
        // Dividing w - 1 rather than w keeps the neighbour at xFloor + 1 inside the row. From 4 to
        // 6 pixels the ratio is 0.5, so the last column, 5, lands on 2.5 and blends source columns
        // 2 and 3.
        ratioX = 1.0f / (static_cast<float>(newWidth) / static_cast<float>(w - 1));
        ratioY = 1.0f / (static_cast<float>(newHeight) / static_cast<float>(h - 1));
    }
    else
    {
        ratioX = static_cast<float>(w) / static_cast<float>(newWidth);
        ratioY = static_cast<float>(h) / static_cast<float>(newHeight);
    }
    sourceWidth = w;
    targetWidth = newWidth;

    // Never more bands than rows, so the slice below is at least one row: 8 processors and 3 rows
    // give 3 bands.
    const std::int32_t bands =
        OrvixEngine::Mathf::Min(OrvixEngine::SystemInfo::get_processorCount(), newHeight);
    // The count, the error and the lock must be ready before the first worker starts, as a quick
    // band may finish while others are still being created.
    finishedBands = 0;
    bandError = nullptr;
    if (finishLock == nullptr)
        finishLock = ScriptNew<System::Threading::Mutex>(false);
    if (bands >= 2)
    {
        // The division rounds down and the last band takes the remainder: 10 rows in 4 bands give
        // rows 0-1, 2-3, 4-5 and 6-9.
        const std::int32_t slice = newHeight / bands;
        auto* keep = ScriptArrayNew<Thread*>(bands - 1);
        for (std::int32_t i = 0; i < bands - 1; ++i)
        {
            auto* worker =
                ScriptNew<Thread>(ScriptLambda<System::Threading::ParameterizedThreadStart>(
                    [bilinear](System::Object* band) { RunBand(band, bilinear); }));
            keep->At(i) = worker;
            worker->Start(ScriptNew<RowBand>(i * slice, i * slice + slice));
        }
        RunBand(ScriptNew<RowBand>((bands - 1) * slice, newHeight), bilinear);
        for (;;)
        {
            // The count includes the caller's own band, hence the comparison with bands and not
            // with the number of threads. Reading it under the lock also makes the rows written by
            // the finished bands visible here.
            finishLock->WaitOne();
            const bool allEnded = finishedBands >= bands;
            finishLock->ReleaseMutex();
            if (allEnded)
                break;
            Thread::Sleep(1);
        }
        // Each has counted itself finished: only its return is left.
        for (std::int32_t i = 0; i < bands - 1; ++i)
            keep->At(i)->Join();
    }
    else
    {
        RunBand(ScriptNew<RowBand>(0, newHeight), bilinear);
    }
    // No band is running any more, so the error is read without the lock. It is cleared before
    // raising so that the static field does not keep the exception alive.
    if (bandError != nullptr)
    {
        System::Exception* error = bandError;
        bandError = nullptr;
        ScriptRaise(error);
    }
    // The resize comes first because targetPixels holds newWidth * newHeight colours and must
    // match the texture's size when it is set.
    texture->Internal_ResizeWH(newWidth, newHeight);
    texture->SetPixels(targetPixels, 0);
    texture->Apply();
}

// A band counts itself finished whatever happens, so the caller never waits
// for ever; the error of the band with the lowest rows is the one raised.
void TextureResampler::RunBand(System::Object* band, bool bilinear)
{
    System::Exception* error = nullptr;
    std::int32_t firstRow = 0;
    try
    {
        // The cast stands inside the try, so a wrong argument is also counted and reported, with
        // row 0 as its position.
        firstRow = ScriptCast<RowBand>(band)->firstRow;
        if (bilinear)
            ScaleRowsBilinear(band);
        else
            ScaleRowsPoint(band);
        // On success the row worker has already called FinishBand. Falling through would count the
        // band twice and let the caller stop waiting while another band is still writing.
        return;
    }
    catch (const ZolvacExceptionWrapper& raised)
    {
        error = raised.GetException();
    }
    FinishBand(firstRow, error);
}

void TextureResampler::FinishBand(std::int32_t firstRow, System::Exception* error)
{
    finishLock->WaitOne();
    ++finishedBands;
    // Comparing first rows makes the raised error independent of thread timing: if the bands
    // starting at rows 4 and 2 both fail, the error of row 2 is kept in either order.
    if (error != nullptr && (bandError == nullptr || firstRow < bandErrorRow))
    {
        bandError = error;
        bandErrorRow = firstRow;
    }
    finishLock->ReleaseMutex();
}

void TextureResampler::ScaleRowsBilinear(System::Object* band)
{
    auto* rows = ScriptCast<RowBand>(band);
    for (std::int32_t y = rows->firstRow; y < rows->endRow; ++y)
    {
        if (y == failingRowForTests)
            ScriptRaise<System::IndexOutOfRangeException>("A band made to fail.");
        const auto yFloor =
            static_cast<std::int32_t>(OrvixEngine::Mathf::Floor(static_cast<float>(y) * ratioY));
        const std::int32_t row1 = yFloor * sourceWidth;
        // Still a valid row: y is below the new height, so y * ratioY stays below the source
        // height minus 1.
        const std::int32_t row2 = (yFloor + 1) * sourceWidth;
        const std::int32_t out = y * targetWidth;
        // The fraction between the two source rows, from 0 up to but not including 1. It is the
        // same for the whole target row, so it is computed once.
        const float yLerp = static_cast<float>(y) * ratioY - static_cast<float>(yFloor);
        for (std::int32_t x = 0; x < targetWidth; ++x)
        {
            const auto xFloor = static_cast<std::int32_t>(
                OrvixEngine::Mathf::Floor(static_cast<float>(x) * ratioX));
            const float xLerp = static_cast<float>(x) * ratioX - static_cast<float>(xFloor);
            // Blends horizontally within each of the two source rows, then vertically between the
            // two results.
            targetPixels->At(out + x) =
                LerpColorUnclamped(LerpColorUnclamped(sourcePixels->At(row1 + xFloor),
                                                      sourcePixels->At(row1 + xFloor + 1), xLerp),
                                   LerpColorUnclamped(sourcePixels->At(row2 + xFloor),
                                                      sourcePixels->At(row2 + xFloor + 1), xLerp),
                                   yLerp);
        }
    }
    // Reached only when no row raised; a failing band is counted by RunBand instead.
    FinishBand(rows->firstRow, nullptr);
}

void TextureResampler::ScaleRowsPoint(System::Object* band)
{
    auto* rows = ScriptCast<RowBand>(band);
    for (std::int32_t y = rows->firstRow; y < rows->endRow; ++y)
    {
        if (y == failingRowForTests)
            ScriptRaise<System::IndexOutOfRangeException>("A band made to fail.");
        // The row is cut to a whole number before the multiplication, otherwise its fraction would
        // shift the columns. With ratioY 0.5, a source width of 4 and y = 3, 1.5 becomes row 1 and
        // the start is 4.
        const std::int32_t rowStart =
            static_cast<std::int32_t>(ratioY * static_cast<float>(y)) * sourceWidth;
        const std::int32_t out = y * targetWidth;
        // The cast drops the fraction, so enlarging repeats pixels: with ratioX 0.5, target
        // columns 6 and 7 both take source column 3.
        for (std::int32_t x = 0; x < targetWidth; ++x)
            targetPixels->At(out + x) = sourcePixels->At(static_cast<std::int32_t>(
                static_cast<float>(rowStart) + ratioX * static_cast<float>(x)));
    }
    FinishBand(rows->firstRow, nullptr);
}

// Alpha is blended like the colour channels. t is not limited to 0..1, which the bilinear worker's
// fractions already respect.
Color TextureResampler::LerpColorUnclamped(Color c1, Color c2, float t)
{
    return Color{c1.r + (c2.r - c1.r) * t, c1.g + (c2.g - c1.g) * t, c1.b + (c2.b - c1.b) * t,
                 c1.a + (c2.a - c1.a) * t};
}

namespace
{
ORVIX_SCRIPT_CLASS(RowBand, kGameImage, kGameNamespace)
{
    ORVIX_FIELDS(firstRow, endRow);
    ORVIX_CONSTRUCTOR(std::int32_t, std::int32_t);
}

ORVIX_SCRIPT_CLASS(TextureResampler, kGameImage, kGameNamespace)
{
    ORVIX_STATIC_FIELDS(sourcePixels, targetPixels, sourceWidth, ratioX, ratioY, targetWidth,
                        finishedBands, finishLock, bandError, bandErrorRow, failingRowForTests);
    ORVIX_METHODS(Point, Bilinear, ScaleInPlace, ScaleRowsBilinear, ScaleRowsPoint,
                  LerpColorUnclamped);
}
} // namespace
} // namespace Kelvandor
