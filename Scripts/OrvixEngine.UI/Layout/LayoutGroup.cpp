// OrvixEngine.UI.LayoutGroup: child collection, the helpers its subclasses
// share, dirtying, and registration.
#include "Scripts/OrvixEngine.UI/Layout/LayoutGroup.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine.UI/Collections/SharedListScope.h"
#include "Scripts/OrvixEngine.UI/Layout/LayoutRebuildRequest.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/GameObject.h"

namespace OrvixEngine::UI
{
// Provides what concrete layout groups share: gathering children, keeping size totals, aligning
// content and requesting rebuilds. In a rebuild the horizontal input step fills layoutChildren
// first, and the later steps work from that list. Subclasses pass their totals to StoreAxisTotals,
// and the size getters report them to the group above; when layout is applied, AlignedStart gives
// the starting inset and PlaceChild writes it to a child. Property changes and notifications lead
// to LayoutRebuildRequest, mostly through MarkDirty. The end of the code registers the abstract
// class with the script runtime.
void LayoutGroup::Ctor()
{
    padding = ScriptNew<OrvixEngine::RectOffset>();
    childAnchor = OrvixEngine::TextAnchor::UpperLeft;
    layoutChildren = ScriptNew<ChildList>();
}

OrvixEngine::RectTransform* LayoutGroup::get_rectTransform()
{
    // Looked up on first use and then kept. If the cast gives null nothing is cached, and the next
    // call tries again.
    if (cachedRect == nullptr)
        cachedRect = ScriptAs<OrvixEngine::RectTransform>(get_transform());
    return cachedRect;
}

void LayoutGroup::CollectLayoutChildren()
{
    // The same list object is refilled, so a caller holding the result of get_rectChildren sees
    // its content change with the next rebuild.
    layoutChildren->Clear();
    // One borrowed list serves the whole loop; it must be emptied for each child, or a sibling's
    // opt-outs would count for the next.
    SharedListScope<OrvixEngine::Component*> optOuts;
    OrvixEngine::RectTransform* rect = get_rectTransform();
    const std::int32_t childCount = rect->get_childCount();
    for (std::int32_t i = 0; i < childCount; ++i)
    {
        auto* child = ScriptAs<OrvixEngine::RectTransform>(rect->GetChild(i));
        // Children without a RectTransform and those inactive in the hierarchy take no space.
        if (child == nullptr || !ScriptNullCheck(child->get_gameObject())->get_activeInHierarchy())
            continue;
        // Disabled opt-outs count too: the switch is data, not behaviour.
        optOuts.list->Clear();
        child->GetComponents<ILayoutOptOut>(optOuts.list);
        // A child without opt-out components takes part. With several, a single one that does not
        // exclude is enough: true followed by false includes the child, and it is left out when
        // all of them say true.
        bool included = optOuts.list->get_Count() == 0;
        for (std::int32_t j = 0; j < optOuts.list->get_Count() && !included; ++j)
            included = !ScriptAs<ILayoutOptOut>(optOuts.list->get_Item(j))->get_excludeFromLayout();
        if (included)
            layoutChildren->Add(child);
    }
}

void LayoutGroup::StoreAxisTotals(float totalMinValue, float totalPreferredValue,
                                  float totalFlexibleValue, std::int32_t axis)
{
    // Axis 0 writes the x parts, any other value the y parts, matching the TotalAlong getters.
    if (axis == 0)
    {
        totalMin.x = totalMinValue;
        totalPreferred.x = totalPreferredValue;
        totalFlexible.x = totalFlexibleValue;
    }
    else
    {
        totalMin.y = totalMinValue;
        totalPreferred.y = totalPreferredValue;
        totalFlexible.y = totalFlexibleValue;
    }
}

float LayoutGroup::RectSizeAlong(std::int32_t axis)
{
    // Read afresh on each call, since a parent's layout may have resized this rect in the
    // meantime.
    const OrvixEngine::Rect rect = get_rectTransform()->get_rect();
    return axis == 0 ? rect.width : rect.height;
}

float LayoutGroup::PaddingAlong(std::int32_t axis)
{
    // The sum of both sides of the axis: left plus right, or top plus bottom.
    OrvixEngine::RectOffset* offset = ScriptNullCheck(padding);
    return static_cast<float>(axis == 0 ? offset->get_horizontal() : offset->get_vertical());
}

float LayoutGroup::AlignedStart(std::int32_t axis, float requiredSpaceWithoutPadding)
{
    // Example: width 200, padding 10 on both sides, content 100. That requires 120 and leaves 80
    // spare; centred, the inset is 10 + 80 * 0.5 = 50. Content of 240 leaves -60 and gives 10 - 30
    // = -20, so oversized content spills over evenly on both sides.
    const float requiredSpace = requiredSpaceWithoutPadding + PaddingAlong(axis);
    const float surplusSpace = RectSizeAlong(axis) - requiredSpace;
    const auto anchor = static_cast<std::int32_t>(childAnchor);
    // Turns the anchor into 0, 0.5 or 1. Anchor 5 gives column 5 % 3 = 2, so 1 (right), and row 5
    // / 3 = 1, so 0.5 (middle); the division has to stay an integer one.
    const float alignment = static_cast<float>(axis == 0 ? anchor % 3 : anchor / 3) * 0.5f;
    // PaddingAlong has already null-checked padding above, so it is read directly here.
    const float lead = static_cast<float>(axis == 0 ? padding->get_left() : padding->get_top());
    return lead + surplusSpace * alignment;
}

void LayoutGroup::PlaceChild(OrvixEngine::RectTransform* rect, std::int32_t axis, float inset,
                             float size)
{
    if (rect == nullptr)
        return;
    // Edge 0 is the left, edge 2 the top.
    rect->SetInsetAndSizeFromParentEdge(axis == 0 ? 0 : 2, inset, size);
}

void LayoutGroup::MarkDirty()
{
    // An inactive group queues nothing here; OnEnable makes up for it, and OnDisable calls
    // MarkForRebuild itself to get past this check.
    if (!IsActiveComponent())
        return;
    LayoutRebuildRequest::MarkForRebuild(get_rectTransform());
}

bool LayoutGroup::get_isRootGroup()
{
    OrvixEngine::Transform* parent = get_transform()->get_parent();
    if (parent == nullptr)
        return true;
    // Asks the direct parent alone, and does not check whether the container found there is
    // enabled.
    return OrvixEngine::Object::op_Equality(
        parent->GetComponent(ScriptTypeObjectOf<ILayoutContainer>()), nullptr);
}

void LayoutGroup::OnEnable_Impl()
{
    UIComponentBase::OnEnable_Impl();
    MarkDirty();
}

void LayoutGroup::OnDisable_Impl()
{
    // Inactive by now: the space this group held is laid out again from
    // the root above it.
    LayoutRebuildRequest::MarkForRebuild(get_rectTransform());
    UIComponentBase::OnDisable_Impl();
}

void LayoutGroup::OnDidApplyAnimationProperties_Impl()
{
    MarkDirty();
}

void LayoutGroup::OnRectTransformDimensionsChange_Impl()
{
    UIComponentBase::OnRectTransformDimensionsChange_Impl();
    // A nested group is resized by the container above it, whose layout pass goes on to this group
    // as well. Marking it here too would queue work caused by the layout itself.
    if (get_isRootGroup())
        MarkDirty();
}
} // namespace OrvixEngine::UI

namespace
{
System::Object* ChildAnchorFormerName()
{
    // Lets data saved under m_Alignment load into m_ChildAnchor.
    return ScriptNew<OrvixEngine::FormerlySerializedAsAttribute>(ORVIX_STR("m_Alignment"));
}

System::Object* GroupRequiresRectTransform()
{
    return ScriptNew<OrvixEngine::ComponentRequirementAttribute>(
        ScriptTypeObjectOf<OrvixEngine::RectTransform>());
}

ORVIX_SCRIPT_CLASS(OrvixEngine::UI::LayoutGroup, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    builder.Parent<OrvixEngine::UI::UIComponentBase>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract);
    builder.Attribute<OrvixEngine::ComponentRequirementAttribute>(&GroupRequiresRectTransform);
    // The two roles face opposite ways: as an item the group reports its totals upward, as a
    // container it drives its children.
    builder.Interface<OrvixEngine::UI::ILayoutItem>();
    builder.Interface<OrvixEngine::UI::ILayoutContainer>();
    builder.Field("m_Padding", &ORVIX_SELF::padding, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>();
    builder.Field("m_ChildAnchor", &ORVIX_SELF::childAnchor, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>()
        .Attribute<OrvixEngine::FormerlySerializedAsAttribute>(&ChildAnchorFormerName);
    // Working state without SerializeField: it is looked up or computed again rather than saved.
    ORVIX_PRIVATE_FIELDS(cachedRect, totalMin, totalPreferred, totalFlexible, layoutChildren);
    // Family access is the runtime's protected: the constructor is there for subclasses.
    builder.Constructor<&ORVIX_SELF::Ctor>(kScriptMethodFamily);
    ORVIX_METHODS(get_padding, set_padding, get_childAnchor, set_childAnchor, get_rectTransform,
                  get_rectChildren);
    // Virtual rather than abstract because the base body collects the children. An override has to
    // call it, or it works on the list of the previous rebuild.
    ORVIX_VIRTUALS(CalculateHorizontalInput);
    ORVIX_ABSTRACTS(CalculateVerticalInput);
    ORVIX_METHODS(get_minWidth, get_preferredWidth, get_flexibleWidth, get_minHeight,
                  get_preferredHeight, get_flexibleHeight, get_layoutPriority);
    ORVIX_ABSTRACTS(ApplyHorizontalLayout, ApplyVerticalLayout);
    ORVIX_METHODS(CollectLayoutChildren, TotalMinAlong, TotalPreferredAlong, TotalFlexibleAlong,
                  StoreAxisTotals, AlignedStart, PlaceChild, MarkDirty, get_isRootGroup);
    ORVIX_OVERRIDES(OnEnable, OnDisable, OnDidApplyAnimationProperties,
                    OnRectTransformDimensionsChange);
    ORVIX_VIRTUALS(OnTransformChildrenChanged);
}
} // namespace
