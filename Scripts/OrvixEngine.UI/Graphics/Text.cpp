// OrvixEngine.UI.Text, FontSettings and FontRebuildWatcher: settings,
// setters, the generation settings, pixels per unit, the glyph mesh, the
// layout sizes and the font texture rebuild path.
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine.UI/Layout/LayoutInterfaces.h"
#include "Scripts/OrvixEngine.UI/Rebuild/CanvasRebuildRegistry.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/Canvas.h"
#include "Scripts/OrvixEngine/ISerializationCallbackReceiver.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/Rect.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/Texture.h"

#include <algorithm>

namespace OrvixEngine::UI
{
using EngineObject = OrvixEngine::Object;

// Draws a string as glyph quads and keeps it current when its settings or the font's texture
// change. Setters store a value and mark the graphic dirty; a later rebuild calls
// OnPopulateMesh_Impl, which builds the generation settings, runs the draw generator and scales
// its vertices into canvas units. Preferred sizes take the same settings through a second
// generator. FontRebuildWatcher maps each font to the texts using it, and on a texture rebuild has
// them drop their cached glyphs and refill or queue their mesh. A text must be untracked before
// its font changes, because the watcher finds it by its current font.
FontSettings* FontSettings::CreateDefault()
{
    auto* settings = ScriptNew<FontSettings>();
    settings->m_FontSize = 14;
    settings->m_BestFitMinSize = 10;
    settings->m_BestFitMaxSize = 40;
    settings->m_RichText = true;
    settings->m_LineSpacing = 1.0f;
    return settings;
}

// Limits stored sizes to 0 through 300 after loading: 500 becomes 300 and -5 becomes 0. The
// setters on Text do not clamp, so this range holds for loaded data alone.
void FontSettings::OnAfterDeserialize()
{
    // Each on its own: a minimum above the maximum is kept as loaded.
    m_FontSize = std::clamp(m_FontSize, 0, 300);
    m_BestFitMinSize = std::clamp(m_BestFitMinSize, 0, 300);
    m_BestFitMaxSize = std::clamp(m_BestFitMaxSize, 0, 300);
}

void Text::Ctor()
{
    // Created before the base constructor runs, so the settings, text and buffer already exist for
    // anything it calls.
    m_Settings = FontSettings::CreateDefault();
    m_Text = System::String::get_Empty();
    // One quad's worth of vertices, reused for each quad while the mesh is filled.
    m_QuadBuffer = ScriptArrayNew<UIVertex>(4);
    ClippableGraphic::Ctor();
    // Written after the base constructor so that this value is the one that stands.
    m_LegacyMeshFill = false;
}

void Text::set_font(Font* value)
{
    if (EngineObject::op_Equality(m_Settings->m_Font, value))
        return;
    // Untrack looks the text up under its current font. Storing the new font first would leave the
    // text in the old font's list.
    FontRebuildWatcher::Untrack(this);
    m_Settings->m_Font = value;
    // A null font is accepted: Track then does nothing, and the text is in no list.
    FontRebuildWatcher::Track(this);
    MarkAllDirty();
}

void Text::set_text(System::String* value)
{
    // Null and empty count as the same text, and empty is what gets stored, so switching between
    // them causes no rebuild.
    if (System::String::IsNullOrEmpty(value))
    {
        if (System::String::IsNullOrEmpty(m_Text))
            return;
        m_Text = System::String::get_Empty();
        MarkVerticesDirty();
        return;
    }
    // Compared by content, so an equal string in another object causes no rebuild.
    if (System::String::Equals(m_Text, value))
        return;
    m_Text = value;
    MarkVerticesDirty();
    MarkLayoutDirty();
}

// Generates a setter that ignores an unchanged value and otherwise marks both mesh and layout,
// since each of these settings can alter glyph positions and preferred sizes. Values are stored as
// given, without a range check.
#define ORVIX_TEXT_SETTING(type, name, field)                                                      \
    void Text::set_##name(type value)                                                              \
    {                                                                                              \
        if (m_Settings->field == value)                                                            \
            return;                                                                                \
        m_Settings->field = value;                                                                 \
        MarkVerticesDirty();                                                                       \
        MarkLayoutDirty();                                                                         \
    }
// Expands to Text::set_richText(bool), which writes m_Settings->m_RichText; the lines below follow
// the same pattern.
ORVIX_TEXT_SETTING(bool, richText, m_RichText)
ORVIX_TEXT_SETTING(bool, bestFit, m_BestFit)
ORVIX_TEXT_SETTING(std::int32_t, bestFitMinSize, m_BestFitMinSize)
ORVIX_TEXT_SETTING(std::int32_t, bestFitMaxSize, m_BestFitMaxSize)
ORVIX_TEXT_SETTING(TextAnchor, alignment, m_Alignment)
ORVIX_TEXT_SETTING(std::int32_t, fontSize, m_FontSize)
ORVIX_TEXT_SETTING(std::int32_t, horizontalOverflowMode, m_HorizontalOverflowMode)
ORVIX_TEXT_SETTING(std::int32_t, verticalOverflowMode, m_VerticalOverflowMode)
ORVIX_TEXT_SETTING(float, lineSpacing, m_LineSpacing)
ORVIX_TEXT_SETTING(FontStyle, fontStyle, m_FontStyle)
#undef ORVIX_TEXT_SETTING

float Text::get_pixelsPerUnit()
{
    // Without a canvas there is no scale to apply, so one generated unit equals one canvas unit.
    Canvas* canvas = get_canvas();
    if (!EngineObject::op_Implicit(canvas))
        return 1.0f;
    Font* font = get_font();
    if (EngineObject::op_Implicit(font) && !font->get_dynamic())
    {
        // A bitmap font drawn at another size is scaled by the ratio.
        const std::int32_t own = font->get_fontSize();
        // Guards the division against a zero font size and keeps a zero own size from giving a
        // ratio of 0, which callers divide by.
        if (m_Settings->m_FontSize <= 0 || own <= 0)
            return 1.0f;
        // A font made at 32 and asked for at 16 gives 2; the mesh code divides positions by it, so
        // the glyphs come out at half size.
        return static_cast<float>(own) / static_cast<float>(m_Settings->m_FontSize);
    }
    // Also reached when no font is set. At canvas scale 2 a dynamic font is generated twice as
    // large and halved again for the mesh, which keeps glyphs sharp.
    return canvas->get_scaleFactor();
}

TextGenerator* Text::get_meshGenerator()
{
    if (m_DrawGenerator == nullptr)
    {
        // The current length is passed as a starting size when the generator is first created; it
        // is not updated for longer texts later.
        const std::int32_t length = m_Text != nullptr ? m_Text->get_Length() : 0;
        m_DrawGenerator =
            length > 0 ? ScriptNew<TextGenerator>(length) : ScriptNew<TextGenerator>();
    }
    return m_DrawGenerator;
}

TextGenerator* Text::get_measureGenerator()
{
    // Kept apart from the draw generator: measuring uses other extents, and sharing one would
    // replace the glyphs laid out for drawing.
    if (m_MeasureGenerator == nullptr)
        m_MeasureGenerator = ScriptNew<TextGenerator>();
    return m_MeasureGenerator;
}

TextGenerationSettings Text::BuildGenerationSettings(Vector2 extents)
{
    TextGenerationSettings settings{};
    Font* font = get_font();
    // False for a missing font as well, so the three sizes below become 0 in that case too.
    const bool dynamic = EngineObject::op_Implicit(font) && font->get_dynamic();
    settings.font = font;
    settings.color = m_Color;
    // A bitmap font is generated with size 0, and the requested size takes effect through
    // get_pixelsPerUnit instead.
    settings.fontSize = dynamic ? m_Settings->m_FontSize : 0;
    settings.lineSpacing = m_Settings->m_LineSpacing;
    settings.richText = m_Settings->m_RichText;
    // Callers must divide the generator's results by the same get_pixelsPerUnit value to get back
    // to canvas units.
    settings.scaleFactor = get_pixelsPerUnit();
    settings.fontStyle = m_Settings->m_FontStyle;
    settings.textAnchor = m_Settings->m_Alignment;
    settings.resizeTextForBestFit = m_Settings->m_BestFit;
    settings.resizeTextMinSize = dynamic ? m_Settings->m_BestFitMinSize : 0;
    settings.resizeTextMaxSize = dynamic ? m_Settings->m_BestFitMaxSize : 0;
    settings.updateBounds = false;
    settings.verticalOverflow = m_Settings->m_VerticalOverflowMode;
    settings.horizontalOverflow = m_Settings->m_HorizontalOverflowMode;
    settings.generationExtents = extents;
    settings.pivot = ScriptNullCheck(get_rectTransform())->get_pivot();
    settings.generateOutOfBounds = false;
    return settings;
}

Vector2 Text::AnchorToPivot(TextAnchor anchor)
{
    // Upper, middle and lower rows, each left, centre and right.
    static constexpr float kX[3] = {0.0f, 0.5f, 1.0f};
    // Starts at 1 because the upper row comes first in the anchor values while y grows upwards.
    static constexpr float kY[3] = {1.0f, 0.5f, 0.0f};
    const auto value = static_cast<std::int32_t>(anchor);
    if (value < 0 || value > 8)
        return Vector2{0.0f, 0.0f};
    // The remainder picks the column and the quotient the row: value 5 gives column 2 and row 1,
    // so (1, 0.5), middle right.
    return Vector2{kX[value % 3], kY[value / 3]};
}

void Text::OnFontTextureRebuilt()
{
    // The watcher's list can still hold a text whose engine object is gone; it is taken out here
    // instead of being rebuilt.
    if (WasDestroyed())
    {
        FontRebuildWatcher::Untrack(this);
        return;
    }
    // Set while OnPopulateMesh_Impl is generating. Reacting then would invalidate the generator in
    // the middle of its own run.
    if (m_SuppressRebuild)
        return;
    // Cached glyphs refer to places in the old texture, so they are dropped even if the text is
    // inactive and not redrawn now.
    get_meshGenerator()->Invalidate();
    if (!IsActiveComponent())
        return;
    // While a rebuild pass is running the mesh is refilled at once; outside a pass the work is
    // queued through the dirty marks.
    if (CanvasRebuildRegistry::IsGraphicPassRunning() ||
        CanvasRebuildRegistry::IsLayoutPassRunning())
        ApplyGeometry();
    else
        MarkAllDirty();
}

void Text::OnEnable_Impl()
{
    ClippableGraphic::OnEnable_Impl();
    // The text was untracked while disabled and may have missed texture rebuilds, so glyphs cached
    // before then cannot be reused.
    get_meshGenerator()->Invalidate();
    FontRebuildWatcher::Track(this);
}

void Text::OnDisable_Impl()
{
    // Once out of the list, a disabled text gets no rebuild calls; OnEnable_Impl adds it again.
    FontRebuildWatcher::Untrack(this);
    ClippableGraphic::OnDisable_Impl();
}

void Text::ApplyGeometry_Impl()
{
    // Without a font the previous mesh stays.
    if (get_font() == nullptr)
        return;
    ClippableGraphic::ApplyGeometry_Impl();
}

Texture* Text::get_mainTexture_Impl()
{
    // The font's own texture comes first, because the glyph coordinates refer to it. The text's
    // material is next, then the base class's answer; a missing link at any step moves on to the
    // next choice.
    Font* font = get_font();
    if (EngineObject::op_Implicit(font))
    {
        Material* fontMaterial = font->get_material();
        if (EngineObject::op_Implicit(fontMaterial))
        {
            Texture* glyphs = fontMaterial->get_mainTexture();
            if (EngineObject::op_Implicit(glyphs))
                return glyphs;
        }
    }
    if (EngineObject::op_Implicit(m_Material))
        return m_Material->get_mainTexture();
    return ClippableGraphic::get_mainTexture_Impl();
}

void Text::OnPopulateMesh_Impl(VertexHelper* toFill)
{
    // Returns before the helper is cleared, so without a font its contents are left as they were.
    if (get_font() == nullptr)
        return;
    // Rebuild notifications that the generation itself causes are ignored.
    struct Suppress
    {
        // Holds a reference to the member, so the destructor resets the flag on whichever way the
        // method is left.
        bool& flag;
        explicit Suppress(bool& f) : flag(f) { flag = true; }
        ~Suppress() { flag = false; }
    } suppress(m_SuppressRebuild);

    RectTransform* rectTransform = ScriptNullCheck(get_rectTransform());
    Rect r = rectTransform->get_rect();
    const TextGenerationSettings settings = BuildGenerationSettings(Vector2{r.width, r.height});
    TextGenerator* generator = get_meshGenerator();
    // Texture rebuilds set off by this call reach OnFontTextureRebuilt while the suppress flag is
    // up. The vertices read below already belong to the finished run.
    generator->Populate(get_text(), settings);

    r = rectTransform->get_rect();
    const Vector2 pivot = AnchorToPivot(m_Settings->m_Alignment);
    // Picks a rect corner by alignment. For x -50, y -20, size 100 by 40, lower right gives (50,
    // -20). Centre and middle use the left and top edges, so middle centre gives (-50, 20). The
    // exact comparisons hold because the pivots come straight from a table.
    const Vector2 reference{pivot.x == 1.0f ? r.x + r.width : r.x,
                            pivot.y == 0.0f ? r.y : r.y + r.height};
    const Vector2 adjusted = PixelAdjustPoint(reference);
    // If the corner moves from 10.3 to 10, the whole text shifts by -0.3. Moving all vertices by
    // one offset aligns the text to pixels without distorting glyphs.
    const Vector2 offset{adjusted.x - reference.x, adjusted.y - reference.y};

    auto* vertices = generator->get_verts();
    // Undoes the scale that the generation settings applied, for positions alone; texture
    // coordinates and colours stay as generated.
    const float unitsPerPixel = 1.0f / get_pixelsPerUnit();
    // The generator's last quad is never drawn.
    const std::int32_t count = vertices->get_Count() - 4;
    ScriptNullCheck(toFill)->Clear();
    const bool shift = offset != Vector2{0.0f, 0.0f};
    // With 12 vertices count is 8, giving two quads. With four or fewer it is zero or negative,
    // the loop does not run and the cleared mesh stays empty.
    for (std::int32_t i = 0; i < count; ++i)
    {
        // The low two bits give the place within the quad: vertex 6 goes to slot 2. The slots are
        // overwritten by the next quad, so AddQuad must have taken their values by then.
        UIVertex& slot = m_QuadBuffer->At(i & 3);
        slot = vertices->get_Item(i);
        slot.position.x *= unitsPerPixel;
        slot.position.y *= unitsPerPixel;
        slot.position.z *= unitsPerPixel;
        // Applied after scaling, because the offset is already in canvas units.
        if (shift)
        {
            slot.position.x += offset.x;
            slot.position.y += offset.y;
        }
        if ((i & 3) == 3)
            toFill->AddQuad(m_QuadBuffer);
    }
}

float Text::get_preferredWidth()
{
    // Zero extents: the width is asked for without the current rect limiting it. A result of 240
    // at 2 pixels per unit is reported as 120.
    const TextGenerationSettings settings = BuildGenerationSettings(Vector2{0.0f, 0.0f});
    return get_measureGenerator()->GetPreferredWidth(m_Text, settings) / get_pixelsPerUnit();
}

float Text::get_preferredHeight()
{
    const Rect r = ScriptNullCheck(get_rectTransform())->get_rect();
    // Uses the rect's present width, since wrapping decides how many lines there are. The width
    // must therefore be settled before this height is read.
    const TextGenerationSettings settings = BuildGenerationSettings(Vector2{r.width, 0.0f});
    return get_measureGenerator()->GetPreferredHeight(m_Text, settings) / get_pixelsPerUnit();
}

void FontRebuildWatcher::StaticCtor()
{
    s_Tracked = ScriptNew<FontMap>();
}

void FontRebuildWatcher::Track(Text* text)
{
    Font* font = ScriptNullCheck(text)->get_font();
    if (font == nullptr)
        return;
    FontMap* map = s_Tracked;
    TextList* texts = nullptr;
    if (!map->TryGetValue(font, texts))
    {
        // The handler is attached when the first font arrives and detached when the last one
        // leaves, so it is subscribed exactly while the map has entries. The test must come before
        // the new entry is added.
        if (map->get_Count() == 0)
            Font::add_textureRebuilt(
                ScriptDelegateNew<Font::TextureRebuiltHandler, &FontRebuildWatcher::RebuildForFont>(
                    nullptr));
        texts = ScriptNew<TextList>();
        map->Add(font, texts);
    }
    // OnEnable and set_font can both track the same text; the check keeps it from being rebuilt
    // twice for one event.
    if (!texts->Contains(text))
        texts->Add(text);
}

void FontRebuildWatcher::Untrack(Text* text)
{
    Font* font = ScriptNullCheck(text)->get_font();
    if (font == nullptr)
        return;
    FontMap* map = s_Tracked;
    TextList* texts = nullptr;
    // An untracked font is no error, so calling this twice for one text does nothing the second
    // time.
    if (!map->TryGetValue(font, texts))
        return;
    texts->Remove(text);
    if (texts->get_Count() > 0)
        return;
    // Empty lists are dropped so that the map does not hold on to unused fonts and its count can
    // decide the subscription below.
    map->Remove(font);
    if (map->get_Count() == 0)
        Font::remove_textureRebuilt(
            ScriptDelegateNew<Font::TextureRebuiltHandler, &FontRebuildWatcher::RebuildForFont>(
                nullptr));
}

void FontRebuildWatcher::RebuildForFont(Font* font)
{
    // The list stays usable through the loop even if its last text untracks itself and the map
    // drops the entry, as the local still refers to it.
    FontMap* map = s_Tracked;
    TextList* texts = nullptr;
    if (font == nullptr || !map->TryGetValue(font, texts))
        return;
    // The count is read again each step: a text that untracks itself
    // shortens the list.
    for (std::int32_t i = 0; i < texts->get_Count(); ++i)
        texts->get_Item(i)->OnFontTextureRebuilt();
}
} // namespace OrvixEngine::UI

namespace
{
using OrvixEngine::UI::FontRebuildWatcher;
using OrvixEngine::UI::FontSettings;
using OrvixEngine::UI::Text;

// A stored field that older data held under an earlier name.
#define ORVIX_FORMER_FIELD(name, member, former)                                                   \
    builder.Field(name, &ORVIX_SELF::member, kScriptFieldPrivate)                                  \
        .Attribute<OrvixEngine::SerializeField>()                                                  \
        .Attribute<OrvixEngine::FormerlySerializedAsAttribute>(+[]() -> System::Object* {          \
            return ScriptNew<OrvixEngine::FormerlySerializedAsAttribute>(ORVIX_STR(former));       \
        })

ORVIX_SCRIPT_CLASS(FontSettings, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    // Registers the load callback, through which the font size and best fit limits are clamped
    // after deserialization.
    builder.Interface<OrvixEngine::ISerializationCallbackReceiver>();
    // Data saved under "font" is still read into m_Font. Renaming a stored field needs such an
    // entry or its older values are lost.
    ORVIX_FORMER_FIELD("m_Font", m_Font, "font");
    ORVIX_FORMER_FIELD("m_FontSize", m_FontSize, "fontSize");
    ORVIX_FORMER_FIELD("m_FontStyle", m_FontStyle, "fontStyle");
    builder.Field("m_BestFit", &ORVIX_SELF::m_BestFit, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>();
    builder.Field("m_BestFitMinSize", &ORVIX_SELF::m_BestFitMinSize, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>();
    builder.Field("m_BestFitMaxSize", &ORVIX_SELF::m_BestFitMaxSize, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>();
    ORVIX_FORMER_FIELD("m_Alignment", m_Alignment, "alignment");
    ORVIX_FORMER_FIELD("m_RichText", m_RichText, "richText");
    builder
        .Field("m_HorizontalOverflowMode", &ORVIX_SELF::m_HorizontalOverflowMode,
               kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>();
    builder
        .Field("m_VerticalOverflowMode", &ORVIX_SELF::m_VerticalOverflowMode, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>();
    builder.Field("m_LineSpacing", &ORVIX_SELF::m_LineSpacing, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>();
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(CreateDefault, get_font, set_font, get_fontSize, set_fontSize, get_fontStyle,
                  set_fontStyle, get_bestFit, set_bestFit, get_bestFitMinSize, set_bestFitMinSize,
                  get_bestFitMaxSize, set_bestFitMaxSize, get_alignment, set_alignment,
                  get_richText, set_richText, get_horizontalOverflowMode,
                  set_horizontalOverflowMode, get_verticalOverflowMode, set_verticalOverflowMode,
                  get_lineSpacing, set_lineSpacing, OnBeforeSerialize, OnAfterDeserialize);
}

ORVIX_SCRIPT_CLASS(Text, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    builder.Parent<OrvixEngine::UI::ClippableGraphic>();
    builder.Flags(kScriptTypeAttrPublic);
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(+[]() -> System::Object* {
        return ScriptNew<OrvixEngine::ComponentMenuAttribute>(ORVIX_STR("UI/Text"));
    });
    // Makes the preferred, minimum and flexible sizes available to the layout code through the
    // interface.
    builder.Interface<OrvixEngine::UI::ILayoutItem>();
    builder.Field("m_Settings", &ORVIX_SELF::m_Settings, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>();
    builder.Field("m_Text", &ORVIX_SELF::m_Text, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>()
        .Attribute<OrvixEngine::InspectorTextAreaAttribute>(+[]() -> System::Object* {
            return ScriptNew<OrvixEngine::InspectorTextAreaAttribute>(3, 10);
        });
    // Registered without SerializeField: generators, flag and buffer are working state, created by
    // the constructor or on first use.
    ORVIX_PRIVATE_FIELDS(m_DrawGenerator, m_MeasureGenerator, m_SuppressRebuild, m_QuadBuffer);
    ORVIX_CONSTRUCTOR();
    // Virtual, so a derived script class can supply the drawn string; OnPopulateMesh_Impl reads
    // the text through this getter.
    ORVIX_VIRTUALS(get_text);
    ORVIX_METHODS(get_font, set_font, set_text, get_richText, set_richText, get_bestFit,
                  set_bestFit, get_bestFitMinSize, set_bestFitMinSize, get_bestFitMaxSize,
                  set_bestFitMaxSize, get_alignment, set_alignment, get_fontSize, set_fontSize,
                  get_horizontalOverflowMode, set_horizontalOverflowMode, get_verticalOverflowMode,
                  set_verticalOverflowMode, get_lineSpacing, set_lineSpacing, get_fontStyle,
                  set_fontStyle, get_pixelsPerUnit, get_meshGenerator, get_measureGenerator,
                  BuildGenerationSettings, AnchorToPivot, OnFontTextureRebuilt,
                  CalculateHorizontalInput, CalculateVerticalInput, get_minWidth,
                  get_preferredWidth, get_flexibleWidth, get_minHeight, get_preferredHeight,
                  get_flexibleHeight, get_layoutPriority);
    ORVIX_OVERRIDES(OnEnable, OnDisable, ApplyGeometry, get_mainTexture);
    builder.Override<&Text::OnPopulateMesh_Impl>("OnPopulateMesh");
}

ORVIX_SCRIPT_CLASS(FontRebuildWatcher, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract | kScriptTypeAttrSealed);
    ORVIX_STATIC_CONSTRUCTOR();
    builder.StaticField("s_Tracked", &ORVIX_SELF::s_Tracked, kScriptFieldPrivate);
    ORVIX_METHODS(Track, Untrack, RebuildForFont);
}
} // namespace
