/*
 * Builds the scene the control tests share and the small inputs they feed to it. SetUp puts a
 * recording graphics device in place, then makes a 400 by 400 root that carries the canvas and the
 * event system. Image rects hang from that root unless a test names another parent, and pointer
 * and move records are bound to the same event system, so SetUp has to run before these helpers.
 * Results come back through the canvas renderer's colour, compared with a small tolerance.
 */
#include "tests/Scripts/OrvixEngine.UI/ControlTestSupport.h"

#include "Runtime/Core/Transfer/Kinds/BinaryReader.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "tests/Runtime/Core/Support/SerializationTransferSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

std::ostream& OrvixEngine::operator<<(std::ostream& out, const Color& color)
{
    return out << "(" << color.r << ", " << color.g << ", " << color.b << ", " << color.a << ")";
}

namespace UIControlTests
{

bool Near(OrvixEngine::Color a, OrvixEngine::Color b)
{
    // The tolerance is absolute and far below one 8-bit colour step (1 / 255 is about 0.0039), so
    // neighbouring byte colours still count as different.
    const auto near = [](float x, float y) { return std::fabs(x - y) < 1e-5f; };
    return near(a.r, b.r) && near(a.g, b.g) && near(a.b, b.b) && near(a.a, b.a);
}

void SetGroupFlags(OrvixEngine::CanvasGroup* group, bool interactable, bool ignoreParentGroups)
{
    auto& native = *static_cast<UI::CanvasGroup*>(static_cast<Object*>(group->GetCachedPtr()));
    std::vector<std::uint8_t> bytes = WriteObject(native);
    // The flags are patched by their distance from the end of the written object: interactable is
    // the fourth byte from the end, ignoreParentGroups the second. If the stored layout changes,
    // the asserts below fail.
    bytes[bytes.size() - 4] = interactable ? 1 : 0;
    bytes[bytes.size() - 2] = ignoreParentGroups ? 1 : 0;
    ASSERT_EQ(ReadObject<BinaryReader>(native, bytes), bytes.size());
    ASSERT_EQ(interactable, native.GetInteractable());
    ASSERT_EQ(ignoreParentGroups, native.GetIgnoreParentGroups());
}

void ControlWorldTest::SetUp()
{
    LayoutWorldTest::SetUp();
    SetGfxDevice(&m_Device);
    SetRealGfxDevice(&m_Device);
    m_Root = MakeRect("root", nullptr, 400.0f, 400.0f);
    m_Canvas = Add<OrvixEngine::Canvas>(m_Root);
    m_Events = Add<OrvixEngine::UI::EventSystem>(m_Root);
}

void ControlWorldTest::TearDown()
{
    // The base tears its world down while the device is still set. The device is a member of this
    // fixture, so both global pointers are cleared before it goes.
    LayoutWorldTest::TearDown();
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
}

OrvixEngine::RectTransform* ControlWorldTest::MakeImageRect(const char* name,
                                                            OrvixEngine::RectTransform* parent,
                                                            float width, float height)
{
    OrvixEngine::RectTransform* rect = MakeRect(name, parent != nullptr ? parent : m_Root);
    rect->set_sizeDelta(OrvixEngine::Vector2{width, height});
    Add<OrvixEngine::CanvasRenderer>(rect);
    Add<OrvixEngine::UI::Image>(rect);
    return rect;
}

OrvixEngine::Color ControlWorldTest::ShownColor(OrvixEngine::RectTransform* rect)
{
    return ScriptNullCheck(rect->GetComponent<OrvixEngine::CanvasRenderer>())->GetColor();
}

OrvixEngine::UI::PointerEventInfo* ControlWorldTest::Pointer(OrvixEngine::UI::PointerButton button)
{
    auto* pointer = ScriptNew<OrvixEngine::UI::PointerEventInfo>(m_Events);
    pointer->set_button(button);
    return pointer;
}

OrvixEngine::UI::AxisEventInfo*
ControlWorldTest::Move(OrvixEngine::UI::NavigationDirection direction)
{
    auto* move = ScriptNew<OrvixEngine::UI::AxisEventInfo>(m_Events);
    move->set_direction(direction);
    return move;
}
OrvixEngine::Vector2 ControlWorldTest::PointIn(OrvixEngine::RectTransform* rect, float fx, float fy)
{
    // Corners 0 and 2 are diagonally opposite. With x from 100 to 200, an fx of 0.25 gives 125;
    // fractions outside 0 to 1 give points beside the rect.
    auto* corners = ScriptArrayNew<OrvixEngine::Vector3>(4);
    rect->GetWorldCorners(corners);
    const OrvixEngine::Vector3 low = corners->At(0);
    const OrvixEngine::Vector3 high = corners->At(2);
    return OrvixEngine::Vector2{low.x + (high.x - low.x) * fx, low.y + (high.y - low.y) * fy};
}

OrvixEngine::UI::PointerEventInfo*
ControlWorldTest::PointerAt(OrvixEngine::Vector2 position, OrvixEngine::UI::PointerButton button)
{
    OrvixEngine::UI::PointerEventInfo* pointer = Pointer(button);
    pointer->set_position(position);
    return pointer;
}
} // namespace UIControlTests
