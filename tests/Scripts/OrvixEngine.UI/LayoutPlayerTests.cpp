// The UI sample in the whole player: the panel's vertical group (padding 2,
// spacing 1, children of preferred heights 20 and 30, not expanded in
// height), stored by the data builder, reads back as described and lays
// its two children out in the first frame's canvas update.
#include "Classes/Shell/PlayerEntryPoints.h"
#include "Runtime/Core/Scene/Transform/RectTransform.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Scripts/OrvixEngine.UI/Layout/LayoutElement.h"
#include "Scripts/OrvixEngine.UI/Layout/LinearLayoutGroup.h"
#include "tests/Classes/Shell/InProcessPlayer.h"

#include <gtest/gtest.h>

#include <vector>

TEST(LayoutInThePlayer, TheSamplePanelsGroupPlacesItsChildrenInTheFirstFrame)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    InProcessPlayer::Start(ORVIX_UI_SAMPLE_BUNDLE, 160, 240);
    ASSERT_FALSE(HasFatalFailure());
    auto* panel = InProcessPlayer::FindComponentOn<RectTransform>("Panel");
    auto* header = InProcessPlayer::FindComponentOn<RectTransform>("Header");
    auto* body = InProcessPlayer::FindComponentOn<RectTransform>("Body");
    ASSERT_NE(nullptr, panel);
    ASSERT_NE(nullptr, header);
    ASSERT_NE(nullptr, body);
    ASSERT_EQ(100.0f, panel->GetRect().width);
    ASSERT_EQ(80.0f, panel->GetRect().height);

    // The group and the elements read back as the data builder stored them.
    auto* groupScript = InProcessPlayer::FindComponentOn<MonoBehaviour>("Panel");
    ASSERT_NE(nullptr, groupScript);
    auto* group = ScriptAs<OrvixEngine::UI::VerticalLayoutGroup>(
        reinterpret_cast<System::Object*>(groupScript->GetInstance()));
    ASSERT_NE(nullptr, group);
    OrvixEngine::RectOffset* padding = ScriptNullCheck(group->get_padding());
    EXPECT_EQ((std::vector<int>{2, 2, 2, 2}), (std::vector<int>{padding->get_left(), padding->get_right(),
                                                                 padding->get_top(), padding->get_bottom()}));
    EXPECT_EQ(OrvixEngine::TextAnchor::UpperCenter, group->get_childAnchor());
    EXPECT_EQ(1.0f, group->get_spacing());
    EXPECT_TRUE(group->get_expandChildWidth());
    EXPECT_FALSE(group->get_expandChildHeight());
    auto* bodyScript = InProcessPlayer::FindComponentOn<MonoBehaviour>("Body");
    ASSERT_NE(nullptr, bodyScript);
    auto* element = ScriptAs<OrvixEngine::UI::LayoutElement>(
        reinterpret_cast<System::Object*>(bodyScript->GetInstance()));
    ASSERT_NE(nullptr, element);
    EXPECT_EQ(30.0f, element->get_preferredHeight());
    EXPECT_EQ(-1.0f, element->get_minHeight()) << "left at its default";
    PlayerRunFrame();

    // Across: each child fills the inner width 100 - 2 - 2 from the left
    // padding. Along: the preferred total 2 + 20 + 1 + 30 + 2 fits in 80 and
    // nothing is flexible, so the children keep their preferred heights
    // from the top padding, 1 apart. Both are anchored to the panel's
    // top-left corner; the anchored position is the inset plus the size
    // times the pivot (0.5), downward from the top.
    struct Expected
    {
        RectTransform* child;
        float left;
        float top;
        float height;
    };
    for (const Expected& e : {Expected{header, 2, 2, 20}, Expected{body, 2, 23, 30}})
    {
        SCOPED_TRACE(e.child->GetName());
        EXPECT_EQ(Vector2f(0, 1), e.child->GetAnchorMin());
        EXPECT_EQ(Vector2f(0, 1), e.child->GetAnchorMax());
        EXPECT_EQ(Vector2f(96, e.height), e.child->GetSizeDelta());
        EXPECT_EQ(Vector2f(e.left + 96 * 0.5f, -e.top - e.height * 0.5f),
                  e.child->GetAnchoredPosition());
    }
    InProcessPlayer::Forget();
}
