/*
 * Builds the small object trees the layout tests work on and records what the layout system does
 * to them. Recording components take the item, driver and self-driver roles and append each pass
 * call to one shared log, which the fixture clears before every test. Helpers create rects, read a
 * child's placement back from its anchored values, and list the targets waiting in the layout
 * queue. Requests stay queued until the canvas event is sent, so a test runs the pass itself, and
 * the fixture runs it once more before the world is torn down. The registrations at the end give
 * the components their script types and interfaces.
 */
#include "tests/Scripts/OrvixEngine.UI/LayoutTestSupport.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Scripts/OrvixEngine.UI/Layout/LayoutRebuildRequest.h"
#include "Scripts/OrvixEngine.UI/Rebuild/CanvasRebuildRegistry.h"
#include "Scripts/OrvixEngine/Canvas.h"
#include "tests/Platform/ScriptRuntime/CollectorTestSupport.h"

#include <ostream>

namespace UILayoutTests
{
std::vector<std::string>& CallLog()
{
    // The log is built on first use and lives as long as the process, so entries would carry over
    // from test to test if SetUp did not clear it.
    static std::vector<std::string> s_Log;
    return s_Log;
}

namespace
{
void LogCall(OrvixEngine::Component* component, const char* pass)
{
    CallLog().push_back(std::string(pass) + ":" +
                        ScriptStringToUTF8(component->get_gameObject()->get_name()));
}
} // namespace

void RecordingLayout::Ctor()
{
    // A size of -1 means "does not report", so a new recorder has no say in a size until a test
    // sets one. Priority 1 equals the layout element's own, so the two tie by default.
    m_MinWidth = m_PreferredWidth = m_FlexibleWidth = -1.0f;
    m_MinHeight = m_PreferredHeight = m_FlexibleHeight = -1.0f;
    m_Priority = 1;
}
void RecordingLayout::CalculateHorizontalInput()
{
    LogCall(this, "calcH");
}
void RecordingLayout::CalculateVerticalInput()
{
    LogCall(this, "calcV");
}
void RecordingLayout::ApplyHorizontalLayout()
{
    LogCall(this, "applyH");
}
void RecordingLayout::ApplyVerticalLayout()
{
    LogCall(this, "applyV");
}
void RecordingSelfDriver::ApplyHorizontalLayout()
{
    // The prefix differs from "applyH", so the log can tell the two drivers apart when both sit on
    // one object.
    LogCall(this, "selfH");
}
void RecordingSelfDriver::ApplyVerticalLayout()
{
    LogCall(this, "selfV");
}

// GoogleTest prints a Placement through this operator when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Placement& placement)
{
    return out << "(left " << placement.left << ", top " << placement.top << ", " << placement.width
               << " x " << placement.height << ")";
}

void LayoutWorldTest::SetUp()
{
    CallLog().clear();
    OrvixEngine::UI::CanvasRebuildRegistry::get_instance();
}

void LayoutWorldTest::TearDown()
{
    // Queued requests point at this test's rects, so they are run off while those objects still
    // exist, before the base class takes the world down.
    RunRebuildPass();
    ScriptWorldTest::TearDown();
}

void LayoutWorldTest::TearDownTestSuite()
{
#if !defined(__SANITIZE_THREAD__)
    // The collector is conservative: a few rounds for stale words. (Under
    // ThreadSanitizer it cannot stop the other attached threads reliably;
    // nothing checks leaks there.)
    for (int round = 0; round < 3; ++round)
        CollectAndFinalize();
#endif
}

OrvixEngine::RectTransform* LayoutWorldTest::MakeRect(const char* name,
                                                      OrvixEngine::RectTransform* parent,
                                                      float width, float height)
{
    Orvix::GameObject* native = CreateGameObjectWithComponents(name, {"RectTransform"});
    // The function returns a value, so a fatal ASSERT cannot be used here.
    EXPECT_NE(nullptr, native);
    auto* gameObject = Keep(WrapperOf<OrvixEngine::GameObject>(native));
    auto* rect = ScriptCast<OrvixEngine::RectTransform>(gameObject->get_transform());
    // The size arguments count only for a root; with a parent they are ignored. Passing false
    // keeps the child's local values instead of its world position.
    if (parent != nullptr)
        rect->SetParent(parent, false);
    else
        rect->set_sizeDelta({width, height});
    return rect;
}

OrvixEngine::UI::LayoutElement* LayoutWorldTest::WidthElement(OrvixEngine::RectTransform* rect,
                                                              float min, float preferred,
                                                              float flexible)
{
    auto* element = Add<OrvixEngine::UI::LayoutElement>(rect);
    element->set_minWidth(min);
    element->set_preferredWidth(preferred);
    element->set_flexibleWidth(flexible);
    return element;
}

// For example, size (96, 30), pivot (0.5, 0.5) and anchored position (50, -38) give left 50 - 48 =
// 2 and top 38 - 15 = 23. The result holds only for a child anchored to its parent's top-left
// corner.
Placement LayoutWorldTest::PlacementOf(OrvixEngine::RectTransform* child)
{
    const OrvixEngine::Vector2 size = child->get_sizeDelta();
    const OrvixEngine::Vector2 position = child->get_anchoredPosition();
    const OrvixEngine::Vector2 pivot = child->get_pivot();
    // Anchored to the left and top edges: the inverse of the edge placement.
    return {position.x - size.x * pivot.x, -position.y - (1.0f - pivot.y) * size.y, size.x, size.y};
}

std::vector<OrvixEngine::RectTransform*> LayoutWorldTest::QueuedLayoutTargets()
{
    std::vector<OrvixEngine::RectTransform*> targets;
    auto* queue = OrvixEngine::UI::CanvasRebuildRegistry::get_instance()->layoutQueue;
    for (std::int32_t i = 0; i < queue->get_Count(); ++i)
    {
        auto* request = ScriptAs<OrvixEngine::UI::LayoutRebuildRequest>(queue->get_Item(i));
        // A queued element of another type shows up as a null target, so it still makes a
        // comparison with the expected list fail.
        targets.push_back(request != nullptr ? request->target : nullptr);
    }
    return targets;
}

void LayoutWorldTest::RunRebuildPass()
{
    OrvixEngine::Canvas::SendWillRenderCanvases();
}

constexpr const char* kLayoutTestImage = "BehaviourTests.dll";

// In C++ the recorder derives from MonoBehaviour alone. Its item and driver roles come from the
// two Interface calls here, and the methods listed below are the ones those roles are called
// through.
ORVIX_SCRIPT_CLASS_NAMED(UILayoutTests::RecordingLayout, kLayoutTestImage, "BehaviourTests",
                         "LayoutTestRecorder")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    builder.Interface<OrvixEngine::UI::ILayoutItem>();
    builder.Interface<OrvixEngine::UI::ILayoutDriver>();
    ORVIX_FIELDS(m_MinWidth, m_PreferredWidth, m_FlexibleWidth, m_MinHeight, m_PreferredHeight,
                 m_FlexibleHeight, m_Priority);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(CalculateHorizontalInput, CalculateVerticalInput, get_minWidth,
                  get_preferredWidth, get_flexibleWidth, get_minHeight, get_preferredHeight,
                  get_flexibleHeight, get_layoutPriority, ApplyHorizontalLayout,
                  ApplyVerticalLayout);
}

ORVIX_SCRIPT_CLASS_NAMED(UILayoutTests::RecordingSelfDriver, kLayoutTestImage, "BehaviourTests",
                         "LayoutTestSelfDriver")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    builder.Interface<OrvixEngine::UI::ISelfLayoutDriver>();
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(ApplyHorizontalLayout, ApplyVerticalLayout);
}

ORVIX_SCRIPT_CLASS_NAMED(UILayoutTests::TestOptOut, kLayoutTestImage, "BehaviourTests",
                         "LayoutTestOptOut")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    builder.Interface<OrvixEngine::UI::ILayoutOptOut>();
    ORVIX_FIELDS(m_Exclude);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(get_excludeFromLayout);
}
} // namespace UILayoutTests
