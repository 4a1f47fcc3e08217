// The scene object registry over test panels made in the running scene:
// collection with a child that carries no panel, exact-class lookups, the
// first of two, FindAll with a missing class, the state list and its
// opening and closing order.
#include "Scripts/Game/Screens/PanelBase.h"
#include "Scripts/Game/Screens/SceneObjectRegistry.h"

#include "Platform/ScriptRuntime/BaseLibrary/Type.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Classes/Shell/InProcessPlayer.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Screens/ScreensPlayerSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace ScreensTests;
using Kelvandor::PanelBase;
using Kelvandor::SceneObjectRegistry;
using PanelList = SceneObjectRegistry::PanelList;

// Each call adds its object after those already under the parent, so the order of the calls in a
// test is the child order that the registry searches.
OrvixEngine::GameObject* Child(OrvixEngine::GameObject* parent, const char* name)
{
    auto* child = ScriptNew<OrvixEngine::GameObject>(ScriptStringNew(name));
    child->get_transform()->SetParent(parent->get_transform(), false);
    return child;
}

// The comma fold runs from left to right, so the array keeps the order of the type list:
// Types<TestSubPanel, BarePanel, TestPanel>() puts them at 0, 1 and 2. FindAll answers in that
// order.
template <class... T> ScriptArray<System::Type*>* Types()
{
    auto* types = ScriptArrayNew<System::Type*>(static_cast<std::int32_t>(sizeof...(T)));
    std::int32_t i = 0;
    ((types->At(i++) = ScriptTypeObjectOf<T>()), ...);
    return types;
}

// Turns panels into object names so that an order can be compared, and printed on failure, as
// text.
std::vector<std::string> Names(PanelList* list)
{
    std::vector<std::string> names;
    for (PanelBase* panel : *list)
        names.push_back(ScriptStringToUTF8(panel->get_gameObject()->get_name()));
    return names;
}
} // namespace

namespace
{
class SceneObjectRegistryInThePlayer : public ScreensPlayerTest
{
};
} // namespace

TEST_F(SceneObjectRegistryInThePlayer,
       FindsExactClassesInChildOrderAndOpensTheStatePanelsInListOrder)
{
    // The children have to exist before the registry is added, since it collects them while
    // AddComponent runs: its report and the lookups are checked without a frame in between.
    auto* root = ScriptNew<OrvixEngine::GameObject>(ORVIX_STR("Panels"));
    auto* first = Child(root, "First")->AddComponent<TestPanel>();
    Child(root, "Plain");
    auto* sub = Child(root, "Sub")->AddComponent<TestSubPanel>();
    auto* second = Child(root, "Second")->AddComponent<TestPanel>();
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, sub);
    ASSERT_NE(nullptr, second);

    SceneObjectRegistry* registry = nullptr;
    {
        ReportCapture report;
        registry = root->AddComponent<SceneObjectRegistry>();
        ASSERT_NE(nullptr, registry);
        EXPECT_EQ(1, report.CountContaining("carries no panel"));
        EXPECT_EQ(1, report.CountContaining("Plain"));
    }
    EXPECT_EQ(registry, SceneObjectRegistry::instance);
    ASSERT_NE(nullptr, registry->get_statePanels());
    EXPECT_EQ(0, registry->get_statePanels()->get_Count());

    // TestPanel is on First and Second, and the class on Sub derives from it. The lookup returns
    // the earliest child whose class is exactly the one asked for.
    EXPECT_EQ(first, registry->Find(ScriptTypeObjectOf<TestPanel>())) << "the first of two";
    EXPECT_EQ(sub, registry->Find(ScriptTypeObjectOf<TestSubPanel>()));
    EXPECT_EQ(nullptr, registry->Find(ScriptTypeObjectOf<PanelBase>())) << "a base class";
    EXPECT_EQ(nullptr, registry->Find(ScriptTypeObjectOf<BarePanel>()));

    PanelList* found = nullptr;
    {
        ReportCapture report;
        // Three classes go in and two panels come out: BarePanel is reported and leaves no null in
        // the list. The order is that of the request, so Sub precedes First although First is the
        // earlier child.
        found = registry->FindAll(Types<TestSubPanel, BarePanel, TestPanel>());
        EXPECT_EQ(
            1, report.CountContaining(ScriptStringToUTF8(SceneObjectRegistry::MissingPanelText())));
        EXPECT_EQ(1, report.CountContaining("BarePanel"));
    }
    EXPECT_EQ(std::vector<std::string>({"Sub", "First"}), Names(found)) << "one shorter";

    PanelLog().clear();
    registry->SetStateObjects(found);
    registry->EnterStateObjects();
    EXPECT_TRUE(sub->isOpen);
    EXPECT_TRUE(first->isOpen);
    registry->ExitStateObjects();
    // The second exit finds isOpen already false, so the log has four entries and not six.
    registry->ExitStateObjects();
    EXPECT_EQ(std::vector<std::string>({"Sub add", "First add", "Sub remove", "First remove"}),
              PanelLog())
        << "closing closed panels does nothing";

    PanelLog().clear();
    registry->OpenPanel(ScriptTypeObjectOf<TestPanel>());
    registry->ClosePanel(ScriptTypeObjectOf<TestPanel>());
    {
        ReportCapture report;
        registry->OpenPanel(ScriptTypeObjectOf<BarePanel>());
        // No child is exactly a PanelBase, so this is reported as missing just like BarePanel, and
        // neither call adds to the log.
        registry->ClosePanel(ScriptTypeObjectOf<PanelBase>());
        EXPECT_EQ(
            2, report.CountContaining(ScriptStringToUTF8(SceneObjectRegistry::MissingPanelText())));
    }
    EXPECT_EQ(std::vector<std::string>({"First add", "First remove"}), PanelLog());

    // The list it already holds: emptied before it is taken again.
    registry->SetStateObjects(registry->get_statePanels());
    EXPECT_EQ(found, registry->get_statePanels());
    // The registry keeps the list object it was given, so emptying its state list shows through
    // found as well. Code that needs the panels afterwards has to copy them first.
    EXPECT_EQ(0, found->get_Count());
    PanelList* next = registry->FindAll(Types<TestPanel>());
    registry->SetStateObjects(next);
    EXPECT_EQ(next, registry->get_statePanels());
}
