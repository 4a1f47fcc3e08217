// Shared by the layout tests: rect transforms made through the engine and
// seen through their wrappers, layout components added as AddComponent adds
// them, where a child ended up inside its parent, and recording layout
// roles that log every pass call. The layout queue is run empty after each
// test.
#pragma once

#include "Scripts/OrvixEngine.UI/Layout/LayoutElement.h"
#include "Scripts/OrvixEngine.UI/Layout/LayoutInterfaces.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "tests/artifacts/generated/common/runtime/ScriptObjectModelSupport.h"

#include <cstdint>
#include <string>
#include <vector>

namespace UILayoutTests
{
// "<pass>:<object name>" for every call a recording role received.
std::vector<std::string>& CallLog();

// An item with settable sizes and priority that is also a driver; logs
// "calcH", "calcV", "applyH", "applyV".
struct RecordingLayout : OrvixEngine::MonoBehaviour
{
    float m_MinWidth;
    float m_PreferredWidth;
    float m_FlexibleWidth;
    float m_MinHeight;
    float m_PreferredHeight;
    float m_FlexibleHeight;
    std::int32_t m_Priority;

    void Ctor();
    void CalculateHorizontalInput();
    void CalculateVerticalInput();
    float get_minWidth() { return m_MinWidth; }
    float get_preferredWidth() { return m_PreferredWidth; }
    float get_flexibleWidth() { return m_FlexibleWidth; }
    float get_minHeight() { return m_MinHeight; }
    float get_preferredHeight() { return m_PreferredHeight; }
    float get_flexibleHeight() { return m_FlexibleHeight; }
    std::int32_t get_layoutPriority() { return m_Priority; }
    void ApplyHorizontalLayout();
    void ApplyVerticalLayout();
};

// A driver of its own rect; logs "selfH", "selfV".
struct RecordingSelfDriver : OrvixEngine::MonoBehaviour
{
    void Ctor() {}
    void ApplyHorizontalLayout();
    void ApplyVerticalLayout();
};

// An opt-out whose answer the test sets.
struct TestOptOut : OrvixEngine::MonoBehaviour
{
    bool m_Exclude;

    void Ctor() {}
    bool get_excludeFromLayout() { return m_Exclude; }
};

// Where a child sits inside its parent: its inset from the parent's left
// and top edges and its size.
struct Placement
{
    float left;
    float top;
    float width;
    float height;
    bool operator==(const Placement&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Placement& placement);

class LayoutWorldTest : public ScriptWorldTest
{
protected:
    void SetUp() override;
    void TearDown() override;
    // The groups' paddings own native offset records that only their
    // finalisers free: the suite collects its unreachable handles before
    // the process ends, so the leak check finds none.
    static void TearDownTestSuite();

    // A rect transform on a new GameObject; a root gets the size.
    OrvixEngine::RectTransform* MakeRect(const char* name,
                                         OrvixEngine::RectTransform* parent = nullptr,
                                         float width = 100.0f, float height = 100.0f);
    template <class T> T* Add(OrvixEngine::RectTransform* rect)
    {
        return ScriptCast<T>(
            ScriptNullCheck(rect->get_gameObject())->AddComponent(ScriptTypeObjectOf<T>()));
    }
    // A layout element reporting the width sizes (and -1 heights).
    OrvixEngine::UI::LayoutElement* WidthElement(OrvixEngine::RectTransform* rect, float min,
                                                 float preferred, float flexible = -1.0f);
    static Placement PlacementOf(OrvixEngine::RectTransform* child);
    // The targets of the queued layout requests, in queue order.
    static std::vector<OrvixEngine::RectTransform*> QueuedLayoutTargets();
    // Runs the rebuild pass as the canvas update does.
    static void RunRebuildPass();
};
} // namespace UILayoutTests
