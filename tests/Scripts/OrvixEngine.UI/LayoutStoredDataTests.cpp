// Stored data read into the layout groups' script fields: a group whose
// anchor was stored under its former name, and a grid stored with a
// constraint count of 0, below what its setter allows. Each record is written
// by the core writer under a tree made here, as older data holds it, and read
// the way a script component's stored fields are read.
#include "Scripts/OrvixEngine.UI/Layout/GridLayoutGroup.h"
#include "Scripts/OrvixEngine.UI/Layout/LayoutRebuildRequest.h"
#include "Scripts/OrvixEngine.UI/Layout/LinearLayoutGroup.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/OrvixEngine.UI/LayoutTestSupport.h"
#include "tests/Scripts/OrvixEngine.UI/StoredRecordSupport.h"

#include <gtest/gtest.h>

namespace
{
using OrvixEngine::RectTransform;
using OrvixEngine::UI::GridConstraint;
using OrvixEngine::UI::GridLayoutGroup;
using OrvixEngine::UI::LayoutRebuildRequest;
using OrvixEngine::UI::VerticalLayoutGroup;
using UILayoutTests::Placement;
using UIStoredRecords::ReadStoredRecord;

// A vertical group as older data stored it: the anchor under "m_Alignment".
struct StoredFormerAnchorGroup
{
    std::int32_t m_Alignment = 4; // MiddleCenter
    float m_Spacing = 6.0f;
    template <class T> void Transfer(T& transfer)
    {
        transfer.Transfer(m_Alignment, "m_Alignment");
        transfer.Transfer(m_Spacing, "m_Spacing");
    }
};

// A grid of fixed columns stored with a column count of 0.
struct StoredZeroCountGrid
{
    std::int32_t m_Constraint = 1; // FixedColumns
    std::int32_t m_ConstraintCount = 0;
    template <class T> void Transfer(T& transfer)
    {
        transfer.Transfer(m_Constraint, "m_Constraint");
        transfer.Transfer(m_ConstraintCount, "m_ConstraintCount");
    }
};

class LayoutStoredData : public UILayoutTests::LayoutWorldTest
{
protected:
    void SetUp() override
    {
        LayoutWorldTest::SetUp();
        UIStoredRecords::RegisterConverters();
    }
};

TEST_F(LayoutStoredData, AnAnchorStoredUnderItsFormerNameIsRead)
{
    auto* group = Add<VerticalLayoutGroup>(MakeRect("column"));
    ASSERT_EQ(OrvixEngine::TextAnchor::UpperLeft, group->get_childAnchor());
    StoredFormerAnchorGroup stored;
    ReadStoredRecord(stored, group);
    EXPECT_EQ(OrvixEngine::TextAnchor::MiddleCenter, group->get_childAnchor());
    EXPECT_EQ(6.0f, group->get_spacing());
}

TEST_F(LayoutStoredData, AStoredConstraintCountOfZeroLaysOutAsOneColumnReportedOnce)
{
    RectTransform* rect = MakeRect("grid", nullptr, 350.0f, 400.0f);
    auto* grid = Add<GridLayoutGroup>(rect);
    std::vector<RectTransform*> children;
    for (const char* name : {"a", "b", "c"})
        children.push_back(MakeRect(name, rect));
    StoredZeroCountGrid stored;
    ReadStoredRecord(stored, grid);
    ASSERT_EQ(GridConstraint::FixedColumns, grid->get_constraint());

    ReportCapture reports;
    LayoutRebuildRequest::RebuildNow(rect);
    LayoutRebuildRequest::RebuildNow(rect);
    EXPECT_EQ(1, reports.CountContaining("constraint count 0 is below 1"));
    EXPECT_EQ((Placement{0, 200, 100, 100}), PlacementOf(children[2])) << "one column";
    EXPECT_EQ(100.0f, grid->get_preferredWidth());
    EXPECT_EQ(300.0f, grid->get_preferredHeight());
}
} // namespace
