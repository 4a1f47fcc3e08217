/*
 * Turns a stored screenshot request into a PNG file in two stages. RequestScreenshot only fills
 * one shared request record; CapturePendingScreenshot later reads the pixels on the main thread,
 * either once or through many shifted renders, and clears the record. The pixels then travel in a
 * heap-allocated job whose ownership passes to a single reused background thread, which converts
 * and encodes them. Because that thread object is shared, a new capture first waits for the
 * previous write to end.
 */
#include "Classes/Player/Screenshot.h"

#include "Classes/Player/PlayerLoop.h"
#include "Runtime/Base/Files/Paths/PathUtilities.h"
#include "Runtime/Base/Files/Platform/PlatformFolders.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Base/Threads/Thread.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/Camera/CameraRegistry.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsUtilities/GraphicsUtilities.h"
#include "Runtime/GfxDevice/Images/Image.h"
#include "Runtime/Services/Settings/ScreenManager.h"
#include "Runtime/Textures/ImageCodecs/ImageEncoding.h"
#include "Runtime/Textures/Texture/Texture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The cost grows with the square: 16 means 256 renders of the frame and 256 times the pixel memory
// of a plain capture.
constexpr int kMaxSuperSize = 16;

struct ScreenshotRequest
{
    bool pending = false;
    std::string path;
    int superSize = 0;
};
ScreenshotRequest s_Request;

// Owned by the writer thread from ThreadRun until it returns.
struct WriterJob
{
    // The job has its own copy of the path, since the request is cleared while the writer may
    // still be running.
    std::string path;
    // Size of the finished image, so already multiplied by the size factor for a super-sampled
    // capture.
    int width = 0;
    int height = 0;
    // 4 bytes per pixel as the device reads them back.
    std::uint8_t* pixels = nullptr;

    // Whoever destroys the job frees the pixels too, so they must come from AllocatePixels, which
    // uses the same memory label.
    ~WriterJob() { MemoryFree(pixels, kMemNewDelete); }
};

// There is one thread object for all writes, so at most one PNG is being written at a time.
Thread& WriterThread()
{
    static Thread s_Thread;
    return s_Thread;
}

// Pixel memory sized in 64 bits; null (nothing allocated) when it cannot be
// had or does not fit the image records' 32-bit sizes.
std::uint8_t* AllocatePixels(std::int64_t width, std::int64_t height)
{
    // The row length in bytes, width * 4, is later computed as an int, so it has to fit as well as
    // the width itself.
    if (width <= 0 || height <= 0 || width * 4 > INT32_MAX || height > INT32_MAX)
        return nullptr;
    // Cannot wrap: the checks above keep the width below 2^29 and the height below 2^31, so the
    // product stays below 2^62.
    const std::uint64_t bytes = std::uint64_t(width) * std::uint64_t(height) * 4u;
    if (bytes > std::uint64_t(SIZE_MAX))
        return nullptr;
    return static_cast<std::uint8_t*>(MemoryAllocateWithOptions(static_cast<std::size_t>(bytes), 16, kMemNewDelete,
                                                                kAllocateOptionReturnNullIfOutOfMemory, __FILE__,
                                                                __LINE__));
}

// Runs on the writer thread and takes over the job, which is freed with its pixels on return.
// Failure is only logged; nobody receives a result.
void* WriteScreenshotFile(void* data)
{
    std::unique_ptr<WriterJob> job(static_cast<WriterJob*>(data));
    ImageReference rgba(job->width, job->height, job->width * 4, kTexFormatRGBA32, job->pixels);
    Image rgb(job->width, job->height, kTexFormatRGB24);
    bool stored = rgb.HasData();
    if (stored)
    {
        // Goes from four channels to three, so the PNG carries no alpha.
        BlitImage(rgb, rgba, 0);
        stored = SaveImageAsPNG(rgb, job->path.c_str());
    }
    if (!stored)
        ReportLogMessage("Failed to store screen shot", 0, __FILE__, __LINE__, kLogModeError, 0);
    return nullptr;
}

// Holds an ID rather than a pointer: the camera is looked up again after frames have been rendered
// and is skipped if it is gone.
struct RememberedCamera
{
    InstanceID id;
    Rectf viewport;
};

struct RememberedTexture
{
    InstanceID id;
    float mipBias;
};

// Renders the frame n x n times, each with the cameras' projections shifted
// by a fraction of a pixel, and interleaves the sub-frames into result.
void CaptureSuperSampled(int n, const GfxRectInt& rect, std::uint8_t* result, std::uint8_t* work)
{
    std::vector<RememberedCamera> cameras;
    if (CameraRegistry* registry = GetCameraRegistryPtr())
    {
        for (const std::list<InstanceID>* list : {&registry->GetOnscreenCameras(), &registry->GetOffscreenCameras()})
        {
            for (InstanceID id : *list)
            {
                if (auto* camera = dynamic_cast<Camera*>(FindObjectInInstanceIDMap(id)))
                    cameras.push_back({id, camera->GetNormalizedViewportRect()});
            }
        }
    }
    std::vector<RememberedTexture> textures;
    {
        dynamic_array<Object*> objects(kMemTempAlloc);
        ListObjectsOfClass(Texture::kClassID, objects, false);
        // The result has n times finer pixels, which calls for log2(n) sharper mip levels, and one
        // more is added: n = 4 lowers the bias by 3.
        const float lowered = 1.0f + std::log2(float(n));
        for (Object* object : objects)
        {
            Texture& texture = *static_cast<Texture*>(object);
            // The bias must be saved before the next step lowers it. Textures left unchanged are
            // recorded too.
            textures.push_back({texture.GetInstanceID(), texture.GetMipMapBias()});
            if (texture.GetStoredMipCount() > 1 && texture.GetDimension() == 2)
                texture.GetSettings().m_MipBias -= lowered;
            texture.ApplySettings();
        }
    }
    int anisoMin = 0;
    int anisoMax = 0;
    Texture::GetAnisoLimits(anisoMin, anisoMax);
    Texture::SetAnisoLimits(16, 16);

    GfxDevice& device = GetGfxDevice();
    const int width = rect.width;
    const int height = rect.height;
    for (int j = 0; j < n; ++j)
    {
        for (int k = 0; k < n; ++k)
        {
            // Offsets are in screen pixels, from -0.5 up to but not including 0.5: n = 4 gives
            // -0.5, -0.25, 0 and 0.25.
            const float dy = float(j) / float(n) - 0.5f;
            const float dx = float(k) / float(n) - 0.5f;
            for (const RememberedCamera& remembered : cameras)
            {
                auto* camera = dynamic_cast<Camera*>(FindObjectInInstanceIDMap(remembered.id));
                if (camera == nullptr)
                    continue;
                // Starts again from the unshifted matrix; otherwise the offsets of successive
                // sub-frames would add up.
                camera->ResetProjectionMatrix();
                const Rectf viewport = camera->GetScreenViewportRect();
                Matrix4x4f projection = camera->GetProjectionMatrix();
                // Clip space is 2 units wide, so one pixel is 2 / width: dx = -0.5 on a 480 pixel
                // viewport gives about -0.0021. An empty viewport gets no shift instead of a
                // division by zero.
                const float offsetX = viewport.width > 0.0f ? dx / (viewport.width * 0.5f) : 0.0f;
                const float offsetY = viewport.height > 0.0f ? dy / (viewport.height * 0.5f) : 0.0f;
                if (camera->GetOrthographic())
                {
                    // With an orthographic projection w is 1, so the translation column moves the
                    // image directly.
                    projection.Get(0, 3) -= offsetX;
                    projection.Get(1, 3) -= offsetY;
                }
                else
                {
                    // In perspective the term is multiplied by z and then divided by w = -z, which
                    // flips its sign. Adding here therefore shifts the image the same way as
                    // subtracting does above.
                    projection.Get(0, 2) += offsetX;
                    projection.Get(1, 2) += offsetY;
                }
                camera->SetProjectionMatrix(projection);
            }
            RenderFrameContents();
            device.CaptureScreenshot(rect.x, rect.y, width, height, work);
            for (int y = 0; y < height; ++y)
            {
                const std::uint32_t* source = reinterpret_cast<const std::uint32_t*>(work) + std::size_t(y) * width;
                // Sub-frame (j, k) fills every n-th pixel of every n-th row. With n = 2 and width
                // 480, source pixel x = 5, y = 1 of sub-frame j = 1, k = 1 lands in row 3, column
                // 11. The n * n passes together write each result pixel once.
                std::uint32_t* row =
                    reinterpret_cast<std::uint32_t*>(result) + (std::size_t(y) * n + j) * std::size_t(width) * n;
                for (int x = 0; x < width; ++x)
                    row[std::size_t(x) * n + k] = source[x];
            }
        }
    }

    Texture::SetAnisoLimits(anisoMin, anisoMax);
    for (const RememberedTexture& remembered : textures)
    {
        if (auto* texture = dynamic_cast<Texture*>(FindObjectInInstanceIDMap(remembered.id)))
        {
            texture->GetSettings().m_MipBias = remembered.mipBias;
            texture->ApplySettings();
        }
    }
    for (const RememberedCamera& remembered : cameras)
    {
        if (auto* camera = dynamic_cast<Camera*>(FindObjectInInstanceIDMap(remembered.id)))
        {
            camera->SetNormalizedViewportRect(remembered.viewport);
            camera->ResetProjectionMatrix();
        }
    }
}
} // namespace

void RequestScreenshot(const char* fileName, int superSize)
{
    s_Request.pending = true;
    // A null name is treated as an empty one.
    s_Request.path = JoinPath(GetDocumentsPath(), fileName != nullptr ? fileName : "");
    s_Request.superSize = std::clamp(superSize, 0, kMaxSuperSize);
}

bool IsScreenshotRequested()
{
    return s_Request.pending;
}

// The pointer refers to the stored request, so it must not be kept past the next request or
// capture.
const char* GetRequestedScreenshotPath()
{
    return s_Request.pending ? s_Request.path.c_str() : nullptr;
}

// Answers 0 when nothing is pending, because clearing the request restores the defaults.
int GetRequestedScreenshotSuperSize()
{
    return s_Request.superSize;
}

void CapturePendingScreenshot()
{
    if (!s_Request.pending)
        return;
    // Without a screen manager the rectangle is empty, AllocatePixels refuses it, and the capture
    // ends in the logged failure below.
    const ScreenManager* screen = GetScreenManager();
    const GfxRectInt rect = RoundRectToPixels(
        Rectf(0.0f, 0.0f, screen != nullptr ? float(screen->GetWidth()) : 0.0f,
              screen != nullptr ? float(screen->GetHeight()) : 0.0f));
    const int n = s_Request.superSize;

    auto job = std::make_unique<WriterJob>();
    if (n < 2)
    {
        job->pixels = AllocatePixels(rect.width, rect.height);
        if (job->pixels != nullptr &&
            !GetGfxDevice().CaptureScreenshot(rect.x, rect.y, rect.width, rect.height, job->pixels))
        {
            MemoryFree(job->pixels, kMemNewDelete);
            job->pixels = nullptr;
        }
        job->width = rect.width;
        job->height = rect.height;
    }
    else
    {
        // n x n sub-frames: sizes past 32 bits are refused, not wrapped.
        job->pixels = AllocatePixels(std::int64_t(rect.width) * n, std::int64_t(rect.height) * n);
        // One plain frame of scratch space beside the large image. A 480 x 800 screen at n = 16
        // needs 393,216,000 bytes for the result and 1,536,000 for this.
        std::uint8_t* work = job->pixels != nullptr ? AllocatePixels(rect.width, rect.height) : nullptr;
        if (work != nullptr)
        {
            CaptureSuperSampled(n, rect, job->pixels, work);
            MemoryFree(work, kMemNewDelete);
            job->width = rect.width * n;
            job->height = rect.height * n;
        }
        else
        {
            MemoryFree(job->pixels, kMemNewDelete);
            job->pixels = nullptr;
        }
    }

    if (job->pixels != nullptr)
    {
        job->path = s_Request.path;
        // The thread object can't be started again while the last write is using it, so this may
        // hold up the main thread until that PNG is done.
        WaitForScreenshotWriter();
        Thread& writer = WriterThread();
        writer.m_Name = "Screenshot";
        // Ownership is given up before the start, since the writer may delete the job before
        // ThreadRun even returns. If the thread does not start, the job is deleted here instead.
        WriterJob* handed = job.release();
        if (!ThreadRun(writer, &WriteScreenshotFile, handed, 0, kThreadAnyProcessor))
            delete handed;
    }
    else
    {
        ReportLogMessage("Failed to capture screen shot", 0, __FILE__, __LINE__, kLogModeError, 0);
    }
    s_Request = ScreenshotRequest();
}

void WaitForScreenshotWriter()
{
    Thread& writer = WriterThread();
    // A thread handle that is still set is waited for even when the thread no longer counts as
    // running.
    if (writer.IsRunning() || writer.m_Thread.load() != 0)
        ThreadWaitForExit(writer, 1);
}
