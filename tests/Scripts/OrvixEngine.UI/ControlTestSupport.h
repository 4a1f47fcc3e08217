// Shared by the control tests: a canvas with an event system, rect
// transforms with a renderer and an image to tint, pointer and move records,
// the shown colour, and canvas-group flags rewritten in the stored group.
#pragma once

#include "Scripts/OrvixEngine.UI/EventSystem/BaseEventInfo.h"
#include "Scripts/OrvixEngine.UI/EventSystem/EventSystem.h"
#include "Scripts/OrvixEngine.UI/EventSystem/PointerEventInfo.h"
#include "Scripts/OrvixEngine.UI/Graphics/Image.h"
#include "Scripts/OrvixEngine/Canvas.h"
#include "Scripts/OrvixEngine/Color.h"
#include "tests/Scripts/OrvixEngine.UI/LayoutTestSupport.h"
#include "tests/Support/RecordingGfxDevice.h"

#include <ostream>

namespace OrvixEngine
{
// Found by argument lookup in test messages.
std::ostream& operator<<(std::ostream& out, const Color& color);
} // namespace OrvixEngine

namespace UIControlTests
{
// Within a float's rounding.
bool Near(OrvixEngine::Color a, OrvixEngine::Color b);

// The group's stored flags rewritten (no notification is sent).
void SetGroupFlags(OrvixEngine::CanvasGroup* group, bool interactable, bool ignoreParentGroups);

class ControlWorldTest : public UILayoutTests::LayoutWorldTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A rect on the canvas with a renderer and an image.
    OrvixEngine::RectTransform* MakeImageRect(const char* name,
                                              OrvixEngine::RectTransform* parent = nullptr,
                                              float width = 100.0f, float height = 100.0f);
    OrvixEngine::Color ShownColor(OrvixEngine::RectTransform* rect);
    OrvixEngine::UI::PointerEventInfo*
    Pointer(OrvixEngine::UI::PointerButton button = OrvixEngine::UI::PointerButton::Left);
    OrvixEngine::UI::AxisEventInfo* Move(OrvixEngine::UI::NavigationDirection direction);
    // The screen point at a fraction of a rect's width and height (an
    // overlay canvas: screen and world share x and y).
    static OrvixEngine::Vector2 PointIn(OrvixEngine::RectTransform* rect, float fx, float fy);
    OrvixEngine::UI::PointerEventInfo*
    PointerAt(OrvixEngine::Vector2 position,
              OrvixEngine::UI::PointerButton button = OrvixEngine::UI::PointerButton::Left);

    RecordingGfxDevice m_Device;
    OrvixEngine::RectTransform* m_Root = nullptr;
    OrvixEngine::Canvas* m_Canvas = nullptr;
    OrvixEngine::UI::EventSystem* m_Events = nullptr;
};
} // namespace UIControlTests
