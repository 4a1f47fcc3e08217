// Shared by the GUI demos' player tests: the in-process player on a bundle at
// 1024 x 768 on the capture clock (the toolbar needs more than 900 pixels), the rectangles the GUI
// layout recorded for a behaviour's areas, and mouse and key events fed through the GUI's event
// queue as the shell queues them.
#pragma once

#include "Runtime/Core/Callbacks/ITextRendering.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "Scripts/OrvixEngine/Rect.h"
#include "tests/Scripts/OrvixEngine.UI/UIPlayerSupport.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace GuiPlayerSupport
{
constexpr int kWidth = 1024;
constexpr int kHeight = 768;

// The player on the bundle; check HasFatalFailure after it.
void Start(const char* bundle);
void Steps(int frames);

// The rectangle (GUI coordinates, origin at the top left) of the entry at
// that path below the behaviour's layout area number `area`: {2} is the
// area's third entry, {0, 3} the fourth entry of its first group.
OrvixEngine::Rect LayoutRect(OrvixEngine::MonoBehaviour* owner, int area,
                             std::initializer_list<int> path);
// The behaviour's area rectangle itself.
OrvixEngine::Rect AreaRect(OrvixEngine::MonoBehaviour* owner, int area);
int AreaCount(OrvixEngine::MonoBehaviour* owner);
// The rectangle (GUI coordinates) of the behaviour's entry number `index`
// laid out outside any area (straight from OnGUI).
OrvixEngine::Rect TopLevelRect(OrvixEngine::MonoBehaviour* owner, int index);

// A press and release at the rectangle's centre, a frame each.
void Click(OrvixEngine::Rect rect);
// A drag from the rectangle's left edge to the fraction of its width, a
// frame per event.
void Drag(OrvixEngine::Rect rect, float fromFraction, float toFraction);
// The pointer moved there (GUI coordinates), so the GUI's hover follows it.
void MoveTo(float x, float y);
// Characters typed on the on-screen keyboard that a pressed text field
// opened (the phone's text fields take their text from it), after the text
// it holds; the next frame's repaint takes them. False when no keyboard is
// open.
bool TypeOnScreenKeyboard(const std::string& text);
// Return on that keyboard: done, it lets go of the field.
void CloseOnScreenKeyboard();

// The presented frame at the player's size, read once; pixels by screen
// position (origin at the bottom left), (-1, -1, -1, -1) outside.
class FramePixels
{
public:
    FramePixels();
    bool IsValid() const { return m_Valid; }
    UIPlayerSupport::Rgba At(int x, int y) const;
    // At the GUI position (origin at the top left) of the rectangle's left
    // edge plus inset, halfway down.
    UIPlayerSupport::Rgba InRect(OrvixEngine::Rect rect, float inset) const;
    // How many pixels of the rectangle's middle row (GUI coordinates) differ
    // from the other frame's by more than the tolerance.
    int DifferingInRow(const FramePixels& other, OrvixEngine::Rect rect, int tolerance) const;

private:
    std::vector<std::uint8_t> m_Rgba;
    bool m_Valid = false;
};
// The texts the GUI lays out while it lives, in call order: it stands in
// front of the text module and hands every call on, so what is drawn still
// draws. A label asks once per repaint; a layout's measuring asks too.
class DrawnTexts : public TextRendering::ITextRendering
{
public:
    DrawnTexts();
    ~DrawnTexts() override;
    DrawnTexts(const DrawnTexts&) = delete;
    DrawnTexts& operator=(const DrawnTexts&) = delete;

    // Each distinct text that starts with the prefix, in the order first laid out.
    std::vector<std::string> StartingWith(const std::string& prefix) const;

    TextRenderingPrivate::TextMeshGenerator*
    GetTextMeshGenerator(const UTF16String& text, TextRenderingPrivate::Font* font, int anchor,
                         int alignment, bool richText, bool pixelCorrect, ColorRGBA32 color,
                         int fontSize, float wrapWidth, float tabSize, float lineSpacing,
                         float bestFitRatio, int fontStyle) override;
    Vector2f GetCursorPosition(const TextRenderingPrivate::TextMeshGenerator& generator,
                               const Rectf& rect, int index) override;
    int GetCursorIndexAtPosition(const TextRenderingPrivate::TextMeshGenerator& generator,
                                 const Rectf& rect, const Vector2f& point) override;
    void FlushTextMeshGenerators() override;
    int GetCharacterIndexAtWidth(TextRenderingPrivate::Font& font, const std::uint16_t* text,
                                 int count, int size, int style, float width) override;

private:
    TextRendering::ITextRendering* m_Module;
    std::vector<std::string> m_Texts;
};
} // namespace GuiPlayerSupport
