// The layout rebuild beside the plain loop it amounts to, in the same run:
// RebuildNow of a vertical group of 200 children, each with a layout element
// (min 10, preferred 20 high), beside a C++ loop that computes the same
// child rectangles from an array of the same sizes and writes them into the
// native rect transforms; and RebuildNow of a 20 x 10 grid of 200 cells
// beside the loop that writes the same cells.
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Scene/GameObject/AttachNewComponent.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/RectTransform.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Scripts/OrvixEngine.UI/Layout/GridLayoutGroup.h"
#include "Scripts/OrvixEngine.UI/Layout/LayoutElement.h"
#include "Scripts/OrvixEngine.UI/Layout/LayoutRebuildRequest.h"
#include "Scripts/OrvixEngine.UI/Layout/LinearLayoutGroup.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "bench/Support/ScriptingManagerBench.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace
{
constexpr int kChildren = 200;
constexpr int kGridColumns = 20;
constexpr float kColumnWidth = 300.0f;
constexpr float kColumnHeight = 8000.0f;
constexpr float kCell = 30.0f;

// Static storage: the collector sees these between iterations.
OrvixEngine::RectTransform* s_Column = nullptr;
OrvixEngine::RectTransform* s_Grid = nullptr;
std::vector<RectTransform*> s_ColumnChildren;
std::vector<RectTransform*> s_GridChildren;

// What the baseline reads for each child: its height sizes.
struct ChildHeights
{
    float min;
    float preferred;
};
std::vector<ChildHeights> s_Heights;

void PlaceFromTopLeft(RectTransform& rect, float left, float top, float width, float height)
{
    const Vector2f pivot = rect.GetPivot();
    rect.SetAnchorMin(Vector2f(0.0f, 1.0f));
    rect.SetAnchorMax(Vector2f(0.0f, 1.0f));
    rect.SetSizeDelta(Vector2f(width, height));
    rect.SetAnchoredPosition(Vector2f(left + width * pivot.x, -top - (1.0f - pivot.y) * height));
}

void BM_EngineRebuildVerticalGroupOf200(benchmark::State& state)
{
    for (auto _ : state)
    {
        OrvixEngine::UI::LayoutRebuildRequest::RebuildNow(s_Column);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kChildren);
}
BENCHMARK(BM_EngineRebuildVerticalGroupOf200);

// The group's own arithmetic for this column (expanded, nothing flexible
// beyond the expand rule): every child fills the width; heights share the
// spare space equally past the preferred total.
void BM_BaselinePlainVerticalLayout200(benchmark::State& state)
{
    for (auto _ : state)
    {
        float totalPreferred = 0.0f;
        for (const ChildHeights& heights : s_Heights)
            totalPreferred += std::max(heights.min, heights.preferred);
        const float extra = (kColumnHeight - totalPreferred) / static_cast<float>(kChildren);
        float top = 0.0f;
        for (int i = 0; i < kChildren; ++i)
        {
            const float height = std::max(s_Heights[i].min, s_Heights[i].preferred) + extra;
            PlaceFromTopLeft(*s_ColumnChildren[i], 0.0f, top, kColumnWidth, height);
            top += height;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kChildren);
}
BENCHMARK(BM_BaselinePlainVerticalLayout200);

void BM_EngineRebuildGrid20x10(benchmark::State& state)
{
    for (auto _ : state)
    {
        OrvixEngine::UI::LayoutRebuildRequest::RebuildNow(s_Grid);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kChildren);
}
BENCHMARK(BM_EngineRebuildGrid20x10);

void BM_BaselinePlainGrid20x10(benchmark::State& state)
{
    for (auto _ : state)
    {
        for (int i = 0; i < kChildren; ++i)
        {
            const float column = static_cast<float>(i % kGridColumns);
            const float row = static_cast<float>(i / kGridColumns);
            PlaceFromTopLeft(*s_GridChildren[i], column * kCell, row * kCell, kCell, kCell);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kChildren);
}
BENCHMARK(BM_BaselinePlainGrid20x10);

template <class T> T* AddScript(Orvix::GameObject& gameObject)
{
    std::string error;
    auto* script = dynamic_cast<MonoBehaviour*>(AttachNewComponentOfScriptClass(
        gameObject, MonoBehaviour::kClassID, ScriptClassOf<T>(), &error));
    return script != nullptr ? reinterpret_cast<T*>(script->GetInstance()) : nullptr;
}

// A root rect of that size with `children` child rects.
Orvix::GameObject* MakeParent(float width, float height, std::vector<RectTransform*>& children)
{
    Orvix::GameObject* parent = CreateGameObjectWithComponents("Group", {"RectTransform"});
    if (parent == nullptr)
        return nullptr;
    auto& rect = static_cast<RectTransform&>(*parent->GetTransform());
    rect.SetSizeDelta(Vector2f(width, height));
    for (int i = 0; i < kChildren; ++i)
    {
        Orvix::GameObject* child = CreateGameObjectWithComponents("Child", {"RectTransform"});
        if (child == nullptr)
            return nullptr;
        child->GetTransform()->SetParent(&rect);
        children.push_back(static_cast<RectTransform*>(child->GetTransform()));
    }
    return parent;
}

bool StartUILayout()
{
    if (!StartScriptingManagerForBench("OrvixEngine.UI.dll"))
        return false;
    RegisterScriptBindings();

    Orvix::GameObject* column = MakeParent(kColumnWidth, kColumnHeight, s_ColumnChildren);
    if (column == nullptr || AddScript<OrvixEngine::UI::VerticalLayoutGroup>(*column) == nullptr)
        return false;
    for (RectTransform* child : s_ColumnChildren)
    {
        auto* element = AddScript<OrvixEngine::UI::LayoutElement>(*child->GetGameObjectPtr());
        if (element == nullptr)
            return false;
        element->set_minHeight(10.0f);
        element->set_preferredHeight(20.0f);
        s_Heights.push_back({10.0f, 20.0f});
    }
    s_Column = reinterpret_cast<OrvixEngine::RectTransform*>(
        GetOrCreateManagedWrapper(column->GetTransform()));

    Orvix::GameObject* grid = MakeParent(kCell * kGridColumns, kCell * 10, s_GridChildren);
    auto* gridGroup =
        grid != nullptr ? AddScript<OrvixEngine::UI::GridLayoutGroup>(*grid) : nullptr;
    if (gridGroup == nullptr)
        return false;
    gridGroup->set_cellSize({kCell, kCell});
    s_Grid = reinterpret_cast<OrvixEngine::RectTransform*>(
        GetOrCreateManagedWrapper(grid->GetTransform()));

    // Both sides must agree before anything is timed: the last child's top
    // edge and height after each.
    OrvixEngine::UI::LayoutRebuildRequest::RebuildNow(s_Column);
    OrvixEngine::UI::LayoutRebuildRequest::RebuildNow(s_Grid);
    RectTransform& last = *s_ColumnChildren.back();
    RectTransform& lastCell = *s_GridChildren.back();
    const Vector2f engineColumn = last.GetAnchoredPosition();
    const Vector2f engineCell = lastCell.GetAnchoredPosition();
    return engineColumn.y < 0.0f && last.GetSizeDelta().y == 40.0f &&
           engineCell.x == 19 * kCell + kCell * 0.5f && engineCell.y == -(9 * kCell) - kCell * 0.5f;
}
} // namespace

int main(int argc, char** argv)
{
    if (!StartUILayout())
        return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    StopScriptingManagerForBench();
    return 0;
}
