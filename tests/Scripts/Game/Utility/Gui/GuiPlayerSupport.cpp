/*
 * Drives a GUI demo inside the player for the tests and reads back what it did. Start loads a
 * bundle, and the frames stepped after it let the behaviour's OnGUI passes fill a layout cache,
 * from which the rect functions look up controls. Those rects go to the pointer functions, which
 * queue events and step a frame for each one, so every click or drag also moves game time on.
 * Results are read as pixels of a captured frame, or as the strings that reach the text module
 * while a recorder stands in front of it.
 */
#include "tests/Scripts/Game/Utility/Gui/GuiPlayerSupport.h"

#include "Classes/UI/Keyboard.h"
#include "Runtime/Base/Strings/UTF16String.h"
#include "Runtime/Base/Strings/UTFConversion.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/IMGUI/GUIEventManager.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Services/Input/InputEventRecord.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Scripts/OrvixEngine/IMGUI/GUILayoutEntries.h"
#include "Scripts/OrvixEngine/IMGUI/GUILayoutUtility.h"
#include "tests/Classes/Shell/InProcessPlayer.h"
#include "tests/Scripts/OrvixEngine.UI/UIPlayerSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace GuiPlayerSupport
{
namespace
{
// The layout cache the behaviour's OnGUI passes fill, if any.
OrvixEngine::LayoutCache* CacheOf(OrvixEngine::MonoBehaviour* owner)
{
    auto* native = static_cast<::MonoBehaviour*>(owner->GetCachedPtr());
    return OrvixEngine::GUILayoutUtility::SelectCache(native->GetInstanceID(), false);
}

// Fails the test without stopping it when the area is not there, so callers must still handle the
// null.
OrvixEngine::LayoutGroup* Area(OrvixEngine::MonoBehaviour* owner, int area)
{
    OrvixEngine::LayoutCache* cache = CacheOf(owner);
    if (cache == nullptr || area >= cache->freeAreas->entries->get_Count())
    {
        ADD_FAILURE() << "no layout area " << area;
        return nullptr;
    }
    return ScriptCast<OrvixEngine::LayoutGroup>(cache->freeAreas->entries->get_Item(area));
}

// Queues only; a frame has to be stepped before the GUI can react. Positions count y down from the
// top, as layout rects do.
void Queue(int type, float x, float y)
{
    InputEventRecord event;
    event.type = type;
    event.mousePosition = Vector2f(x, y);
    event.button = 0;
    event.clickCount = 1;
    GetInputEventQueue().QueueEvent(event);
}
} // namespace

void Start(const char* bundle)
{
    InProcessPlayer::Start(bundle, kWidth, kHeight);
    // Fixes each frame at 1/60 second of game time, however long it takes to run, so waits can be
    // counted in frames: 36 steps are 0.6 seconds, just past a 0.5 second interval.
    GetTimeManager()->SetCaptureFramerate(60);
}

void Steps(int frames)
{
    for (int i = 0; i < frames; ++i)
        UIPlayerSupport::StepFrame();
}

// Having no cache counts as zero areas and is no failure, unlike in the rect lookups.
int AreaCount(OrvixEngine::MonoBehaviour* owner)
{
    OrvixEngine::LayoutCache* cache = CacheOf(owner);
    return cache != nullptr ? cache->freeAreas->entries->get_Count() : 0;
}

OrvixEngine::Rect TopLevelRect(OrvixEngine::MonoBehaviour* owner, int index)
{
    OrvixEngine::LayoutCache* cache = CacheOf(owner);
    // After a balanced pass the cache's current group is its top group.
    if (cache == nullptr || cache->currentGroup == nullptr ||
        index >= cache->currentGroup->entries->get_Count())
    {
        ADD_FAILURE() << "no top-level layout entry " << index;
        return {};
    }
    return cache->currentGroup->entries->get_Item(index)->rect;
}

OrvixEngine::Rect AreaRect(OrvixEngine::MonoBehaviour* owner, int area)
{
    OrvixEngine::LayoutGroup* group = Area(owner, area);
    return group != nullptr ? group->rect : OrvixEngine::Rect{};
}

// Walks down from the area's group, each index choosing an entry of the group reached so far: {0,
// 2} is the third entry inside the area's first. A path that runs past a group's end or through an
// entry that is not a group fails the test and gives an empty rect.
OrvixEngine::Rect LayoutRect(OrvixEngine::MonoBehaviour* owner, int area,
                             std::initializer_list<int> path)
{
    OrvixEngine::LayoutGroup* group = Area(owner, area);
    if (group == nullptr)
        return {};
    OrvixEngine::LayoutEntry* entry = group;
    for (int index : path)
    {
        auto* inner = ScriptAs<OrvixEngine::LayoutGroup>(entry);
        if (inner == nullptr || index >= inner->entries->get_Count())
        {
            ADD_FAILURE() << "no layout entry " << index;
            return {};
        }
        entry = inner->entries->get_Item(index);
    }
    // Entries are placed in their area's coordinates.
    OrvixEngine::Rect rect = entry->rect;
    // With the area at (5, 20), an entry at (40, 8) comes out at (45, 28), which is what Click
    // expects.
    rect.x += group->rect.x;
    rect.y += group->rect.y;
    return rect;
}

void Click(OrvixEngine::Rect rect)
{
    // Press and release each get a frame of their own, so a click takes two frames.
    for (int type : {kEventMouseDown, kEventMouseUp})
    {
        Queue(type, rect.x + rect.width / 2, rect.y + rect.height / 2);
        UIPlayerSupport::StepFrame();
    }
}

void Drag(OrvixEngine::Rect rect, float fromFraction, float toFraction)
{
    const float y = rect.y + rect.height / 2;
    Queue(kEventMouseDown, rect.x + rect.width * fromFraction, y);
    UIPlayerSupport::StepFrame();
    Queue(kEventMouseDrag, rect.x + rect.width * toFraction, y);
    UIPlayerSupport::StepFrame();
    Queue(kEventMouseUp, rect.x + rect.width * toFraction, y);
    UIPlayerSupport::StepFrame();
}

void MoveTo(float x, float y)
{
    Queue(kEventMouseMove, x, y);
    UIPlayerSupport::StepFrame();
}

bool TypeOnScreenKeyboard(const std::string& text)
{
    // Stepping before the check lets a keyboard that opens during this frame still count.
    UIPlayerSupport::StepFrame();
    if (!IsKeyboardActive())
        return false;
    KeyboardDelegate& keyboard = KeyboardDelegate::Instance();
    keyboard.typeText(text.c_str());
    // Gives the field a frame to take the text before the caller reads it.
    UIPlayerSupport::StepFrame();
    return true;
}

void CloseOnScreenKeyboard()
{
    KeyboardDelegate::Instance().pressReturn();
    Steps(2);
}

// Captures the frame as it stands at construction, four bytes a pixel, so step a frame first to
// see a change.
FramePixels::FramePixels() : m_Rgba(std::size_t(kWidth) * kHeight * 4)
{
    m_Valid = GetGfxDevice().CaptureScreenshot(0, 0, kWidth, kHeight, m_Rgba.data());
}

// Rows count up from the bottom. The -1 channels mark a failed capture or a point outside the
// frame, as no captured byte can be negative.
UIPlayerSupport::Rgba FramePixels::At(int x, int y) const
{
    if (!m_Valid || x < 0 || y < 0 || x >= kWidth || y >= kHeight)
        return UIPlayerSupport::Rgba{-1, -1, -1, -1};
    const std::uint8_t* p = &m_Rgba[(std::size_t(y) * kWidth + x) * 4];
    return UIPlayerSupport::Rgba{p[0], p[1], p[2], p[3]};
}

UIPlayerSupport::Rgba FramePixels::InRect(OrvixEngine::Rect rect, float inset) const
{
    // Turns the top-down rect into a bottom-up row: y 20 and height 60 put the middle at 50, which
    // is row kHeight - 51.
    return At(static_cast<int>(rect.x + inset),
              kHeight - 1 - static_cast<int>(rect.y + rect.height / 2));
}

int FramePixels::DifferingInRow(const FramePixels& other, OrvixEngine::Rect rect,
                                int tolerance) const
{
    const int y = kHeight - 1 - static_cast<int>(rect.y + rect.height / 2);
    int differing = 0;
    // The right end is exclusive: x 10 and width 20 compare columns 10 to 29.
    for (int x = static_cast<int>(rect.x); x < static_cast<int>(rect.x + rect.width); ++x)
        differing += UIPlayerSupport::Near(At(x, y), other.At(x, y), tolerance) ? 0 : 1;
    return differing;
}
// The real module is fetched before this object takes its place, so calls can be passed on and the
// destructor can put it back. Nested recorders must therefore end in reverse order.
DrawnTexts::DrawnTexts() : m_Module(GetITextRendering())
{
    EXPECT_NE(nullptr, m_Module) << "no text module to stand in front of";
    SetITextRendering(this);
}

DrawnTexts::~DrawnTexts()
{
    SetITextRendering(m_Module);
}

// Gives each text once, in the order first drawn, though the same string may be recorded on many
// frames.
std::vector<std::string> DrawnTexts::StartingWith(const std::string& prefix) const
{
    std::vector<std::string> found;
    for (const std::string& text : m_Texts)
    {
        if (text.compare(0, prefix.size(), prefix) == 0 &&
            std::find(found.begin(), found.end(), text) == found.end())
            found.push_back(text);
    }
    return found;
}

TextRenderingPrivate::TextMeshGenerator*
DrawnTexts::GetTextMeshGenerator(const UTF16String& text, TextRenderingPrivate::Font* font,
                                 int anchor, int alignment, bool richText, bool pixelCorrect,
                                 ColorRGBA32 color, int fontSize, float wrapWidth, float tabSize,
                                 float lineSpacing, float bestFitRatio, int fontStyle)
{
    // Four bytes for each UTF-16 unit is always enough room; the string is then cut to the bytes
    // written.
    std::string utf8(static_cast<std::size_t>(text.GetLength()) * 4, '\0');
    std::size_t bytes = 0;
    ConvertUTF16ToUTF8(text.GetText(), static_cast<std::size_t>(text.GetLength()), utf8.data(),
                       bytes);
    utf8.resize(bytes);
    m_Texts.push_back(utf8);
    if (m_Module == nullptr)
        return nullptr;
    return m_Module->GetTextMeshGenerator(text, font, anchor, alignment, richText, pixelCorrect,
                                          color, fontSize, wrapWidth, tabSize, lineSpacing,
                                          bestFitRatio, fontStyle);
}

Vector2f DrawnTexts::GetCursorPosition(const TextRenderingPrivate::TextMeshGenerator& generator,
                                       const Rectf& rect, int index)
{
    return m_Module != nullptr ? m_Module->GetCursorPosition(generator, rect, index)
                               : Vector2f(0.0f, 0.0f);
}

int DrawnTexts::GetCursorIndexAtPosition(const TextRenderingPrivate::TextMeshGenerator& generator,
                                         const Rectf& rect, const Vector2f& point)
{
    return m_Module != nullptr ? m_Module->GetCursorIndexAtPosition(generator, rect, point) : 0;
}

void DrawnTexts::FlushTextMeshGenerators()
{
    if (m_Module != nullptr)
        m_Module->FlushTextMeshGenerators();
}

// Text that is only measured here is not recorded.
int DrawnTexts::GetCharacterIndexAtWidth(TextRenderingPrivate::Font& font,
                                         const std::uint16_t* text, int count, int size, int style,
                                         float width)
{
    return m_Module != nullptr
               ? m_Module->GetCharacterIndexAtWidth(font, text, count, size, style, width)
               : 0;
}
} // namespace GuiPlayerSupport
