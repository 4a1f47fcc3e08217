// The default control factory: each creator's tree against its structure
// dump in Fixtures/DefaultControls, the button's transition colours, the
// panel's fill, the layer of a whole tree, the drop-down's hidden template
// and the text entry field's placeholder.
#include "Scripts/OrvixEngine.UI/Controls/DefaultControlFactory.h"

#include "Scripts/OrvixEngine.UI/Controls/Button.h"
#include "Scripts/OrvixEngine.UI/Controls/Dropdown.h"
#include "Scripts/OrvixEngine.UI/Controls/InputField.h"
#include "Scripts/OrvixEngine.UI/Controls/ScrollRect.h"
#include "Scripts/OrvixEngine.UI/Controls/Scrollbar.h"
#include "Scripts/OrvixEngine.UI/Controls/Slider.h"
#include "Scripts/OrvixEngine.UI/Controls/Toggle.h"
#include "Scripts/OrvixEngine.UI/Graphics/Image.h"
#include "Scripts/OrvixEngine.UI/Graphics/Masking.h"
#include "Scripts/OrvixEngine.UI/Graphics/RawImage.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/Font.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Rect.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/Sprite.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Scripts/OrvixEngine.UI/ControlTestSupport.h"
#include "tests/Support/TestFiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace UIDefaultControlFactoryTests
{
using OrvixEngine::Color;
using OrvixEngine::GameObject;
using OrvixEngine::RectTransform;
using OrvixEngine::Vector2;
using OrvixEngine::UI::DefaultControlFactory;
using OrvixEngine::UI::DefaultControlSprites;
using UIControlTests::Near;

// An object that converts to false prints as "none", so an unset reference has a text of its own
// in the dump and get_name() is not called on it.
std::string NameOf(OrvixEngine::Object* object)
{
    if (!OrvixEngine::Object::op_Implicit(object))
        return "none";
    return ScriptStringToUTF8(object->get_name());
}

// Controls refer to components, and the dump names the game object that holds them. That shows
// which object of the tree a control is wired to.
std::string NameOfOwner(OrvixEngine::Component* component)
{
    if (!OrvixEngine::Object::op_Implicit(component))
        return "none";
    return NameOf(component->get_gameObject());
}

// Numbers go out in the stream's default format of six significant digits: 50 / 255 prints as
// 0.196078. The fixtures are compared as text, so changing the precision here would break them.
void Write(std::ostream& out, Vector2 value)
{
    out << '(' << value.x << ", " << value.y << ')';
}

void Write(std::ostream& out, Color value)
{
    out << '(' << value.r << ", " << value.g << ", " << value.b << ", " << value.a << ')';
}

// One line per component, with what the creators set on it and what the
// controls are wired to (named by the objects that hold them).
void DumpComponent(std::ostream& out, OrvixEngine::Component* component)
{
    using namespace OrvixEngine::UI;
    // The checks below are separate ifs, not a chain, because one component can match several: a
    // button is also a Selectable and gets its target written. Their order fixes the order of the
    // text in the line, so a new field or a moved block means new fixtures.
    out << "  " << component->m_Class->name;
    if (auto* rect = ScriptAs<RectTransform>(component))
    {
        out << " anchors ";
        Write(out, rect->get_anchorMin());
        out << '-';
        Write(out, rect->get_anchorMax());
        out << " pivot ";
        Write(out, rect->get_pivot());
        out << " position ";
        Write(out, rect->get_anchoredPosition());
        out << " size ";
        Write(out, rect->get_sizeDelta());
    }
    // Written for every kind of graphic; the more specific blocks after it add their own fields to
    // the same line. Enums are cast to int and flags print as 1 or 0, so the fixtures hold numbers
    // for both.
    if (auto* graphic = ScriptAs<Graphic>(component))
    {
        out << " colour ";
        Write(out, graphic->get_color());
    }
    if (auto* image = ScriptAs<OrvixEngine::UI::Image>(component))
        out << " sprite " << NameOf(image->get_sprite()) << " type "
            << static_cast<int>(image->get_imageType());
    if (auto* raw = ScriptAs<RawImage>(component))
        out << " texture " << NameOf(raw->get_texture());
    if (auto* text = ScriptAs<Text>(component))
        out << " text \"" << ScriptStringToUTF8(text->get_text()) << "\" anchor "
            << static_cast<int>(text->get_alignment()) << " style "
            << static_cast<int>(text->get_fontStyle()) << " rich " << text->get_richText();
    if (auto* mask = ScriptAs<OrvixEngine::UI::Mask>(component))
        out << " show " << mask->get_showGraphic();
    if (auto* selectable = ScriptAs<Selectable>(component))
        out << " target " << NameOfOwner(selectable->get_highlightGraphic());
    if (auto* toggle = ScriptAs<Toggle>(component))
        out << " on " << toggle->get_isOn() << " check " << NameOfOwner(toggle->get_checkGraphic());
    if (auto* slider = ScriptAs<Slider>(component))
        out << " fill " << NameOfOwner(slider->get_fill()) << " handle "
            << NameOfOwner(slider->get_handle()) << " direction "
            << static_cast<int>(slider->get_direction());
    if (auto* bar = ScriptAs<Scrollbar>(component))
        out << " handle " << NameOfOwner(bar->get_handle()) << " direction "
            << static_cast<int>(bar->get_direction());
    if (auto* field = ScriptAs<InputField>(component))
        out << " text " << NameOfOwner(field->get_textComponent()) << " placeholder "
            << NameOfOwner(field->get_placeholder());
    // Paired values are written horizontal first, then vertical: bars, visibility and spacing. An
    // absent bar prints as "none" and keeps the place of the other.
    if (auto* view = ScriptAs<ScrollRect>(component))
        out << " content " << NameOfOwner(view->get_content()) << " viewport "
            << NameOfOwner(view->get_viewport()) << " horizontal " << view->get_scrollHorizontal()
            << " bounds " << static_cast<int>(view->get_boundsMode()) << " bars "
            << NameOfOwner(view->get_horizontalBar()) << ", "
            << NameOfOwner(view->get_verticalBar()) << " visibility "
            << static_cast<int>(view->get_horizontalBarVisibility()) << ", "
            << static_cast<int>(view->get_verticalBarVisibility()) << " spacing "
            << view->get_horizontalBarSpacing() << ", " << view->get_verticalBarSpacing();
    if (auto* dropdown = ScriptAs<Dropdown>(component))
    {
        out << " template " << NameOfOwner(dropdown->get_template()) << " caption "
            << NameOfOwner(dropdown->get_captionLabel()) << " item "
            << NameOfOwner(dropdown->get_itemLabel()) << " options";
        auto* options = dropdown->get_options();
        // Quotes around each option keep an empty text or one with spaces readable as a single
        // entry.
        for (std::int32_t i = 0; i < options->get_Count(); ++i)
            out << " \"" << ScriptStringToUTF8(options->get_Item(i)->get_text()) << '"';
    }
    out << '\n';
}

// Writes a header line for the object, a line for each component, then the children, depth first
// in sibling order. Lines aren't indented by depth; the parent's name in the header is what shows
// the nesting. Component order and child order are therefore both part of what the fixtures check.
void DumpObject(std::ostream& out, GameObject* gameObject)
{
    OrvixEngine::Transform* transform = gameObject->get_transform();
    OrvixEngine::Transform* parent = transform->get_parent();
    out << NameOf(gameObject) << " parent "
        << (OrvixEngine::Object::op_Implicit(parent) ? NameOfOwner(parent) : "none") << " layer "
        << gameObject->get_layer() << " active " << gameObject->get_activeSelf() << '\n';
    ScriptArray<OrvixEngine::Component*>* components =
        gameObject->GetComponents<OrvixEngine::Component>();
    for (std::int32_t i = 0; i < components->Length(); ++i)
        DumpComponent(out, components->At(i));
    for (std::int32_t i = 0; i < transform->get_childCount(); ++i)
        DumpObject(out, transform->GetChild(i)->get_gameObject());
}

std::string Dump(GameObject* root)
{
    // A fresh stream for each dump, so no format flags carry over from one tree to the next.
    std::ostringstream out;
    DumpObject(out, root);
    return out.str();
}

// Adds bookkeeping to the control world: trees go through Made() and sprites through Sprites(),
// and TearDown destroys both lists. A tree made without Made() would not be destroyed here.
class DefaultControlFactoryTest : public UIControlTests::ControlWorldTest
{
protected:
    void TearDown() override
    {
        // Trees go before the sprites and texture they show, and the world that holds them goes
        // last. Roots are destroyed in the order they were recorded, so in the layer test the
        // scroll view goes before the holder it was attached to.
        for (GameObject* made : m_Made)
            OrvixEngine::Object::DestroyImmediate(made);
        for (OrvixEngine::Object* made : m_Assets)
            OrvixEngine::Object::DestroyImmediate(made);
        ControlWorldTest::TearDown();
    }

    // Seven sprites named after their roles.
    DefaultControlSprites Sprites()
    {
        // The texture's pixels are never filled in. Only the sprites' names reach the dump, so a 4
        // by 4 texture shared by all of them is enough.
        auto* texture = ScriptNew<OrvixEngine::Texture2D>(4, 4);
        m_Assets.push_back(texture);
        DefaultControlSprites sprites{};
        // Slots and names are parallel arrays, and the loop's count of seven has to match both. At
        // index 5, for example, dropdownArrowSprite gets the sprite named "arrow", which the dump
        // shows as "sprite arrow". Swapping two entries in one array alone would make the fixtures
        // fail.
        OrvixEngine::Sprite** slots[] = {&sprites.standardSprite,   &sprites.backgroundSprite,
                                         &sprites.inputFieldSprite, &sprites.knobSprite,
                                         &sprites.checkmarkSprite,  &sprites.dropdownArrowSprite,
                                         &sprites.maskSprite};
        const char* names[] = {"standard",  "background", "input field", "knob",
                               "checkmark", "arrow",      "mask"};
        for (int i = 0; i < 7; ++i)
        {
            // The area covers the whole texture, the pivot is its centre and the border is zero.
            OrvixEngine::Rect area{0.0f, 0.0f, 4.0f, 4.0f};
            Vector2 pivot{0.5f, 0.5f};
            OrvixEngine::Vector4 border{};
            *slots[i] = OrvixEngine::Sprite::INTERNAL_CALL_Create(
                texture, area, pivot, 100.0f, 0, OrvixEngine::SpriteMeshType::FullRect, border);
            (*slots[i])->set_name(ScriptStringNew(names[i]));
            m_Assets.push_back(*slots[i]);
        }
        return sprites;
    }
    // Records a root for TearDown and hands it back, so that a creator's call can be wrapped in
    // place. Only the root is recorded, not each object below it.
    GameObject* Made(GameObject* root)
    {
        m_Made.push_back(root);
        return root;
    }

    std::vector<GameObject*> m_Made;
    std::vector<OrvixEngine::Object*> m_Assets;
};

// One row of the table: the fixture's base name, also used as the trace text, and the creator to
// run. The std::function lets static creators that take the sprites share a table with lambdas
// that drop them.
struct CreatorCase
{
    const char* fixture;
    std::function<GameObject*(DefaultControlSprites)> create;
};

// Compares each creator's whole dump with its stored text, so a changed anchor, colour, name,
// wiring or order shows up as a difference. A change to the dump's format affects all eleven
// fixtures at once.
TEST_F(DefaultControlFactoryTest, EachCreatorsTreeEqualsItsStructureDump)
{
    // One set of sprites serves every creator, so a given sprite name means the same role in each
    // fixture.
    const DefaultControlSprites sprites = Sprites();
    const CreatorCase cases[] = {
        {"Panel", &DefaultControlFactory::CreatePanel},
        {"Button", &DefaultControlFactory::CreateButton},
        {"Text", [](DefaultControlSprites) { return DefaultControlFactory::CreateText(); }},
        {"Image", [](DefaultControlSprites) { return DefaultControlFactory::CreateImage(); }},
        {"RawImage", [](DefaultControlSprites) { return DefaultControlFactory::CreateRawImage(); }},
        {"Slider", &DefaultControlFactory::CreateSlider},
        {"Scrollbar", &DefaultControlFactory::CreateScrollbar},
        {"Toggle", &DefaultControlFactory::CreateToggle},
        {"InputField", &DefaultControlFactory::CreateInputField},
        {"Dropdown", &DefaultControlFactory::CreateDropdown},
        {"ScrollView", &DefaultControlFactory::CreateScrollView},
    };
    for (const CreatorCase& creator : cases)
    {
        SCOPED_TRACE(creator.fixture);
        const std::string path =
            std::string("Fixtures/DefaultControls/") + creator.fixture + ".txt";
        // The trees stay alive until TearDown. They don't disturb each other, since a dump starts
        // at its own root and goes down from there.
        const std::string dump = Dump(Made(creator.create(sprites)));
        EXPECT_EQ(ReadTestFile(path), dump);
    }
}

TEST_F(DefaultControlFactoryTest, NullSpritesMakeImagesWithoutSprites)
{
    // The empty braces leave all seven sprite pointers null, and the creator must still build its
    // full tree from them.
    GameObject* root = Made(DefaultControlFactory::CreateDropdown(DefaultControlSprites{}));
    // Passing true includes inactive objects. The drop-down's template is inactive, so its images
    // would otherwise be missing from the eight expected below.
    ScriptArray<OrvixEngine::UI::Image*>* images =
        root->GetComponentsInChildren<OrvixEngine::UI::Image>(true);
    ASSERT_EQ(8, images->Length());
    for (std::int32_t i = 0; i < images->Length(); ++i)
        EXPECT_EQ(nullptr, images->At(i)->get_sprite()) << NameOfOwner(images->At(i));
}

TEST_F(DefaultControlFactoryTest, AButtonTintsWithTheDefaultTransitionColours)
{
    // GetComponent looks on the root itself, so this also requires the button component to sit on
    // the object the creator returns.
    auto* button = Made(DefaultControlFactory::CreateButton(Sprites()))
                       ->GetComponent<OrvixEngine::UI::Button>();
    const OrvixEngine::UI::TransitionColors colors = button->get_colors();
    EXPECT_TRUE(Near(Color{0.882f, 0.882f, 0.882f, 1.0f}, colors.m_HighlightedColor));
    EXPECT_TRUE(Near(Color{0.698f, 0.698f, 0.698f, 1.0f}, colors.m_PressedColor));
    EXPECT_TRUE(Near(Color{0.521f, 0.521f, 0.521f, 1.0f}, colors.m_DisabledColor));
    EXPECT_TRUE(Near(Color{1.0f, 1.0f, 1.0f, 1.0f}, colors.m_NormalColor));
    EXPECT_FLOAT_EQ(1.0f, colors.m_TintMultiplier);
    EXPECT_FLOAT_EQ(0.1f, colors.m_FadeDuration);
    // The tint has to act on the image that shares the button's own object, not on a graphic of a
    // child.
    EXPECT_EQ(button->get_gameObject()->GetComponent<OrvixEngine::UI::Image>(),
              button->get_highlightGraphic());
}

TEST_F(DefaultControlFactoryTest, APanelFillsItsParentAtAlphaPoint392)
{
    GameObject* panel = Made(DefaultControlFactory::CreatePanel(Sprites()));
    // The holder gets its size before the panel is attached, and the panel's rect is then read
    // under it. Comparing x and y as well as the size catches a panel of the right size that is
    // shifted.
    RectTransform* parent = MakeRect("holder", m_Root);
    parent->set_sizeDelta(Vector2{120.0f, 80.0f});
    // Passing false keeps the panel's local values, so that its anchors work against the new
    // parent instead of being adjusted to hold its old place in the world.
    panel->get_transform()->SetParent(parent, false);
    OrvixEngine::Rect inner = ScriptCast<RectTransform>(panel->get_transform())->get_rect();
    OrvixEngine::Rect outer = parent->get_rect();
    EXPECT_FLOAT_EQ(outer.get_width(), inner.get_width());
    EXPECT_FLOAT_EQ(outer.get_height(), inner.get_height());
    EXPECT_FLOAT_EQ(outer.get_x(), inner.get_x());
    EXPECT_FLOAT_EQ(outer.get_y(), inner.get_y());
    EXPECT_TRUE(Near(Color{1.0f, 1.0f, 1.0f, 0.392f},
                     panel->GetComponent<OrvixEngine::UI::Image>()->get_color()));
}

TEST_F(DefaultControlFactoryTest, EveryObjectOfATreeIsOnItsRootsLayerAndFollowsItsNewParent)
{
    GameObject* root = Made(DefaultControlFactory::CreateScrollView(Sprites()));
    // Collects the layer of each transform in the tree, inactive ones included, so that a hidden
    // part left on another layer is found too.
    auto layers = [](GameObject* tree)
    {
        std::vector<std::int32_t> found;
        ScriptArray<OrvixEngine::Transform*>* all =
            tree->GetComponentsInChildren<OrvixEngine::Transform>(true);
        for (std::int32_t i = 0; i < all->Length(); ++i)
            found.push_back(all->At(i)->get_gameObject()->get_layer());
        return found;
    };
    const std::vector<std::int32_t> before = layers(root);
    ASSERT_EQ(9u, before.size());
    // Builds a list of nine copies of the root's layer and compares it whole, so one object on
    // another layer is enough to fail.
    EXPECT_EQ(std::vector<std::int32_t>(before.size(), root->get_layer()), before);

    GameObject* holder =
        Made(DefaultControlFactory::CreateRoot(ScriptStringNew("holder"), Vector2{10.0f, 10.0f}));
    // The layer is set before attaching, because AttachToParent is what passes it on. The check
    // for 5 on all nine objects shows that it reaches the whole tree and not only the root.
    holder->set_layer(5);
    DefaultControlFactory::AttachToParent(root, holder);
    EXPECT_EQ(std::vector<std::int32_t>(before.size(), 5), layers(root));
    EXPECT_EQ(holder->get_transform(), root->get_transform()->get_parent());
    // No parent: nothing moves.
    DefaultControlFactory::AttachToParent(holder, nullptr);
    EXPECT_EQ(nullptr, holder->get_transform()->get_parent());
}

TEST_F(DefaultControlFactoryTest, TheDropdownsTemplateIsInactiveAndListsThreeOptions)
{
    // The template's inactive state is read from its own flag with get_activeSelf, which doesn't
    // depend on its parents.
    auto* dropdown = Made(DefaultControlFactory::CreateDropdown(Sprites()))
                         ->GetComponent<OrvixEngine::UI::Dropdown>();
    ASSERT_NE(nullptr, dropdown);
    EXPECT_FALSE(dropdown->get_template()->get_gameObject()->get_activeSelf());
    // Asserted rather than expected, since the next check reads option 0 and needs the list to
    // have it.
    ASSERT_EQ(3, dropdown->get_options()->get_Count());
    // The caption must already show the first option's text. Both are converted to UTF-8 so that
    // characters are compared and not the addresses of two script strings.
    EXPECT_EQ(ScriptStringToUTF8(dropdown->get_options()->get_Item(0)->get_text()),
              ScriptStringToUTF8(dropdown->get_captionLabel()->get_text()));
}

TEST_F(DefaultControlFactoryTest, ANewFieldsPlaceholderIsGreyAtHalfAlphaAndItalic)
{
    auto* field = Made(DefaultControlFactory::CreateInputField(Sprites()))
                      ->GetComponent<OrvixEngine::UI::InputField>();
    // The cast is needed because the style is read from a Text, while the field hands out its
    // placeholder as a more general type.
    auto* placeholder = ScriptCast<OrvixEngine::UI::Text>(field->get_placeholder());
    // About 0.196. The typed text and the placeholder share this grey and differ in alpha, 1
    // against 0.5.
    const float grey = 50.0f / 255.0f;
    EXPECT_TRUE(Near(Color{grey, grey, grey, 0.5f}, placeholder->get_color()));
    EXPECT_EQ(OrvixEngine::FontStyle::Italic, placeholder->get_fontStyle());
    EXPECT_TRUE(Near(Color{grey, grey, grey, 1.0f}, field->get_textComponent()->get_color()));
}
} // namespace UIDefaultControlFactoryTests
