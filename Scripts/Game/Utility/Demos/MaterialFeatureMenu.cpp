/*
 * Draws the demo menu on each GUI event and pushes its settings onto the materials. The fields
 * hold the settings: the controls write them first, and a changed test near the end of
 * DrawFeatureArea then updates the driven materials, through ApplyMaterialFeatures or, with simple
 * shaders chosen, through UseSimpleShaders. Applying features means keywords and values first,
 * then a variant shader looked up for the material. Start has to run before the menu is used, as
 * it fetches the orbit camera and the first texture. Materials whose name holds a marker take a
 * slightly different feature set.
 */
#include "Scripts/Game/Utility/Demos/MaterialFeatureMenu.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Utility/Cameras/ViewerCameras.h"
#include "Scripts/Game/Utility/Demos/GuiWidthOption.h"
#include "Scripts/Game/Utility/Tools/ShaderFeatureNames.h"
#include "Scripts/Game/Utility/Tools/ShaderVariantTable.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/IMGUI/GUI.h"
#include "Scripts/OrvixEngine/IMGUI/GUILayout.h"
#include "Scripts/OrvixEngine/IMGUI/GUILayoutEntries.h"
#include "Scripts/OrvixEngine/IMGUI/GUILayoutUtility.h"
#include "Scripts/OrvixEngine/IMGUI/GUISkin.h"
#include "Scripts/OrvixEngine/IMGUI/GUIStyle.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/QualitySettings.h"
#include "Scripts/OrvixEngine/Rect.h"
#include "Scripts/OrvixEngine/Screen.h"
#include "Scripts/OrvixEngine/Shader.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "Scripts/OrvixEngine/Vector3.h"

#include <cstdint>

namespace Kelvandor
{
using OrvixEngine::GUI;
using OrvixEngine::GUILayout;
using OrvixEngine::Material;
using OrvixEngine::Rect;
using System::String;
namespace Features = ShaderFeatureNames;

namespace
{
String* MenuText(const char* text)
{
    return ScriptStringNew(text);
}

OrvixEngine::GUIStyle* MenuStyle(const char* name)
{
    return OrvixEngine::GUIStyle::op_Implicit(MenuText(name));
}

// A layout label in one style with the same text over it in another.
void DoubleLabel(const char* text)
{
    // GetLastRect gives the rectangle of the control laid out last, so this label has to come
    // directly before the overlay.
    GUILayout::Label(MenuText(text), MenuStyle(Features::kMenuNoteStyle), nullptr);
    GUI::Label(OrvixEngine::GUILayoutUtility::GetLastRect(), MenuText(text),
               MenuStyle(Features::kMenuNoteOverStyle));
}

// "A,B," without its trailing commas.
String* JoinedKeywords(Material* material)
{
    ScriptArray<String*>* keywords = ScriptNullCheck(material->get_shaderKeywords());
    String* joined = String::get_Empty();
    for (std::int32_t i = 0; i < keywords->Length(); ++i)
        joined = String::Concat(joined, keywords->At(i), MenuText(Features::kMenuKeywordSeparator));
    // For "A,B," the length goes from 4 to 3. Without keywords it is 0 at once, and the test on
    // length keeps get_Chars from being called with -1.
    std::int32_t length = joined->GetLength();
    while (length > 0 && joined->get_Chars(length - 1) == u',')
        --length;
    return joined->Substring(0, length);
}
} // namespace

// Sets tintMode without darkMode, in line with the rule in DrawFeatureArea that turning one on
// clears the other. The two angles are only stored here; angleTarget is not turned to them until
// the menu sees a change.
void MaterialFeatureMenu::Ctor()
{
    featureA = true;
    featureB = true;
    tintMode = true;
    featureF = true;
    valueA = 0.5f;
    valueB = 1.0f;
    scaleValue = 0.15f;
    yawAngle = 80.0f;
    pitchAngle = 25.0f;
    markedFeature = true;
}

// detailTextures needs at least one entry, since the first is read without a length test. The
// features are applied last because they write currentTexture to the materials.
void MaterialFeatureMenu::Start()
{
    orbitCamera = GetComponent<OrbitPanZoomCamera>();
    currentTexture = ScriptNullCheck(detailTextures)->At(0);
    ApplyMaterialFeatures();
}

// The marker in the name is all that separates the two kinds of material, so renaming one can
// change its keywords, tint colour and simple shader.
bool MaterialFeatureMenu::IsMarked(Material* material)
{
    return ScriptNullCheck(material)->get_name()->Contains(MenuText(Features::kMenuMaterialMarker));
}

// Writes both directions, so a keyword left from an earlier setting is removed when its feature is
// off.
void MaterialFeatureMenu::SetKeyword(Material* material, bool on, String* keyword)
{
    if (on)
        ScriptNullCheck(material)->EnableKeyword(keyword);
    else
        ScriptNullCheck(material)->DisableKeyword(keyword);
}

// Works in two passes: keywords, floats and texture first, then the shader swap. The settings are
// read from the fields each time, so the caller need not say which control changed.
void MaterialFeatureMenu::ApplyMaterialFeatures()
{
    ScriptArray<Material*>* materials = ScriptNullCheck(drivenMaterials);
    for (std::int32_t i = 0; i < materials->Length(); ++i)
    {
        Material* m = materials->At(i);
        // IsMarked also null-checks the entry, which the direct calls on m below rely on.
        const bool marked = IsMarked(m);
        SetKeyword(m, featureA, Features::ShimmerKeyword());
        // The rim keyword is written only to unmarked materials and the facet keyword below only
        // to marked ones; the other kind keeps whatever state it had for that keyword.
        if (!marked)
            SetKeyword(m, featureB, MenuText(Features::kMenuRimKeyword));
        SetKeyword(m, featureC, Features::RippleKeyword());
        SetKeyword(m, tintMode, Features::TintKeyword());
        SetKeyword(m, darkMode, Features::ShadeKeyword());
        SetKeyword(m, featureF, Features::GlowKeyword());
        SetKeyword(m, textureFeature, MenuText(Features::kMenuDetailKeyword));
        m->SetFloat(MenuText(Features::kMenuScaleProperty), scaleValue);
        m->SetTexture(MenuText(Features::kMenuTextureProperty), currentTexture);
        m->SetFloat(MenuText(Features::kMenuGlossProperty), valueA);
        m->SetFloat(MenuText(Features::kMenuStrengthProperty), valueB);
        if (marked)
            SetKeyword(m, markedFeature, MenuText(Features::kMenuFacetKeyword));
    }
    for (std::int32_t i = 0; i < materials->Length(); ++i)
    {
        Material* m = materials->At(i);
        // The lookup is given the material alone, so its keywords have to be set before this point
        // for the match to follow the menu.
        OrvixEngine::Shader* variant = ShaderVariantTable::FindVariantShader(m);
        if (OrvixEngine::Object::op_Inequality(variant, nullptr))
        {
            m->set_shader(variant);
            continue;
        }
        // With no variant found, the material keeps its present shader and the loop goes on. The
        // message lists the keywords, so the unmatched combination can be read from the log.
        OrvixEngine::Debug::LogError(
            String::Concat(MenuText(Features::kMenuMissingVariantLead), JoinedKeywords(m),
                           MenuText(Features::kMenuMissingVariantMiddle), m->get_name(),
                           MenuText(Features::kMenuMissingVariantEnd)));
    }
}

// Marked materials get a half-opaque light blue, the others white at a quarter alpha. Only the
// colour is written here; the tint keyword comes from ApplyMaterialFeatures.
void MaterialFeatureMenu::ApplyTintColors()
{
    ScriptArray<Material*>* materials = ScriptNullCheck(drivenMaterials);
    for (std::int32_t i = 0; i < materials->Length(); ++i)
    {
        Material* m = materials->At(i);
        m->SetColor(MenuText(Features::kMenuColorProperty),
                    IsMarked(m) ? OrvixEngine::Color{0.2f, 0.6f, 1.0f, 0.5f}
                                : OrvixEngine::Color{1.0f, 1.0f, 1.0f, 0.25f});
    }
}

// Overwrites the same colour property as the tint, for both kinds of material, so going back to
// tint needs ApplyTintColors again.
void MaterialFeatureMenu::ApplyDarkColors()
{
    ScriptArray<Material*>* materials = ScriptNullCheck(drivenMaterials);
    for (std::int32_t i = 0; i < materials->Length(); ++i)
        ScriptNullCheck(materials->At(i))
            ->SetColor(MenuText(Features::kMenuColorProperty), OrvixEngine::Color::get_black());
}

namespace
{
// Compares pointers, not names, and takes the first match. A texture that is not listed gives -1,
// which the clamp lifts to 0, so the callers treat it as the first entry.
std::int32_t ClampedPosition(ScriptArray<OrvixEngine::Texture*>* textures,
                             OrvixEngine::Texture* current)
{
    std::int32_t position = -1;
    for (std::int32_t i = 0; i < textures->Length(); ++i)
    {
        if (textures->At(i) == current)
        {
            position = i;
            break;
        }
    }
    return OrvixEngine::Mathf::Clamp(position, 0, textures->Length() - 1);
}
} // namespace

// Wraps at the start: of three textures, index 0 goes to 2 and index 2 to 1. Only the field
// changes; the materials get the texture when the features are next applied.
void MaterialFeatureMenu::PreviousTexture()
{
    ScriptArray<OrvixEngine::Texture*>* textures = ScriptNullCheck(detailTextures);
    const std::int32_t i = ClampedPosition(textures, currentTexture);
    currentTexture = i == 0 ? textures->At(textures->Length() - 1) : textures->At(i - 1);
}

// Wraps at the end: of three textures, index 2 goes to 0. An unlisted texture counts as index 0,
// so the step leads to index 1.
void MaterialFeatureMenu::NextTexture()
{
    ScriptArray<OrvixEngine::Texture*>* textures = ScriptNullCheck(detailTextures);
    const std::int32_t i = ClampedPosition(textures, currentTexture);
    currentTexture = i + 1 >= textures->Length() ? textures->At(0) : textures->At(i + 1);
}

// Swaps shaders only and writes no keywords, values or texture; ApplyMaterialFeatures later puts
// the variant shaders back.
void MaterialFeatureMenu::UseSimpleShaders()
{
    OrvixEngine::Shader* simple = OrvixEngine::Shader::Find(MenuText(Features::kMenuSimpleShader));
    // The shader named like the shimmer toggle.
    OrvixEngine::Shader* markedShader = OrvixEngine::Shader::Find(Features::ShimmerTag());
    ScriptArray<Material*>* materials = ScriptNullCheck(drivenMaterials);
    for (std::int32_t i = 0; i < materials->Length(); ++i)
    {
        Material* m = materials->At(i);
        m->set_shader(IsMarked(m) ? markedShader : simple);
    }
}

// Writes the tint colours whatever tintMode says, then the full feature set from the fields.
void MaterialFeatureMenu::ReapplyWithTint()
{
    ApplyTintColors();
    ApplyMaterialFeatures();
}

// Switches one model on and the other off, and hands the camera the visible one in the same step,
// so orbiting acts on what is shown. Needs orbitCamera from Start.
void MaterialFeatureMenu::ShowModel(bool showA)
{
    modelAShown = showA;
    ScriptNullCheck(modelA)->SetActive(showA);
    ScriptNullCheck(modelB)->SetActive(!showA);
    ScriptNullCheck(orbitCamera)->turnedObject = (showA ? modelA : modelB)->get_transform();
}

void MaterialFeatureMenu::OnGUI()
{
    // Comes first because MenuStyle looks its names up in the skin that is current at the call.
    GUI::set_skin(menuSkin);
    const auto width = static_cast<float>(OrvixEngine::Screen::get_width());
    const auto height = static_cast<float>(OrvixEngine::Screen::get_height());

    // Placed from the right edge: at a screen width of 1280 the area runs from 970 to 1260,
    // leaving a margin of 20.
    GUILayout::BeginArea(Rect{width - 310.0f, 20.0f, 290.0f, 30.0f});
    GUILayout::BeginHorizontal(nullptr);
    GUILayout::Label(MenuText(Features::kMenuModelCaption), nullptr);
    if (GUILayout::Button(
            MenuText(Features::kMenuModelBButton),
            MenuStyle(modelAShown ? Features::kMenuNormalStyle : Features::kMenuSelectedStyle),
            nullptr))
        ShowModel(false);
    if (GUILayout::Button(
            MenuText(Features::kMenuModelAButton),
            MenuStyle(modelAShown ? Features::kMenuSelectedStyle : Features::kMenuNormalStyle),
            nullptr))
        ShowModel(true);
    GUILayout::EndHorizontal();
    GUILayout::EndArea();

    if (modelAShown)
    {
        GUILayout::BeginArea(Rect{width - 310.0f, 55.0f, 290.0f, height - 130.0f});
        GUILayout::Label(MenuText(Features::kMenuFacetCaption), nullptr);
        // Two toggles act as one either-or choice. The first shows the inverse of markedFeature,
        // so ticking it makes the flag false, and the second is then drawn from the new value in
        // the same event.
        markedFeature =
            !GUILayout::Toggle(!markedFeature, MenuText(Features::kMenuFacetOff), nullptr);
        markedFeature = GUILayout::Toggle(markedFeature, MenuText(Features::kMenuFacetOn), nullptr);
        DoubleLabel(Features::kMenuNote);
        GUILayout::EndArea();
    }

    GUILayout::BeginArea(Rect{width - 210.0f, height - 60.0f, 190.0f, 50.0f});
    GUILayout::Label(MenuText(Features::kMenuQualityCaption), nullptr);
    GUILayout::BeginHorizontal(nullptr);
    if (GUILayout::Button(MenuText(Features::kMenuQualityPrevious), GuiWidthOption(26.0f)))
        OrvixEngine::QualitySettings::DecreaseLevel(true);
    GUILayout::Label(ScriptNullCheck(OrvixEngine::QualitySettings::get_names())
                         ->At(OrvixEngine::QualitySettings::GetQualityLevel()),
                     MenuStyle(Features::kMenuQualityStyle), nullptr);
    if (GUILayout::Button(MenuText(Features::kMenuQualityNext), GuiWidthOption(26.0f)))
        OrvixEngine::QualitySettings::IncreaseLevel(true);
    GUILayout::EndHorizontal();
    GUILayout::EndArea();

    DrawFeatureArea(width, height);
}

void MaterialFeatureMenu::DrawFeatureArea(float width, float height)
{
    GUILayout::BeginArea(Rect{20.0f, 110.0f, width - 40.0f, height - 40.0f});
    // Drawn before the enabled state is narrowed, since this toggle is also the way back from
    // simple shaders.
    useSimpleShaders =
        GUILayout::Toggle(useSimpleShaders,
                          String::Concat(MenuText(Features::kMenuSimpleLead),
                                         MenuText(modelAShown ? Features::kMenuSimpleGem
                                                              : Features::kMenuSimpleStone)),
                          nullptr);
    GUILayout::Space(10.0f);

    GUI::set_enabled(!useSimpleShaders);
    GUILayout::Label(MenuText(Features::kMenuFeatureCaption), nullptr);
    featureA = GUILayout::Toggle(featureA, Features::ShimmerTag(), nullptr);

    // The rim belongs to the stone: drawn off and left alone while the gem shows.
    GUI::set_enabled(!modelAShown);
    if (modelAShown)
        GUILayout::Toggle(false, MenuText(Features::kMenuRimToggle), nullptr);
    else
        featureB = GUILayout::Toggle(featureB, MenuText(Features::kMenuRimToggle), nullptr);

    // Set again because the rim toggle's own condition replaced the enabled state.
    GUI::set_enabled(!useSimpleShaders);
    featureC = GUILayout::Toggle(featureC, Features::RippleTag(), nullptr);
    // Turning on tint or dark clears the other, though both may be off. Clicking dark while tint
    // is on: tint reads true and stays, then dark is true with darkMode false, so darkMode becomes
    // true, tintMode false and the colours black. Colours are written only at the moment of
    // switching on; the keywords follow at the changed test.
    const bool tint = GUILayout::Toggle(tintMode, MenuText(Features::kMenuTintToggle), nullptr);
    if (tint && !tintMode)
    {
        tintMode = true;
        darkMode = false;
        ApplyTintColors();
    }
    else
    {
        tintMode = tint;
    }
    const bool dark = GUILayout::Toggle(darkMode, MenuText(Features::kMenuDarkToggle), nullptr);
    if (dark && !darkMode)
    {
        darkMode = true;
        tintMode = false;
        ApplyDarkColors();
    }
    else
    {
        darkMode = dark;
    }

    // The two sliders can be moved only with tint or dark on, but ApplyMaterialFeatures writes
    // their values in either case.
    GUI::set_enabled(!useSimpleShaders && (tintMode || darkMode));
    GUILayout::BeginHorizontal(nullptr);
    GUILayout::Label(MenuText(Features::kMenuGlossLabel), GuiWidthOption(70.0f));
    valueA = GUILayout::HorizontalSlider(valueA, 0.0f, 1.0f, GuiWidthOption(130.0f));
    GUILayout::EndHorizontal();
    GUILayout::BeginHorizontal(nullptr);
    GUILayout::Label(MenuText(Features::kMenuStrengthLabel), GuiWidthOption(70.0f));
    valueB = GUILayout::HorizontalSlider(valueB, 0.0f, 1.0f, GuiWidthOption(130.0f));
    GUILayout::EndHorizontal();

    GUI::set_enabled(!useSimpleShaders);
    featureF = GUILayout::Toggle(featureF, Features::GlowTag(), nullptr);
    GUILayout::Space(6.0f);
    GUILayout::Label(MenuText(Features::kMenuDetailCaption), nullptr);
    textureFeature =
        GUILayout::Toggle(textureFeature, MenuText(Features::kMenuDetailToggle), nullptr);

    // textureFeature decides between the texture picker here and the scale slider below, so the
    // two are not enabled together.
    GUI::set_enabled(!useSimpleShaders && textureFeature);
    GUILayout::BeginHorizontal(nullptr);
    auto* noExpansion = ScriptArrayNew<OrvixEngine::LayoutOption*>(1);
    noExpansion->At(0) = GUILayout::ExpandWidth(false);
    Rect picture = OrvixEngine::GUILayoutUtility::GetRect(200.0f, 20.0f, noExpansion);
    // Moves only the drawn picture; the layout keeps the space it reserved, so the buttons stay
    // where they are.
    picture.y += 4.0f;
    GUI::DrawTexture(picture, currentTexture);
    if (GUILayout::Button(MenuText(Features::kMenuTexturePrevious), GuiWidthOption(26.0f)))
        PreviousTexture();
    if (GUILayout::Button(MenuText(Features::kMenuTextureNext), GuiWidthOption(26.0f)))
        NextTexture();
    GUILayout::EndHorizontal();

    GUI::set_enabled(!useSimpleShaders && !textureFeature);
    GUILayout::BeginHorizontal(nullptr);
    GUILayout::Label(MenuText(Features::kMenuScaleLabel), GuiWidthOption(85.0f));
    scaleValue = GUILayout::HorizontalSlider(scaleValue, 0.01f, 1.0f, GuiWidthOption(115.0f));
    GUILayout::EndHorizontal();

    // Before the angle sliders, so turning the target alone re-applies nothing.
    if (GUI::get_changed())
    {
        if (useSimpleShaders)
            UseSimpleShaders();
        else
            ApplyMaterialFeatures();
    }

    // The enabled state holds until it is set again; without this the angle controls would take on
    // the scale slider's condition and be disabled whenever a texture is in use.
    GUI::set_enabled(true);
    GUILayout::Space(10.0f);
    GUILayout::Label(MenuText(Features::kMenuAngleCaption), nullptr);
    yawAngle = GUILayout::HorizontalSlider(yawAngle, 0.0f, 360.0f, GuiWidthOption(200.0f));
    pitchAngle = GUILayout::HorizontalSlider(pitchAngle, 0.0f, 360.0f, GuiWidthOption(200.0f));
    GUILayout::Space(4.0f);
    DoubleLabel(Features::kMenuHelp1);
    DoubleLabel(Features::kMenuHelp2);
    DoubleLabel(Features::kMenuHelp3);

    // The flag is not cleared after the first test, so a change higher up also gets here and
    // writes the stored angles. With the starting values the target is set to x 25 and y 80, while
    // z is read back and kept.
    if (GUI::get_changed())
    {
        OrvixEngine::Transform* turned = ScriptNullCheck(angleTarget)->get_transform();
        const float z = turned->get_eulerAngles().z;
        turned->set_eulerAngles(OrvixEngine::Vector3{pitchAngle, yawAngle, z});
    }
    GUILayout::EndArea();
}

namespace
{
ORVIX_SCRIPT_CLASS(MaterialFeatureMenu, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(drivenMaterials, detailTextures, menuSkin, angleTarget, modelA, modelB,
                 useSimpleShaders, featureA, featureB, featureC, tintMode, darkMode, featureF,
                 valueA, valueB, textureFeature, currentTexture, scaleValue, yawAngle, pitchAngle,
                 modelAShown, markedFeature, orbitCamera);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Start, OnGUI, ApplyMaterialFeatures, ApplyTintColors, ApplyDarkColors,
                  PreviousTexture, NextTexture, UseSimpleShaders, ReapplyWithTint, SetKeyword,
                  IsMarked, ShowModel, DrawFeatureArea);
}
} // namespace
} // namespace Kelvandor
