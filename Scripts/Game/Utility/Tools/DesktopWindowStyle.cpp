#include "Scripts/Game/Utility/Tools/DesktopWindowStyle.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/Game/GameImage.h"

namespace Kelvandor
{
namespace
{
// The window's style word; 1 leaves no caption, border or other style bit.
constexpr std::int32_t kStyleIndex = -16;
constexpr std::int32_t kBareStyle = 1;
// Show the window; insert-after 0 keeps it on top of the order.
constexpr std::uint32_t kShowWindow = 0x40;
} // namespace

void DesktopWindowStyle::Start()
{
    // The results are not examined: nothing here could act on them.
    SetWindowLong(GetForegroundWindow(), kStyleIndex, kBareStyle);
    const std::intptr_t window = GetForegroundWindow();
    SetWindowPos(window, 0, static_cast<std::int32_t>(windowRect.x),
                 static_cast<std::int32_t>(windowRect.y),
                 static_cast<std::int32_t>(windowRect.width),
                 static_cast<std::int32_t>(windowRect.height), kShowWindow);
}

namespace
{
using OrvixEngine::MonoBehaviour;
ORVIX_SCRIPT_CLASS(DesktopWindowStyle, kGameImage, kGameNamespace)
{
    builder.Parent<MonoBehaviour>();
    ORVIX_FIELDS(windowRect);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Start);
}
} // namespace
} // namespace Kelvandor
