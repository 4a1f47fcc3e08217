// OrvixEngine.UI.Text (menu "UI/Text"): draws a string in a font through the
// engine's text generator, one generator for drawing and one for measuring
// its layout sizes; FontSettings, the typographic settings it owns; and
// FontRebuildWatcher, which tells enabled texts when their font's glyph
// texture was rebuilt. The settings builder, the pivot table, the drawing
// generator, pixelsPerUnit, font and alignment stay open to derived texts.
// Main thread.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Dictionary.h"
#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Scripts/OrvixEngine.UI/Graphics/Masking.h"
#include "Scripts/OrvixEngine/Font.h"
#include "Scripts/OrvixEngine/TextGenerator.h"
#include "Scripts/OrvixEngine/UIVertex.h"
#include "Scripts/OrvixEngine/Vector2.h"

#include <cstdint>

namespace OrvixEngine
{
struct Texture;
}

namespace OrvixEngine::UI
{
struct FontSettings : System::Object
{
    OrvixEngine::Font* m_Font;
    std::int32_t m_FontSize;
    OrvixEngine::FontStyle m_FontStyle;
    bool m_BestFit;
    std::int32_t m_BestFitMinSize;
    std::int32_t m_BestFitMaxSize;
    OrvixEngine::TextAnchor m_Alignment;
    bool m_RichText;
    std::int32_t m_HorizontalOverflowMode;
    std::int32_t m_VerticalOverflowMode;
    float m_LineSpacing;

    // Every field zero, false or null.
    void Ctor() {}
    // A new record with the defaults each call.
    static FontSettings* CreateDefault();

    OrvixEngine::Font* get_font() { return m_Font; }
    void set_font(OrvixEngine::Font* value) { m_Font = value; }
    std::int32_t get_fontSize() { return m_FontSize; }
    void set_fontSize(std::int32_t value) { m_FontSize = value; }
    OrvixEngine::FontStyle get_fontStyle() { return m_FontStyle; }
    void set_fontStyle(OrvixEngine::FontStyle value) { m_FontStyle = value; }
    bool get_bestFit() { return m_BestFit; }
    void set_bestFit(bool value) { m_BestFit = value; }
    std::int32_t get_bestFitMinSize() { return m_BestFitMinSize; }
    void set_bestFitMinSize(std::int32_t value) { m_BestFitMinSize = value; }
    std::int32_t get_bestFitMaxSize() { return m_BestFitMaxSize; }
    void set_bestFitMaxSize(std::int32_t value) { m_BestFitMaxSize = value; }
    OrvixEngine::TextAnchor get_alignment() { return m_Alignment; }
    void set_alignment(OrvixEngine::TextAnchor value) { m_Alignment = value; }
    bool get_richText() { return m_RichText; }
    void set_richText(bool value) { m_RichText = value; }
    std::int32_t get_horizontalOverflowMode() { return m_HorizontalOverflowMode; }
    void set_horizontalOverflowMode(std::int32_t value) { m_HorizontalOverflowMode = value; }
    std::int32_t get_verticalOverflowMode() { return m_VerticalOverflowMode; }
    void set_verticalOverflowMode(std::int32_t value) { m_VerticalOverflowMode = value; }
    float get_lineSpacing() { return m_LineSpacing; }
    void set_lineSpacing(float value) { m_LineSpacing = value; }

    // ISerializationCallbackReceiver: sizes clamped into 0..300 each.
    void OnBeforeSerialize() {}
    void OnAfterDeserialize();
};

struct Text : ClippableGraphic
{
    FontSettings* m_Settings;
    System::String* m_Text;
    OrvixEngine::TextGenerator* m_DrawGenerator;
    OrvixEngine::TextGenerator* m_MeasureGenerator;
    bool m_SuppressRebuild;
    ScriptArray<OrvixEngine::UIVertex>* m_QuadBuffer;

    void Ctor();

    OrvixEngine::Font* get_font() { return ScriptNullCheck(m_Settings)->m_Font; }
    void set_font(OrvixEngine::Font* value);
    // The mesh reads the text through this getter; derived texts may
    // replace it.
    ORVIX_VIRTUAL(get_text) System::String* get_text_Impl() { return m_Text; }
    void set_text(System::String* value);
    bool get_richText() { return m_Settings->m_RichText; }
    void set_richText(bool value);
    bool get_bestFit() { return m_Settings->m_BestFit; }
    void set_bestFit(bool value);
    std::int32_t get_bestFitMinSize() { return m_Settings->m_BestFitMinSize; }
    void set_bestFitMinSize(std::int32_t value);
    std::int32_t get_bestFitMaxSize() { return m_Settings->m_BestFitMaxSize; }
    void set_bestFitMaxSize(std::int32_t value);
    OrvixEngine::TextAnchor get_alignment() { return m_Settings->m_Alignment; }
    void set_alignment(OrvixEngine::TextAnchor value);
    std::int32_t get_fontSize() { return m_Settings->m_FontSize; }
    void set_fontSize(std::int32_t value);
    std::int32_t get_horizontalOverflowMode() { return m_Settings->m_HorizontalOverflowMode; }
    void set_horizontalOverflowMode(std::int32_t value);
    std::int32_t get_verticalOverflowMode() { return m_Settings->m_VerticalOverflowMode; }
    void set_verticalOverflowMode(std::int32_t value);
    float get_lineSpacing() { return m_Settings->m_LineSpacing; }
    void set_lineSpacing(float value);
    OrvixEngine::FontStyle get_fontStyle() { return m_Settings->m_FontStyle; }
    void set_fontStyle(OrvixEngine::FontStyle value);

    float get_pixelsPerUnit();
    OrvixEngine::TextGenerator* get_meshGenerator();
    OrvixEngine::TextGenerator* get_measureGenerator();

    OrvixEngine::TextGenerationSettings BuildGenerationSettings(Vector2 extents);
    static Vector2 AnchorToPivot(OrvixEngine::TextAnchor anchor);
    void OnFontTextureRebuilt();

    void OnEnable_Impl();
    void OnDisable_Impl();
    void ApplyGeometry_Impl();
    OrvixEngine::Texture* get_mainTexture_Impl();
    void OnPopulateMesh_Impl(VertexHelper* toFill);

    // ILayoutItem.
    void CalculateHorizontalInput() {}
    void CalculateVerticalInput() {}
    float get_minWidth() { return 0.0f; }
    float get_preferredWidth();
    float get_flexibleWidth() { return -1.0f; }
    float get_minHeight() { return 0.0f; }
    float get_preferredHeight();
    float get_flexibleHeight() { return -1.0f; }
    std::int32_t get_layoutPriority() { return 0; }
};

struct FontRebuildWatcher : System::Object
{
    using TextList = System::Collections::Generic::List<Text*>;
    using FontMap = System::Collections::Generic::Dictionary<OrvixEngine::Font*, TextList*>;

    // A font is a key only while its list holds texts; the watcher listens
    // to the engine's rebuild event exactly while the map is not empty.
    static inline ScriptStatic<FontMap*, FontRebuildWatcher> s_Tracked;
    static void StaticCtor();

    static void Track(Text* text);
    static void Untrack(Text* text);
    static void RebuildForFont(OrvixEngine::Font* font);
};
} // namespace OrvixEngine::UI
