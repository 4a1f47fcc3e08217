// The model menu in the whole player on its demo bundle: the model buttons
// and the viewer's turned object, the exclusive tint and dark toggles with
// the keywords they leave, the angle sliders against the feature controls,
// the simple shaders, the error of a variant with no shader, the texture
// picker, the quality row and the menu's pixels.
#include "Scripts/Game/Utility/Cameras/ViewerCameras.h"
#include "Scripts/Game/Utility/Demos/MaterialFeatureMenu.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/Component.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/QualitySettings.h"
#include "Scripts/OrvixEngine/Shader.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Classes/Shell/InProcessPlayer.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Platform/ScriptRuntime/ScriptTestHelpers.h"
#include "tests/Scripts/Game/Utility/Gui/GuiPlayerSupport.h"
#include "tests/Scripts/OrvixEngine.UI/UIPlayerSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using namespace Kelvandor;
using namespace GuiPlayerSupport;
using OrvixEngine::Material;
using OrvixEngine::Vector3;

// The feature area's entries, top to bottom.
enum FeatureEntry
{
    kSimpleToggle = 0,
    kShimmerToggle = 3,
    kRimToggle = 4,
    kRippleToggle = 5,
    kTintToggle = 6,
    kDarkToggle = 7,
    kDetailToggle = 13,
    kPictureRow = 14,
    kYawSlider = 18,
};

// Areas: the model row, the facet area while the gem shows, the quality
// row and the feature area.
int FeatureArea(MaterialFeatureMenu* menu)
{
    return menu->modelAShown ? 3 : 2;
}

OrvixEngine::Rect Feature(MaterialFeatureMenu* menu, int entry)
{
    return LayoutRect(menu, FeatureArea(menu), {entry});
}

bool HasKeyword(Material* material, const char* keyword)
{
    ScriptArray<System::String*>* keywords = material->get_shaderKeywords();
    for (std::int32_t i = 0; i < keywords->Length(); ++i)
    {
        if (Text(keywords->At(i)) == keyword)
            return true;
    }
    return false;
}

void ExpectColour(OrvixEngine::Color expected, Material* material)
{
    const OrvixEngine::Color actual = material->GetColor(ORVIX_STR("_Color"));
    EXPECT_NEAR(expected.r, actual.r, 1e-5f) << Text(material->get_name());
    EXPECT_NEAR(expected.g, actual.g, 1e-5f) << Text(material->get_name());
    EXPECT_NEAR(expected.b, actual.b, 1e-5f) << Text(material->get_name());
    EXPECT_NEAR(expected.a, actual.a, 1e-5f) << Text(material->get_name());
}

TEST(ModelMenuPlayer, FeaturesVariantsTintsAnglesTexturesAndModelsFromTheMenu)
{
    ASSERT_NO_FATAL_FAILURE(Start(ORVIX_MODEL_MENU_BUNDLE));
    Steps(3);
    auto* menu = UIPlayerSupport::ScriptOfClass<MaterialFeatureMenu>("Viewer");
    ASSERT_NE(nullptr, menu);
    ASSERT_EQ(4, menu->drivenMaterials->Length());
    Material* stone = menu->drivenMaterials->At(0);
    Material* gem = menu->drivenMaterials->At(2);
    ASSERT_EQ("Crystal Gem", Text(gem->get_name()));
    // Start applied the defaults: the rim on unmarked materials, the facets
    // on the marked one.
    EXPECT_TRUE(HasKeyword(stone, "SHIMMER_ON"));
    EXPECT_TRUE(HasKeyword(stone, "RIM_ON"));
    EXPECT_TRUE(HasKeyword(stone, "TINT_ON"));
    EXPECT_FALSE(HasKeyword(gem, "RIM_ON"));
    EXPECT_TRUE(HasKeyword(gem, "FACET_ON"));
    EXPECT_EQ(menu->detailTextures->At(0), menu->currentTexture);
    // Each material took the variant its keywords spell; the rim and the
    // facets have no tag.
    for (std::int32_t i = 0; i < 4; ++i)
        EXPECT_EQ("Materials/Variants/Surface_Shimmer_Tint_Glow",
                  Text(menu->drivenMaterials->At(i)->get_shader()->get_name()));

    // The model buttons switch the models and the viewer's turned object.
    ASSERT_NE(nullptr, menu->orbitCamera);
    Click(LayoutRect(menu, 0, {0, 2}));
    EXPECT_TRUE(menu->modelAShown);
    EXPECT_TRUE(menu->modelA->get_activeSelf());
    EXPECT_FALSE(menu->modelB->get_activeSelf());
    EXPECT_EQ(menu->modelA->get_transform(), menu->orbitCamera->turnedObject);
    EXPECT_EQ(4, AreaCount(menu)) << "the facet area while the gem shows";
    Click(LayoutRect(menu, 0, {0, 1}));
    EXPECT_FALSE(menu->modelAShown);
    EXPECT_FALSE(menu->modelA->get_activeSelf());
    EXPECT_TRUE(menu->modelB->get_activeSelf());
    EXPECT_EQ(menu->modelB->get_transform(), menu->orbitCamera->turnedObject);
    Steps(1);
    EXPECT_EQ(3, AreaCount(menu));

    // Dark on clears the tint; tint on clears the dark and writes the tint
    // colours, and the re-apply of that pass writes D on and E off.
    Click(Feature(menu, kDarkToggle));
    EXPECT_TRUE(menu->darkMode);
    EXPECT_FALSE(menu->tintMode);
    ExpectColour(OrvixEngine::Color{0, 0, 0, 1}, stone);
    EXPECT_TRUE(HasKeyword(stone, "SHADE_ON"));
    EXPECT_EQ("Materials/Variants/Surface_Shimmer_Shade_Glow",
              Text(stone->get_shader()->get_name()));
    Click(Feature(menu, kTintToggle));
    EXPECT_TRUE(menu->tintMode);
    EXPECT_FALSE(menu->darkMode);
    ExpectColour(OrvixEngine::Color{1, 1, 1, 0.25f}, stone);
    ExpectColour(OrvixEngine::Color{0.2f, 0.6f, 1, 0.5f}, gem);
    EXPECT_TRUE(HasKeyword(stone, "TINT_ON"));
    EXPECT_FALSE(HasKeyword(stone, "SHADE_ON"));

    // An angle slider alone turns the target and re-applies nothing.
    OrvixEngine::Transform* light = menu->angleTarget->get_transform();
    stone->DisableKeyword(ORVIX_STR("SHIMMER_ON"));
    Drag(Feature(menu, kYawSlider), 0.0f, 0.5f);
    EXPECT_NEAR(180.0f, menu->yawAngle, 5.0f);
    EXPECT_NEAR(menu->yawAngle, light->get_eulerAngles().y, 0.05f);
    EXPECT_NEAR(menu->pitchAngle, light->get_eulerAngles().x, 0.05f);
    EXPECT_FALSE(HasKeyword(stone, "SHIMMER_ON")) << "the features were not re-applied";
    // A feature change re-applies everything and re-sets the angles.
    light->set_eulerAngles(Vector3{5.0f, 6.0f, 7.0f});
    Click(Feature(menu, kRippleToggle));
    EXPECT_TRUE(menu->featureC);
    EXPECT_TRUE(HasKeyword(stone, "SHIMMER_ON"));
    EXPECT_TRUE(HasKeyword(stone, "RIPPLE_ON"));
    EXPECT_NEAR(menu->yawAngle, light->get_eulerAngles().y, 0.05f);
    EXPECT_NEAR(menu->pitchAngle, light->get_eulerAngles().x, 0.05f);
    EXPECT_NEAR(7.0f, light->get_eulerAngles().z, 0.05f);

    // The simple shaders: a rim change applies them and leaves the keywords.
    OrvixEngine::Shader* simple = OrvixEngine::Shader::Find(ORVIX_STR("Materials/Simple"));
    ASSERT_NE(nullptr, simple);
    Click(Feature(menu, kSimpleToggle));
    EXPECT_TRUE(menu->useSimpleShaders);
    stone->EnableKeyword(ORVIX_STR("GRAIN_ON"));
    {
        ReportCapture reports;
        Click(Feature(menu, kRimToggle));
        EXPECT_FALSE(menu->featureB);
        EXPECT_EQ(0, reports.CountContaining("No shader variant")) << "no variant was looked up";
    }
    EXPECT_TRUE(HasKeyword(stone, "RIM_ON")) << "the features were not re-applied";
    EXPECT_EQ(simple, stone->get_shader());
    EXPECT_EQ(OrvixEngine::Shader::Find(ORVIX_STR("Shimmer")), gem->get_shader());

    // Back to the variants: the grain has no variant, and its error names the
    // joined keywords and the material; the other materials are still done.
    {
        ReportCapture reports;
        Click(Feature(menu, kSimpleToggle));
        EXPECT_FALSE(menu->useSimpleShaders);
        ASSERT_EQ(1, reports.CountContaining("No shader variant"))
            << ::testing::PrintToString(reports.Messages());
        std::string error;
        for (const std::string& message : reports.Messages())
        {
            if (message.find("No shader variant") != std::string::npos)
                error = message;
        }
        EXPECT_NE(std::string::npos, error.find("SHIMMER_ON,")) << error;
        EXPECT_NE(std::string::npos, error.find("GRAIN_ON")) << error;
        EXPECT_EQ(std::string::npos, error.find(", of")) << "no trailing separator: " << error;
        EXPECT_NE(std::string::npos,
                  error.find(" of the material Stone Base; it keeps its shader."))
            << error;
    }
    EXPECT_FALSE(HasKeyword(stone, "RIM_ON"));
    EXPECT_EQ(simple, stone->get_shader()) << "kept";
    stone->DisableKeyword(ORVIX_STR("GRAIN_ON"));

    // The texture picker: outside the list (none, or one it does not hold),
    // previous takes the last and next the second, told apart in a list of
    // three; the buttons step from the current one.
    ScriptArray<OrvixEngine::Texture*>* bundled = menu->detailTextures;
    ASSERT_EQ(2, bundled->Length());
    auto* three = ScriptArrayNew<OrvixEngine::Texture*>(3);
    three->At(0) = bundled->At(0);
    three->At(1) = bundled->At(1);
    three->At(2) = ScriptNew<OrvixEngine::Texture2D>(4, 4);
    OrvixEngine::Texture* outside = ScriptNew<OrvixEngine::Texture2D>(4, 4);
    menu->detailTextures = three;
    for (OrvixEngine::Texture* start : {static_cast<OrvixEngine::Texture*>(nullptr), outside})
    {
        menu->currentTexture = start;
        menu->PreviousTexture();
        EXPECT_EQ(three->At(2), menu->currentTexture) << "previous from outside: the last";
        menu->currentTexture = start;
        menu->NextTexture();
        EXPECT_EQ(three->At(1), menu->currentTexture) << "next from outside: the second";
    }
    menu->detailTextures = bundled;
    menu->currentTexture = bundled->At(1);
    Click(Feature(menu, kDetailToggle));
    EXPECT_TRUE(menu->textureFeature);
    EXPECT_TRUE(HasKeyword(stone, "DETAIL_ON"));
    Click(LayoutRect(menu, FeatureArea(menu), {kPictureRow, 2}));
    EXPECT_EQ(menu->detailTextures->At(0), menu->currentTexture) << "next from the last wraps";

    // The quality row steps the level.
    const std::int32_t level = OrvixEngine::QualitySettings::GetQualityLevel();
    Click(LayoutRect(menu, 1, {1, 2}));
    EXPECT_EQ(level + 1, OrvixEngine::QualitySettings::GetQualityLevel());
    Click(LayoutRect(menu, 1, {1, 0}));
    EXPECT_EQ(level, OrvixEngine::QualitySettings::GetQualityLevel());

    // The menu's areas hold its drawing: the frame read with the menu and
    // again without it differs along each control's row.
    Steps(1);
    const FramePixels drawn;
    ASSERT_TRUE(drawn.IsValid());
    const OrvixEngine::Rect controls[] = {LayoutRect(menu, 0, {0, 1}), LayoutRect(menu, 1, {1, 1}),
                                          Feature(menu, kTintToggle), Feature(menu, kYawSlider)};
    menu->set_enabled(false);
    Steps(1);
    const FramePixels bare;
    ASSERT_TRUE(bare.IsValid());
    for (const OrvixEngine::Rect& rect : controls)
        EXPECT_LT(5, drawn.DifferingInRow(bare, rect, 10)) << rect.x << ", " << rect.y;
    InProcessPlayer::Forget();
}
} // namespace
