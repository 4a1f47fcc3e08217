// The sample's "Title" TextMesh in the whole player: its font loads with the
// scene, its mesh reaches its MeshRenderer, and the read-back frame shows
// text-coloured pixels inside the rectangle its mesh projects to and none
// around it.
#include "Classes/Player/PlayerStages.h"
#include "Classes/Shell/PlayerEntryPoints.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/MeshRenderer/MeshRenderer.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextMesh.h"
#include "tests/Classes/Shell/InProcessPlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
// The title's yellow, whole or blended into the blue background by the
// glyphs' edges on this small screen: more red than blue, and bright enough
// in green to be neither the crates' brown nor their shadows.
bool IsTextColoured(const std::uint8_t* rgba)
{
    return rgba[0] > 0x40 && rgba[1] > 0x50 && rgba[0] > rgba[2] + 8;
}
} // namespace

TEST(TextSample, TheTitleIsDrawnWhereItsMeshProjects)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    InProcessPlayer::Start();
    ASSERT_FALSE(HasFatalFailure());
    auto* title = InProcessPlayer::FindComponentOn<TextRenderingPrivate::TextMesh>("Title");
    auto* camera = InProcessPlayer::FindComponentOn<Camera>("Main Camera");
    ASSERT_NE(nullptr, title);
    ASSERT_NE(nullptr, camera);
    EXPECT_EQ("KELVANDOR", title->GetText());
    TextRenderingPrivate::Font* font = title->GetFont();
    ASSERT_NE(nullptr, font);
    EXPECT_TRUE(font->IsDynamic());
    EXPECT_EQ(font->GetFontNames(), std::vector<std::string>{"DejaVu Sans"});
    auto* renderer = static_cast<MeshRenderer*>(
        title->GetGameObjectPtr()->QueryComponentExactClassID(MeshRenderer::kClassID));
    ASSERT_NE(nullptr, renderer);
    EXPECT_EQ(renderer->GetMaterial(0), font->m_DefaultMaterial.GetInstanceID());

    for (int frame = 0; frame < 5; ++frame)
        PlayerRunFrame();
    Mesh* mesh = title->GetMesh();
    ASSERT_NE(nullptr, mesh);
    ASSERT_GT(mesh->GetVertexCount(), 0u);
    EXPECT_EQ(renderer->GetSharedMeshID(), mesh->GetInstanceID());

    // The mesh's corners on the screen.
    const AABB& local = mesh->GetLocalAABB();
    const Transform& transform = *title->GetGameObjectPtr()->GetTransform();
    float left = 1e9f, right = -1e9f, bottom = 1e9f, top = -1e9f;
    for (int corner = 0; corner < 4; ++corner)
    {
        const Vector3f point(local.m_Center.x + ((corner & 1) ? 1.0f : -1.0f) * local.m_Extent.x,
                             local.m_Center.y + ((corner & 2) ? 1.0f : -1.0f) * local.m_Extent.y, local.m_Center.z);
        const Vector3f screen = camera->WorldToScreenPoint(transform.TransformPoint(point));
        left = std::min(left, screen.x);
        right = std::max(right, screen.x);
        bottom = std::min(bottom, screen.y);
        top = std::max(top, screen.y);
    }
    ASSERT_GT(right - left, 4.0f) << "the title spans pixels";
    ASSERT_GE(left, 2.0f);
    ASSERT_LE(right, 30.0f);
    ASSERT_LE(top, 30.0f);

    std::uint8_t frame[32 * 32 * 4] = {};
    ASSERT_TRUE(GetGfxDevice().CaptureScreenshot(0, 0, 32, 32, frame));
    int inside = 0;
    int around = 0;
    for (int y = 0; y < 32; ++y)
    {
        for (int x = 0; x < 32; ++x)
        {
            const float cx = x + 0.5f, cy = y + 0.5f;
            const bool in = cx >= left && cx <= right && cy >= bottom && cy <= top;
            // A two-pixel ring: the rest of the frame has the scene.
            const bool near = cx >= left - 2.0f && cx <= right + 2.0f && cy >= bottom - 2.0f && cy <= top + 2.0f;
            if (!IsTextColoured(frame + (y * 32 + x) * 4))
                continue;
            if (in)
                ++inside;
            else if (near)
                ++around;
        }
    }
    EXPECT_GT(inside, 0) << "text pixels in " << left << ".." << right << " x " << bottom << ".." << top;
    EXPECT_EQ(around, 0);

    GetInputManager()->SetShouldQuit(true);
    PlayerRunFrame();
    InProcessPlayer::Forget();
}
