/*
 * Builds ready-made object trees for the standard UI controls: panel, button, texts, images,
 * slider, scrollbar, toggle, input field, dropdown and scroll view. Each Create method makes a
 * root without a parent, hangs the named parts beneath it, adds graphics and the control
 * component, connects them, lays out the rects and returns the root for the caller to place. The
 * sprites come in with the call, while sizes and colours are static values that StaticCtor sets.
 * The dropdown and the scroll view reuse the scrollbar tree and turn it upright where they need a
 * vertical one.
 */
#include "Scripts/OrvixEngine.UI/Controls/DefaultControlFactory.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine.UI/Controls/BarDirection.h"
#include "Scripts/OrvixEngine.UI/Controls/Button.h"
#include "Scripts/OrvixEngine.UI/Controls/Dropdown.h"
#include "Scripts/OrvixEngine.UI/Controls/InputField.h"
#include "Scripts/OrvixEngine.UI/Controls/ScrollRect.h"
#include "Scripts/OrvixEngine.UI/Controls/Scrollbar.h"
#include "Scripts/OrvixEngine.UI/Controls/Selectable.h"
#include "Scripts/OrvixEngine.UI/Controls/SelectableRecords.h"
#include "Scripts/OrvixEngine.UI/Controls/Slider.h"
#include "Scripts/OrvixEngine.UI/Controls/Toggle.h"
#include "Scripts/OrvixEngine.UI/Graphics/Image.h"
#include "Scripts/OrvixEngine.UI/Graphics/Masking.h"
#include "Scripts/OrvixEngine.UI/Graphics/RawImage.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/Font.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/TextGenerator.h"
#include "Scripts/OrvixEngine/Transform.h"

namespace OrvixEngine::UI
{
namespace
{
using OrvixEngine::GameObject;
using OrvixEngine::RectTransform;
using OrvixEngine::Sprite;

// The fixed names. One function serves every object the trees share a name
// for.
System::String* PanelName()
{
    return ORVIX_STR("Backdrop");
}
// Also the text shown on the button, because CreateButton writes the root's name into the label.
System::String* ButtonName()
{
    return ORVIX_STR("Push Button");
}
// Shared by the button's label, the standalone text and the input field's text.
System::String* CaptionName()
{
    return ORVIX_STR("Caption");
}
System::String* ImageName()
{
    return ORVIX_STR("Picture");
}
System::String* RawImageName()
{
    return ORVIX_STR("Raw Picture");
}
System::String* SliderName()
{
    return ORVIX_STR("Slide Bar");
}
// Shared by the slider's background and the toggle's box.
System::String* TrackName()
{
    return ORVIX_STR("Track");
}
System::String* FillZoneName()
{
    return ORVIX_STR("Fill Zone");
}
System::String* FillName()
{
    return ORVIX_STR("Fill Bar");
}
System::String* KnobZoneName()
{
    return ORVIX_STR("Knob Zone");
}
// Shared by the slider and the scrollbar.
System::String* KnobName()
{
    return ORVIX_STR("Knob");
}
// The dropdown's bar keeps this name; the scroll view renames its two bars.
System::String* ScrollbarName()
{
    return ORVIX_STR("Scroll Bar");
}
System::String* KnobTrackName()
{
    return ORVIX_STR("Knob Track");
}
// Also the text beside the box, since CreateToggle copies the root's name into the label.
System::String* ToggleName()
{
    return ORVIX_STR("Check Box");
}
System::String* TickName()
{
    return ORVIX_STR("Tick");
}
System::String* CheckLabelName()
{
    return ORVIX_STR("Check Label");
}
System::String* EntryFieldName()
{
    return ORVIX_STR("Text Entry");
}
System::String* HintName()
{
    return ORVIX_STR("Hint");
}
System::String* ChoiceListName()
{
    return ORVIX_STR("Choice List");
}
System::String* ChoiceCaptionName()
{
    return ORVIX_STR("Choice Caption");
}
System::String* OpenerName()
{
    return ORVIX_STR("Opener");
}
System::String* ListTemplateName()
{
    return ORVIX_STR("List Template");
}
// Shared by the dropdown's list and the scroll view, as is the content name below.
System::String* ViewWindowName()
{
    return ORVIX_STR("View Window");
}
System::String* ViewContentName()
{
    return ORVIX_STR("View Content");
}
System::String* EntryName()
{
    return ORVIX_STR("Entry");
}
System::String* EntryBackingName()
{
    return ORVIX_STR("Entry Backing");
}
System::String* EntryTickName()
{
    return ORVIX_STR("Entry Tick");
}
System::String* EntryCaptionName()
{
    return ORVIX_STR("Entry Caption");
}
System::String* ScrollAreaName()
{
    return ORVIX_STR("Scroll Area");
}
System::String* HorizontalBarName()
{
    return ORVIX_STR("Horizontal Bar");
}
System::String* VerticalBarName()
{
    return ORVIX_STR("Vertical Bar");
}

// The fixed texts.
System::String* DefaultText()
{
    return ORVIX_STR("Some text");
}
System::String* HintText()
{
    return ORVIX_STR("Type here...");
}
// The dropdown's three options. The first also fills the caption and the entry template's label.
constexpr const char* kChoiceTexts[3] = {"First choice", "Second choice", "Third choice"};

// Adds a component by its runtime type object and casts the result back to T. A null object is
// caught by the null check before the call.
template <class T> T* AddPart(GameObject* gameObject)
{
    return ScriptCast<T>(ScriptNullCheck(gameObject)->AddComponent(ScriptTypeObjectOf<T>()));
}

// Works only on an object that already has a RectTransform, which CreateRoot and CreateChild add
// straight away; CreateButton adds its label's by hand.
RectTransform* RectOf(GameObject* gameObject)
{
    return ScriptCast<RectTransform>(ScriptNullCheck(gameObject)->get_transform());
}

// Sets the anchors alone. With anchors on the parent's corners, sizeDelta is the difference from
// the parent's size, so callers set it to zero to fill the parent or to a negative number to stay
// smaller.
void Stretch(RectTransform* rect)
{
    rect->set_anchorMin(Vector2{0.0f, 0.0f});
    rect->set_anchorMax(Vector2{1.0f, 1.0f});
}

// Stretched, inset from the parent's edges by the two offsets.
void StretchInset(RectTransform* rect, Vector2 offsetMin, Vector2 offsetMax)
{
    Stretch(rect);
    // The upper offset is negative to move inwards: (10, 6) and (-10, -7) in a 160 by 30 parent
    // leave 140 by 17.
    rect->set_offsetMin(offsetMin);
    rect->set_offsetMax(offsetMax);
}

void SetAnchors(RectTransform* rect, Vector2 anchorMin, Vector2 anchorMax)
{
    rect->set_anchorMin(anchorMin);
    rect->set_anchorMax(anchorMax);
}

Image* AddSlicedImage(GameObject* gameObject, Sprite* sprite)
{
    auto* image = AddPart<Image>(gameObject);
    image->set_sprite(sprite);
    image->set_imageType(ImageType::Sliced);
    return image;
}

// The colour is only a starting point; CreateScrollView replaces it with panelColor.
Image* AddSelectableImage(GameObject* gameObject, Sprite* sprite)
{
    Image* image = AddSlicedImage(gameObject, sprite);
    image->set_color(DefaultControlFactory::selectableColor);
    return image;
}

// Sets content and colour only; alignment, style and rich text are left to the caller.
Text* AddText(GameObject* gameObject, System::String* content)
{
    auto* text = AddPart<Text>(gameObject);
    text->set_text(content);
    DefaultControlFactory::ApplyDefaultTextLook(text);
    return text;
}

// The image and the mask of a scrolling view's window, its mask graphic
// hidden.
void AddViewWindowLook(GameObject* viewport, Sprite* maskSprite)
{
    AddPart<Mask>(viewport)->set_showGraphic(false);
    AddSlicedImage(viewport, maskSprite);
}

// A scrollbar along the right edge, running bottom to top with its layout
// turned to the vertical axis.
void PlaceVerticalBar(Scrollbar* bar)
{
    // Comes first because the turn changes the bar's own pivot and size, which the lines below
    // then set or read.
    bar->ChangeDirection(BarDirection::BottomToTop, true);
    RectTransform* rect = RectOf(bar->get_gameObject());
    SetAnchors(rect, Vector2{1.0f, 0.0f}, Vector2{1.0f, 1.0f});
    rect->set_pivot(Vector2{1.0f, 1.0f});
    // CreateScrollbar makes the bar 160 by 20, and the turn makes it 20 by 160. Keeping x
    // therefore keeps the thickness of 20, and zero in y makes the bar exactly as tall as its
    // parent.
    rect->set_sizeDelta(Vector2{rect->get_sizeDelta().x, 0.0f});
}
} // namespace

void DefaultControlFactory::StaticCtor()
{
    // The thick size serves the panel, button, text, toggle, input field and dropdown roots; the
    // thin one serves the slider and scrollbar.
    thickSize = Vector2{160.0f, 30.0f};
    thinSize = Vector2{160.0f, 20.0f};
    imageSize = Vector2{100.0f, 100.0f};
    selectableColor = Color{1.0f, 1.0f, 1.0f, 1.0f};
    // White at about two fifths opacity, shared by the panel and the scroll view's background.
    panelColor = Color{1.0f, 1.0f, 1.0f, 0.392f};
    textColor = Color{50.0f / 255.0f, 50.0f / 255.0f, 50.0f / 255.0f, 1.0f};
}

// The rect transform is added at once so that the size can be set and later RectOf calls on the
// root succeed.
GameObject* DefaultControlFactory::CreateRoot(System::String* name, Vector2 size)
{
    auto* root = ScriptNew<GameObject>(name);
    AddPart<RectTransform>(root)->set_sizeDelta(size);
    return root;
}

GameObject* DefaultControlFactory::CreateChild(System::String* name, GameObject* parent)
{
    auto* child = ScriptNew<GameObject>(name);
    // Added before the parent is set, so the child enters the hierarchy with its final kind of
    // transform.
    AddPart<RectTransform>(child);
    AttachToParent(child, parent);
    return child;
}

void DefaultControlFactory::AttachToParent(GameObject* child, GameObject* parent)
{
    // With either object null nothing happens, so a child created with a null parent stays at the
    // top level.
    if (parent == nullptr || child == nullptr)
        return;
    // Passing false keeps the child's local placement instead of its world placement, so layout
    // values set beforehand still count relative to the new parent.
    child->get_transform()->SetParent(parent->get_transform(), false);
    SetLayerOnTree(child, parent->get_layer());
}

// Goes down the whole tree, since a finished scrollbar is attached with its knob track and knob
// already below it, and these must take the new parent's layer too.
void DefaultControlFactory::SetLayerOnTree(GameObject* gameObject, std::int32_t layer)
{
    gameObject->set_layer(layer);
    OrvixEngine::Transform* transform = gameObject->get_transform();
    for (std::int32_t i = 0; i < transform->get_childCount(); ++i)
        SetLayerOnTree(transform->GetChild(i)->get_gameObject(), layer);
}

void DefaultControlFactory::ApplyDefaultTextLook(Text* text)
{
    ScriptNullCheck(text)->set_color(textColor);
}

void DefaultControlFactory::ApplyDefaultTransitionColors(Selectable* selectable)
{
    // The colours are edited in a local value and take effect only when set_colors hands them
    // back. The normal colour and the fade time stay as the selectable had them.
    TransitionColors colors = ScriptNullCheck(selectable)->get_colors();
    colors.set_highlightedColor(Color{0.882f, 0.882f, 0.882f, 1.0f});
    colors.set_pressedColor(Color{0.698f, 0.698f, 0.698f, 1.0f});
    colors.set_disabledColor(Color{0.521f, 0.521f, 0.521f, 1.0f});
    selectable->set_colors(colors);
}

GameObject* DefaultControlFactory::CreatePanel(DefaultControlSprites sprites)
{
    GameObject* root = CreateRoot(PanelName(), thickSize);
    RectTransform* rect = RectOf(root);
    // The panel fills whatever parent it is given. The size from CreateRoot has to be cleared
    // below, because under stretched anchors it would make the panel 160 wider and 30 taller than
    // its parent.
    Stretch(rect);
    rect->set_anchoredPosition(Vector2{0.0f, 0.0f});
    rect->set_sizeDelta(Vector2{0.0f, 0.0f});
    AddSlicedImage(root, sprites.backgroundSprite)->set_color(panelColor);
    return root;
}

GameObject* DefaultControlFactory::CreateButton(DefaultControlSprites sprites)
{
    GameObject* root = CreateRoot(ButtonName(), thickSize);
    AddSelectableImage(root, sprites.standardSprite);
    // Its target graphic is the image beside it, found when it wakes.
    ApplyDefaultTransitionColors(AddPart<Button>(root));

    // A plain object: the rect transform comes before the text graphic.
    auto* label = ScriptNew<GameObject>(CaptionName());
    AttachToParent(label, root);
    // Has to come before RectOf below, which casts the label's transform to a RectTransform.
    AddPart<RectTransform>(label);
    Text* text = AddText(label, root->get_name());
    text->set_alignment(TextAnchor::MiddleCenter);
    RectTransform* labelRect = RectOf(label);
    Stretch(labelRect);
    // Zero difference from the parent, so the label covers the whole button and the centred text
    // sits in its middle.
    labelRect->set_sizeDelta(Vector2{0.0f, 0.0f});
    return root;
}

// The root itself carries the text; there is no child.
GameObject* DefaultControlFactory::CreateText()
{
    GameObject* root = CreateRoot(CaptionName(), thickSize);
    AddText(root, DefaultText());
    return root;
}

// No sprite or colour is set, so the image keeps its component's defaults.
GameObject* DefaultControlFactory::CreateImage()
{
    GameObject* root = CreateRoot(ImageName(), imageSize);
    AddPart<Image>(root);
    return root;
}

GameObject* DefaultControlFactory::CreateRawImage()
{
    GameObject* root = CreateRoot(RawImageName(), imageSize);
    AddPart<RawImage>(root);
    return root;
}

GameObject* DefaultControlFactory::CreateSlider(DefaultControlSprites sprites)
{
    GameObject* root = CreateRoot(SliderName(), thinSize);
    // Siblings draw in order, so the track lies at the back, the fill above it and the knob on
    // top.
    GameObject* background = CreateChild(TrackName(), root);
    GameObject* fillArea = CreateChild(FillZoneName(), root);
    GameObject* fill = CreateChild(FillName(), fillArea);
    GameObject* handleArea = CreateChild(KnobZoneName(), root);
    GameObject* handle = CreateChild(KnobName(), handleArea);

    AddSelectableImage(background, sprites.backgroundSprite);
    RectTransform* backgroundRect = RectOf(background);
    // The track takes the middle half of the height: 10 of the slider's 20 units.
    SetAnchors(backgroundRect, Vector2{0.0f, 0.25f}, Vector2{1.0f, 0.75f});
    backgroundRect->set_sizeDelta(Vector2{0.0f, 0.0f});

    RectTransform* fillAreaRect = RectOf(fillArea);
    SetAnchors(fillAreaRect, Vector2{0.0f, 0.25f}, Vector2{1.0f, 0.75f});
    // In a 160 wide slider the zone is 140 wide and its centre moves 5 to the left, so it runs
    // from 5 to 145.
    fillAreaRect->set_anchoredPosition(Vector2{-5.0f, 0.0f});
    fillAreaRect->set_sizeDelta(Vector2{-20.0f, 0.0f});

    AddSelectableImage(fill, sprites.standardSprite);
    // The fill reaches 5 past its anchors on each side. Anchored up to half of its zone it ends at
    // 5 + 70 + 5 = 80, which is also the knob's centre at half of the knob zone.
    RectOf(fill)->set_sizeDelta(Vector2{10.0f, 0.0f});

    RectTransform* handleAreaRect = RectOf(handleArea);
    // The knob zone runs from 10 to 150 in a 160 wide slider, so a knob 20 wide centred on either
    // end stays just inside the slider. Stretch changes only the anchors and leaves this size
    // difference in place.
    handleAreaRect->set_sizeDelta(Vector2{-20.0f, 0.0f});
    Stretch(handleAreaRect);

    // The knob keeps the simple image type.
    auto* handleImage = AddPart<Image>(handle);
    handleImage->set_sprite(sprites.knobSprite);
    handleImage->set_color(selectableColor);
    RectOf(handle)->set_sizeDelta(Vector2{20.0f, 0.0f});

    auto* slider = AddPart<Slider>(root);
    ApplyDefaultTransitionColors(slider);
    slider->set_fill(RectOf(fill));
    slider->set_handle(RectOf(handle));
    // State colours show on the knob, not on the track or the fill.
    slider->set_highlightGraphic(handleImage);
    slider->set_direction(BarDirection::LeftToRight);
    return root;
}

GameObject* DefaultControlFactory::CreateScrollbar(DefaultControlSprites sprites)
{
    GameObject* root = CreateRoot(ScrollbarName(), thinSize);
    GameObject* slidingArea = CreateChild(KnobTrackName(), root);
    GameObject* handle = CreateChild(KnobName(), slidingArea);

    // The root doubles as the track, so there is no separate background child.
    AddSelectableImage(root, sprites.backgroundSprite);
    Image* handleImage = AddSelectableImage(handle, sprites.standardSprite);

    RectTransform* slidingRect = RectOf(slidingArea);
    // Takes 10 off each side: a 160 by 20 bar leaves a zone of 140 by 0.
    slidingRect->set_sizeDelta(Vector2{-20.0f, -20.0f});
    Stretch(slidingRect);
    // Gives back what the zone took off. A knob anchored over the full zone is 140 + 20 = 160 long
    // and 0 + 20 = 20 thick, and one anchored over almost none of it is still 20 long.
    RectOf(handle)->set_sizeDelta(Vector2{20.0f, 20.0f});

    auto* scrollbar = AddPart<Scrollbar>(root);
    ApplyDefaultTransitionColors(scrollbar);
    // No direction is set here; callers that need an upright bar pass the finished one to
    // PlaceVerticalBar.
    scrollbar->set_handle(RectOf(handle));
    scrollbar->set_highlightGraphic(handleImage);
    return root;
}

GameObject* DefaultControlFactory::CreateToggle(DefaultControlSprites sprites)
{
    GameObject* root = CreateRoot(ToggleName(), thickSize);
    GameObject* background = CreateChild(TrackName(), root);
    GameObject* checkmark = CreateChild(TickName(), background);
    GameObject* label = CreateChild(CheckLabelName(), root);

    auto* toggle = AddPart<Toggle>(root);
    // A new toggle starts switched on.
    toggle->set_isOn(true);
    ApplyDefaultTransitionColors(toggle);

    Image* backgroundImage = AddSelectableImage(background, sprites.standardSprite);
    auto* checkImage = AddPart<Image>(checkmark);
    checkImage->set_sprite(sprites.checkmarkSprite);
    AddText(label, root->get_name());

    // The box shows the state colours, while the tick shows whether the toggle is on.
    toggle->set_highlightGraphic(backgroundImage);
    toggle->set_checkGraphic(checkImage);

    RectTransform* backgroundRect = RectOf(background);
    // Both anchors sit on the root's upper left corner. The box's centre is 10 right of it and 10
    // below, so its 20 by 20 area touches the left and top edges.
    SetAnchors(backgroundRect, Vector2{0.0f, 1.0f}, Vector2{0.0f, 1.0f});
    backgroundRect->set_anchoredPosition(Vector2{10.0f, -10.0f});
    backgroundRect->set_sizeDelta(Vector2{20.0f, 20.0f});

    RectTransform* checkRect = RectOf(checkmark);
    // Centred in the box and of the same size, so the tick covers it exactly.
    SetAnchors(checkRect, Vector2{0.5f, 0.5f}, Vector2{0.5f, 0.5f});
    checkRect->set_anchoredPosition(Vector2{0.0f, 0.0f});
    checkRect->set_sizeDelta(Vector2{20.0f, 20.0f});

    // The label begins 3 units right of the 20 wide box. In a 160 by 30 root it measures 132 by
    // 27.
    StretchInset(RectOf(label), Vector2{23.0f, 1.0f}, Vector2{-5.0f, -2.0f});
    return root;
}

GameObject* DefaultControlFactory::CreateInputField(DefaultControlSprites sprites)
{
    GameObject* root = CreateRoot(EntryFieldName(), thickSize);
    GameObject* placeholder = CreateChild(HintName(), root);
    GameObject* textObject = CreateChild(CaptionName(), root);

    AddSelectableImage(root, sprites.inputFieldSprite);
    auto* field = AddPart<InputField>(root);
    ApplyDefaultTransitionColors(field);

    Text* text = AddText(textObject, ORVIX_STR(""));
    // Typed markup is shown as it was entered instead of being interpreted.
    text->set_richText(false);

    Text* hint = AddText(placeholder, HintText());
    hint->set_fontStyle(FontStyle::Italic);
    // Copied after AddText has applied the default colour, so the hint is that same colour at half
    // its opacity.
    Color hintColor = text->get_color();
    hintColor.a *= 0.5f;
    hint->set_color(hintColor);

    // Hint and text get the same rect, so typing starts where the hint stood: 140 by 17 in a 160
    // by 30 field.
    for (GameObject* inner : {placeholder, textObject})
    {
        RectTransform* rect = RectOf(inner);
        rect->set_sizeDelta(Vector2{0.0f, 0.0f});
        StretchInset(rect, Vector2{10.0f, 6.0f}, Vector2{-10.0f, -7.0f});
    }

    field->set_textComponent(text);
    field->set_placeholder(hint);
    return root;
}

GameObject* DefaultControlFactory::CreateDropdown(DefaultControlSprites sprites)
{
    // Caption, opener and list template are the root's children. The template holds the view
    // window, which holds the content, which holds the single sample entry with its backing, tick
    // and label.
    GameObject* root = CreateRoot(ChoiceListName(), thickSize);
    GameObject* label = CreateChild(ChoiceCaptionName(), root);
    GameObject* arrow = CreateChild(OpenerName(), root);
    GameObject* listTemplate = CreateChild(ListTemplateName(), root);
    GameObject* viewport = CreateChild(ViewWindowName(), listTemplate);
    GameObject* content = CreateChild(ViewContentName(), viewport);
    GameObject* item = CreateChild(EntryName(), content);
    GameObject* itemBackground = CreateChild(EntryBackingName(), item);
    GameObject* itemCheckmark = CreateChild(EntryTickName(), item);
    GameObject* itemLabel = CreateChild(EntryCaptionName(), item);

    GameObject* scrollbarObject = CreateScrollbar(sprites);
    // Attached after the view window, so the bar is drawn over it; attaching also hands the
    // template's layer to the bar's parts.
    AttachToParent(scrollbarObject, listTemplate);
    auto* scrollbar = scrollbarObject->GetComponent<Scrollbar>();
    PlaceVerticalBar(scrollbar);

    // The entry's parts.
    auto* itemToggle = AddPart<Toggle>(item);
    itemToggle->set_isOn(true);
    ApplyDefaultTransitionColors(itemToggle);
    auto* itemBackgroundImage = AddPart<Image>(itemBackground);
    itemBackgroundImage->set_color(Color{245.0f / 255.0f, 245.0f / 255.0f, 245.0f / 255.0f, 1.0f});
    auto* itemCheckImage = AddPart<Image>(itemCheckmark);
    itemCheckImage->set_sprite(sprites.checkmarkSprite);
    Text* itemText = AddText(itemLabel, ScriptStringNew(kChoiceTexts[0]));
    itemText->set_alignment(TextAnchor::MiddleLeft);
    // The backing takes the state colours for the whole entry, and the tick marks the chosen one.
    itemToggle->set_highlightGraphic(itemBackgroundImage);
    itemToggle->set_checkGraphic(itemCheckImage);

    // The template's window over its content.
    AddSlicedImage(listTemplate, sprites.standardSprite);
    auto* scrollView = AddPart<ScrollRect>(listTemplate);
    scrollView->set_content(RectOf(content));
    scrollView->set_viewport(RectOf(viewport));
    // The list scrolls only vertically, so it gets only a vertical bar.
    scrollView->set_scrollHorizontal(false);
    scrollView->set_boundsMode(ScrollBoundsMode::Clamped);
    scrollView->set_verticalBar(scrollbar);
    scrollView->set_verticalBarVisibility(BarVisibility::AutoHideAndExpandView);
    // A negative gap lets the view and the bar overlap by 3 units.
    scrollView->set_verticalBarSpacing(-3.0f);
    AddViewWindowLook(viewport, sprites.maskSprite);

    // The drop-down itself.
    Text* caption = AddText(label, ScriptStringNew(kChoiceTexts[0]));
    caption->set_alignment(TextAnchor::MiddleLeft);
    auto* arrowImage = AddPart<Image>(arrow);
    arrowImage->set_sprite(sprites.dropdownArrowSprite);
    Image* rootImage = AddSelectableImage(root, sprites.standardSprite);
    auto* dropdown = AddPart<Dropdown>(root);
    ApplyDefaultTransitionColors(dropdown);
    dropdown->set_highlightGraphic(rootImage);
    dropdown->set_template(RectOf(listTemplate));
    dropdown->set_captionLabel(caption);
    // The template's entry label is handed over here, so the dropdown knows which text inside an
    // entry carries the option.
    dropdown->set_itemLabel(itemText);
    for (const char* choice : kChoiceTexts)
    {
        auto* option = ScriptNew<DropdownOption>();
        option->set_text(ScriptStringNew(choice));
        // Options go straight into the dropdown's own list, each as a new object.
        dropdown->get_options()->Add(option);
    }

    // The layout of every part.
    StretchInset(RectOf(label), Vector2{10.0f, 6.0f}, Vector2{-25.0f, -7.0f});

    RectTransform* arrowRect = RectOf(arrow);
    // The arrow's centre is 15 from the right edge, so it spans 25 to 5 from it; the caption's
    // right inset of 25 ends where the arrow begins.
    SetAnchors(arrowRect, Vector2{1.0f, 0.5f}, Vector2{1.0f, 0.5f});
    arrowRect->set_sizeDelta(Vector2{20.0f, 20.0f});
    arrowRect->set_anchoredPosition(Vector2{-15.0f, 0.0f});

    RectTransform* templateRect = RectOf(listTemplate);
    // Anchored along the root's bottom edge with the pivot at its own top, so the list hangs below
    // the control. Raised by 2, its 150 units reach from 2 above that edge to 148 below it.
    SetAnchors(templateRect, Vector2{0.0f, 0.0f}, Vector2{1.0f, 0.0f});
    templateRect->set_pivot(Vector2{0.5f, 1.0f});
    templateRect->set_anchoredPosition(Vector2{0.0f, 2.0f});
    templateRect->set_sizeDelta(Vector2{0.0f, 150.0f});

    RectTransform* viewportRect = RectOf(viewport);
    Stretch(viewportRect);
    // With the pivot at the upper left, the 18 units come off the right side, where the vertical
    // bar stands.
    viewportRect->set_sizeDelta(Vector2{-18.0f, 0.0f});
    viewportRect->set_pivot(Vector2{0.0f, 1.0f});

    RectTransform* contentRect = RectOf(content);
    // The content keeps to the top of the window and has its full width.
    SetAnchors(contentRect, Vector2{0.0f, 1.0f}, Vector2{1.0f, 1.0f});
    contentRect->set_pivot(Vector2{0.5f, 1.0f});
    contentRect->set_anchoredPosition(Vector2{0.0f, 0.0f});
    // Leaves 4 units above and below the 20 high sample entry, which is centred in it.
    contentRect->set_sizeDelta(Vector2{0.0f, 28.0f});

    RectTransform* itemRect = RectOf(item);
    SetAnchors(itemRect, Vector2{0.0f, 0.5f}, Vector2{1.0f, 0.5f});
    itemRect->set_sizeDelta(Vector2{0.0f, 20.0f});

    RectTransform* itemBackgroundRect = RectOf(itemBackground);
    Stretch(itemBackgroundRect);
    itemBackgroundRect->set_sizeDelta(Vector2{0.0f, 0.0f});

    RectTransform* itemCheckRect = RectOf(itemCheckmark);
    // The tick takes the first 20 units of the entry, and the label's left inset below starts
    // right after it.
    SetAnchors(itemCheckRect, Vector2{0.0f, 0.5f}, Vector2{0.0f, 0.5f});
    itemCheckRect->set_sizeDelta(Vector2{20.0f, 20.0f});
    itemCheckRect->set_anchoredPosition(Vector2{10.0f, 0.0f});

    StretchInset(RectOf(itemLabel), Vector2{20.0f, 1.0f}, Vector2{-10.0f, -2.0f});

    // Hides the template and everything beneath it; done last, once all its parts are connected
    // and laid out.
    listTemplate->SetActive(false);
    return root;
}

GameObject* DefaultControlFactory::CreateScrollView(DefaultControlSprites sprites)
{
    GameObject* root = CreateRoot(ScrollAreaName(), Vector2{200.0f, 200.0f});
    GameObject* viewport = CreateChild(ViewWindowName(), root);
    GameObject* content = CreateChild(ViewContentName(), viewport);

    GameObject* horizontalObject = CreateScrollbar(sprites);
    // Both bars come from CreateScrollbar under the same name and are renamed to tell them apart.
    horizontalObject->set_name(HorizontalBarName());
    AttachToParent(horizontalObject, root);
    RectTransform* horizontalRect = RectOf(horizontalObject);
    // Runs along the bottom edge. Its length comes from the anchors, so x becomes zero below,
    // while y keeps the thickness of 20.
    SetAnchors(horizontalRect, Vector2{0.0f, 0.0f}, Vector2{1.0f, 0.0f});
    horizontalRect->set_pivot(Vector2{0.0f, 0.0f});
    horizontalRect->set_sizeDelta(Vector2{0.0f, horizontalRect->get_sizeDelta().y});

    GameObject* verticalObject = CreateScrollbar(sprites);
    verticalObject->set_name(VerticalBarName());
    AttachToParent(verticalObject, root);
    auto* verticalBar = verticalObject->GetComponent<Scrollbar>();
    PlaceVerticalBar(verticalBar);

    RectTransform* viewportRect = RectOf(viewport);
    Stretch(viewportRect);
    // The window starts out covering the whole area; the bar visibility set below is the mode that
    // hides unneeded bars and expands the view.
    viewportRect->set_sizeDelta(Vector2{0.0f, 0.0f});
    viewportRect->set_pivot(Vector2{0.0f, 1.0f});

    RectTransform* contentRect = RectOf(content);
    SetAnchors(contentRect, Vector2{0.0f, 1.0f}, Vector2{1.0f, 1.0f});
    // As wide as the window and 300 high, so in the default 200 high area there are 100 units to
    // scroll.
    contentRect->set_sizeDelta(Vector2{0.0f, 300.0f});
    contentRect->set_pivot(Vector2{0.0f, 1.0f});

    auto* scrollView = AddPart<ScrollRect>(root);
    scrollView->set_content(contentRect);
    scrollView->set_viewport(viewportRect);
    // The bars were placed on their edges before being handed over, so the scroll view receives
    // finished ones.
    scrollView->set_horizontalBar(horizontalObject->GetComponent<Scrollbar>());
    scrollView->set_verticalBar(verticalBar);
    scrollView->set_horizontalBarVisibility(BarVisibility::AutoHideAndExpandView);
    scrollView->set_verticalBarVisibility(BarVisibility::AutoHideAndExpandView);
    scrollView->set_horizontalBarSpacing(-3.0f);
    scrollView->set_verticalBarSpacing(-3.0f);
    // The usual selectable colour is replaced by the translucent panel colour.
    AddSelectableImage(root, sprites.backgroundSprite)->set_color(panelColor);

    AddViewWindowLook(viewport, sprites.maskSprite);
    return root;
}
} // namespace OrvixEngine::UI

namespace
{
using OrvixEngine::UI::DefaultControlFactory;
using OrvixEngine::UI::DefaultControlSprites;

ORVIX_SCRIPT_CLASS(DefaultControlSprites, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    builder.Flags(kScriptTypeAttrPublic);
    // The sprites are passed by value to the Create methods, and the scrollbar receives the same
    // set when a dropdown or scroll view builds one.
    ORVIX_FIELDS(standardSprite, backgroundSprite, inputFieldSprite, knobSprite, checkmarkSprite,
                 dropdownArrowSprite, maskSprite);
}

ORVIX_SCRIPT_CLASS(DefaultControlFactory, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    builder.Flags(kScriptTypeAttrPublic);
    // Registers StaticCtor, which must have run before a Create method reads the sizes and colours
    // below.
    ORVIX_STATIC_CONSTRUCTOR();
    builder.StaticField("thickSize", &ORVIX_SELF::thickSize, kScriptFieldPrivate);
    builder.StaticField("thinSize", &ORVIX_SELF::thinSize, kScriptFieldPrivate);
    builder.StaticField("imageSize", &ORVIX_SELF::imageSize, kScriptFieldPrivate);
    builder.StaticField("selectableColor", &ORVIX_SELF::selectableColor, kScriptFieldPrivate);
    builder.StaticField("panelColor", &ORVIX_SELF::panelColor, kScriptFieldPrivate);
    builder.StaticField("textColor", &ORVIX_SELF::textColor, kScriptFieldPrivate);
    // The building steps are registered beside the Create methods; the helpers in the unnamed
    // namespace, such as AddPart and Stretch, are reachable only from C++ code in this file.
    ORVIX_METHODS(CreateRoot, CreateChild, AttachToParent, SetLayerOnTree, ApplyDefaultTextLook,
                  ApplyDefaultTransitionColors, CreatePanel, CreateButton, CreateText, CreateImage,
                  CreateRawImage, CreateSlider, CreateScrollbar, CreateToggle, CreateInputField,
                  CreateDropdown, CreateScrollView);
}
} // namespace
