// OrvixEngine.UI.LayoutElement: setters that mark the layout dirty, the
// notifications and registration.
#include "Scripts/OrvixEngine.UI/Layout/LayoutElement.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine.UI/Layout/LayoutRebuildRequest.h"
#include "Scripts/OrvixEngine.UI/Utility/PropertyChange.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/RectTransform.h"

namespace OrvixEngine::UI
{
// Holds the sizes and the opt-out switch that a rect reports to layout, and turns changes to them
// into rebuild requests. Setters, hierarchy notifications and animation updates all end in
// SetDirty, which hands this component's rect to LayoutRebuildRequest while the component is
// active. The stored values are later read from outside: LayoutQuery reads the sizes, and
// LayoutGroup reads the switch when it collects its children. The block at the end registers the
// class, its serialized fields and its interfaces with the script runtime.
void LayoutElement::Ctor()
{
    // LayoutQuery skips values below 0, so a fresh element leaves the decision to items of lower
    // priority, such as a group (priority 0) on the same rect. A start value of 0 would count as a
    // report and override that group's 50 with 0.
    minWidth = -1.0f;
    minHeight = -1.0f;
    preferredWidth = -1.0f;
    preferredHeight = -1.0f;
    flexibleWidth = -1.0f;
    flexibleHeight = -1.0f;
}

void LayoutElement::set_excludeFromLayout(bool value)
{
    // Assigning the value already held changes nothing and queues no rebuild.
    if (SetIfChanged(excludeFromLayout, value))
        SetDirty();
}

// The argument names both the field and the setter: minWidth yields set_minWidth, which writes
// minWidth. A new size needs a line here as well as its declaration and registration.
#define ORVIX_LAYOUT_ELEMENT_SETTER(field)                                                         \
    void LayoutElement::set_##field(float value)                                                   \
    {                                                                                              \
        if (SetIfChanged(field, value))                                                            \
            SetDirty();                                                                            \
    }
ORVIX_LAYOUT_ELEMENT_SETTER(minWidth)
ORVIX_LAYOUT_ELEMENT_SETTER(minHeight)
ORVIX_LAYOUT_ELEMENT_SETTER(preferredWidth)
ORVIX_LAYOUT_ELEMENT_SETTER(preferredHeight)
ORVIX_LAYOUT_ELEMENT_SETTER(flexibleWidth)
ORVIX_LAYOUT_ELEMENT_SETTER(flexibleHeight)
#undef ORVIX_LAYOUT_ELEMENT_SETTER

void LayoutElement::OnEnable_Impl()
{
    UIComponentBase::OnEnable_Impl();
    // Requested after the base has run, so that the layout above takes in the sizes this element
    // now reports.
    SetDirty();
}

void LayoutElement::OnTransformParentChanged_Impl()
{
    // The rect already hangs under its new parent here, so this request reaches the new layout;
    // the one made before the move covers the old.
    SetDirty();
}

void LayoutElement::OnDisable_Impl()
{
    SetDirty();
    UIComponentBase::OnDisable_Impl();
}

void LayoutElement::OnDidApplyAnimationProperties_Impl()
{
    // There is no old value to compare with here, so a rebuild is requested whether or not a
    // layout field changed.
    SetDirty();
}

void LayoutElement::OnBeforeTransformParentChanged_Impl()
{
    // The old parent is still in place, so the layout the rect is leaving gets queued and can
    // close the gap.
    SetDirty();
}

void LayoutElement::SetDirty()
{
    // Values set while inactive stay in the fields; OnEnable makes the request that brings them
    // into the layout.
    if (!IsActiveComponent())
        return;
    LayoutRebuildRequest::MarkForRebuild(ScriptAs<OrvixEngine::RectTransform>(get_transform()));
}
} // namespace OrvixEngine::UI

namespace
{
System::Object* LayoutElementMenuPath()
{
    return ScriptNew<OrvixEngine::ComponentMenuAttribute>(ORVIX_STR("Layout/Layout Element"), 140);
}

System::Object* RequiresRectTransform()
{
    return ScriptNew<OrvixEngine::ComponentRequirementAttribute>(
        ScriptTypeObjectOf<OrvixEngine::RectTransform>());
}

ORVIX_SCRIPT_CLASS(OrvixEngine::UI::LayoutElement, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    builder.Parent<OrvixEngine::UI::UIComponentBase>();
    builder.Flags(kScriptTypeAttrPublic);
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(&LayoutElementMenuPath);
    builder.Attribute<OrvixEngine::ComponentRequirementAttribute>(&RequiresRectTransform);
    // Layout finds components by these roles: LayoutQuery looks for ILayoutItem,
    // CollectLayoutChildren for ILayoutOptOut. Without the second, the exclude switch would have
    // no effect.
    builder.Interface<OrvixEngine::UI::ILayoutItem>();
    builder.Interface<OrvixEngine::UI::ILayoutOptOut>();
    // Saved data is matched by these m_ names, so renaming one loses stored values unless a former
    // name is registered too, as LayoutGroup does for its child anchor.
    builder.Field("m_ExcludeFromLayout", &ORVIX_SELF::excludeFromLayout, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>();
    builder.Field("m_MinWidth", &ORVIX_SELF::minWidth, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>();
    builder.Field("m_MinHeight", &ORVIX_SELF::minHeight, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>();
    builder.Field("m_PreferredWidth", &ORVIX_SELF::preferredWidth, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>();
    builder.Field("m_PreferredHeight", &ORVIX_SELF::preferredHeight, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>();
    builder.Field("m_FlexibleWidth", &ORVIX_SELF::flexibleWidth, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>();
    builder.Field("m_FlexibleHeight", &ORVIX_SELF::flexibleHeight, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>();
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(get_excludeFromLayout, set_excludeFromLayout, CalculateHorizontalInput,
                  CalculateVerticalInput, get_minWidth, set_minWidth, get_minHeight, set_minHeight,
                  get_preferredWidth, set_preferredWidth, get_preferredHeight, set_preferredHeight,
                  get_flexibleWidth, set_flexibleWidth, get_flexibleHeight, set_flexibleHeight,
                  get_layoutPriority, SetDirty);
    ORVIX_OVERRIDES(OnEnable, OnTransformParentChanged, OnDisable, OnDidApplyAnimationProperties,
                    OnBeforeTransformParentChanged);
}
} // namespace
