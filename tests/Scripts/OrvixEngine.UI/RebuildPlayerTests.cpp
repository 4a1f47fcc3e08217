// The rebuild pass inside the whole player: an element queued for both passes
// is rebuilt in one PlayerLoop frame, after LateUpdate and before the
// canvases batch (a renderer made before the frame is not batched yet while
// the element rebuilds, and is once the frame is over).
#include "Classes/Shell/PlayerEntryPoints.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/Core/Callbacks/PlayerLoopHooks.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/UI/Canvas/Canvas.h"
#include "Runtime/UI/Canvas/CanvasRenderer.h"
#include "Scripts/OrvixEngine.UI/Rebuild/CanvasRebuildRegistry.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Classes/Shell/InProcessPlayer.h"
#include "tests/Runtime/UI/CanvasSceneSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace UIPlayerTests
{
using OrvixEngine::UI::RebuildStage;

// The frame's steps in the order they happened.
std::vector<std::string> s_Steps;
UI::CanvasRenderer* s_Renderer = nullptr;

struct RebuildProbe : System::Object
{
    void Rebuild(RebuildStage stage)
    {
        std::string step = "rebuild " + std::to_string(static_cast<int>(stage));
        if (stage == RebuildStage::RenderLate && s_Renderer != nullptr &&
            s_Renderer->GetMainHandle().IsRegistered())
            step += " (already batched)";
        s_Steps.push_back(step);
    }
    OrvixEngine::Transform* get_elementTransform() { return nullptr; }
    void OnLayoutRebuilt() { s_Steps.push_back("layout done"); }
    void OnGraphicRebuilt() { s_Steps.push_back("graphic done"); }
    bool IsElementDestroyed() { return false; }
};

ORVIX_SCRIPT_CLASS_NAMED(UIPlayerTests::RebuildProbe, "UIPlayerTests.dll", "UIPlayerTests",
                         "PlayerRebuildProbe")
{
    builder.Interface<OrvixEngine::UI::IRebuildElement>();
    ORVIX_METHODS(Rebuild, get_elementTransform, OnLayoutRebuilt, OnGraphicRebuilt, IsElementDestroyed);
}

// The canvas slot the loop calls right after LateUpdate, wrapped.
PlayerLoopHookFunction s_AfterLateUpdate = nullptr;
void RecordAfterLateUpdate()
{
    s_Steps.push_back("after LateUpdate");
    CallPlayerLoopHook(s_AfterLateUpdate);
}
} // namespace UIPlayerTests

TEST(RebuildInThePlayer, BothPassesRunInOneFrameAfterLateUpdateBeforeTheCanvasesBatch)
{
    using OrvixEngine::UI::CanvasRebuildRegistry;
    using OrvixEngine::UI::IRebuildElement;
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    InProcessPlayer::Start(ORVIX_UI_SAMPLE_BUNDLE, 160, 240);
    ASSERT_FALSE(HasFatalFailure());
    // The sample's first canvas (the second is scaled to a reference size).
    auto* found = InProcessPlayer::FindComponentOn<UI::Canvas>("Canvas");
    ASSERT_NE(nullptr, found);
    UI::Canvas& canvas = *found;
    PlayerRunFrame();

    PlayerLoopHookFunction& slot = GetPlayerLoopHooks().slots[kCanvasLateHook];
    UIPlayerTests::s_AfterLateUpdate = slot;
    slot = &UIPlayerTests::RecordAfterLateUpdate;
    UIPlayerTests::s_Renderer = &CanvasScene::MakeRenderer(
        "fresh", *canvas.GetGameObjectPtr(), CanvasScene::MakeQuadMesh(-4, -4, 8, 8),
        UI::Canvas::GetDefaultCanvasMaterial());
    auto* probe = ScriptAs<IRebuildElement>(ScriptNew<UIPlayerTests::RebuildProbe>());
    ASSERT_TRUE(CanvasRebuildRegistry::RegisterForLayoutRebuild(probe));
    ASSERT_TRUE(CanvasRebuildRegistry::RegisterForGraphicRebuild(probe));
    UIPlayerTests::s_Steps.clear();
    PlayerRunFrame();
    slot = UIPlayerTests::s_AfterLateUpdate;

    EXPECT_EQ((std::vector<std::string>{"after LateUpdate", "rebuild 0", "rebuild 1", "rebuild 2",
                                        "layout done", "rebuild 3", "rebuild 4", "graphic done"}),
              UIPlayerTests::s_Steps);
    EXPECT_TRUE(UIPlayerTests::s_Renderer->GetMainHandle().IsRegistered()) << "batched in the frame";
    UIPlayerTests::s_Renderer = nullptr;
    InProcessPlayer::Forget();
}
