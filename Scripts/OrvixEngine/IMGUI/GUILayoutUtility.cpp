// OrvixEngine.GUILayoutUtility: the caches, the layout passes, groups and
// areas, the rectangle requests, and registration.
#include "Scripts/OrvixEngine/IMGUI/GUILayoutUtility.h"

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Platform/ScriptRuntime/ScriptMetadata.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/IMGUI/Event.h"
#include "Scripts/OrvixEngine/IMGUI/GUI.h"
#include "Scripts/OrvixEngine/IMGUI/GUIContent.h"
#include "Scripts/OrvixEngine/IMGUI/GUILayoutEntries.h"
#include "Scripts/OrvixEngine/IMGUI/GUIStyle.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/Screen.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"
#include "Scripts/OrvixEngine/Vector2.h"

#include <algorithm>

namespace OrvixEngine
{
namespace
{
using System::String;

// The string names the script method and the template argument gives its native signature, so the
// two have to change together.
ScriptBinding<Rect(std::int32_t)>
    s_GetWindowRect("OrvixEngine.GUILayoutUtility::Internal_GetWindowRect(System.Int32)");
// The rectangle travels by reference here: the script signature's Rect& is a Rect* on the native
// side.
ScriptBinding<void(std::int32_t, Rect*)>
    s_MoveWindow("OrvixEngine.GUILayoutUtility::INTERNAL_CALL_Internal_MoveWindow(System.Int32,"
                 "OrvixEngine.Rect&)");

// Asked afresh on every request instead of being kept, so a control that turns the event into a
// used one changes how the following requests are answered. With no current event the null check
// fails, so layout calls need an event in progress.
EventType CurrentType()
{
    return ScriptNullCheck(Event::get_current())->get_type();
}

// One LayoutCache object serves for the whole run. Switching owners replaces its three fields,
// never the object itself.
LayoutCache* Current()
{
    return GUILayoutUtility::current;
}
LayoutGroup* CurrentGroup()
{
    return ScriptNullCheck(Current()->currentGroup);
}

// The cache's fresh tree for a layout event.
void ResetTree(LayoutCache* cache, LayoutGroup* top)
{
    // The selected cache and the shared one are different objects and both must get the new tree:
    // requests in this event go through the shared one, while later events adopt the stored one.
    // The stack needs no copy, because SelectCache has already made both point to the same stack,
    // which is emptied and reused.
    LayoutCache* shared = Current();
    cache->currentGroup = top;
    shared->currentGroup = top;
    cache->groupStack->Clear();
    // The top group sits at the bottom of the stack, so closing the outermost nested group finds
    // it again with Peek.
    cache->groupStack->Push(top);
    // Areas from the previous layout event are dropped with their old holder; without this they
    // would pile up and be laid out again.
    cache->freeAreas = ScriptNew<LayoutGroup>();
    shared->freeAreas = cache->freeAreas;
}

// Copies references only. Groups added through the shared cache therefore land in the owner's own
// tree, but moving the shared currentGroup leaves the owner's pointing at its top group.
void Adopt(LayoutCache* cache)
{
    LayoutCache* shared = Current();
    shared->currentGroup = cache->currentGroup;
    shared->groupStack = cache->groupStack;
    shared->freeAreas = cache->freeAreas;
}

// A rectangle request: added in the layout event, dummyRect in a used event,
// the stored entry's rect in any other.
template <class MakeEntry> Rect DoGetRect(MakeEntry&& make)
{
    // The entry is built through a callable so that measuring content and allocating happen in the
    // layout event alone; other events never run make.
    switch (CurrentType())
    {
    case EventType::Layout:
        CurrentGroup()->Add(make());
        return GUILayoutUtility::dummyRect;
    case EventType::Used:
        return LayoutEntry::dummyRect;
    default:
        // Relies on the calls coming in the same order as in the layout event, since the entry is
        // found by position and not by identity.
        return ScriptNullCheck(CurrentGroup()->NextEntry())->rect;
    }
}

// Stack top and currentGroup have to name the same group, so they are set together; EndLayoutGroup
// restores the pair.
void Open(LayoutGroup* group)
{
    Current()->groupStack->Push(group);
    Current()->currentGroup = group;
}

// A new group added to parent in the layout and used events, else parent's
// stored one, rewound; pushed and made current either way.
LayoutGroup* OpenGroup(LayoutGroup* parent, GUIStyle* style, ScriptArray<LayoutOption*>* options,
                       System::Type* groupType, const char* mismatch)
{
    LayoutGroup* group = nullptr;
    const EventType type = CurrentType();
    // A used event makes a group as well, so that the matching end call has something to pop. The
    // group may stay empty, because rectangle requests in a used event do not read entries.
    if (type == EventType::Layout || type == EventType::Used)
    {
        group = GUILayoutUtility::CreateGroup(groupType);
        group->set_style(style);
        // Options go on after the style and before the parent receives the group, so the parent
        // never sees a half-configured child.
        if (options != nullptr)
            group->ApplyLayoutOptions(options);
        parent->Add(group);
    }
    else
    {
        // A stored entry that is not a group gives null here, which means the calls differ from
        // those of the layout event. Nothing has been pushed yet when the exception is raised, so
        // the stack is unchanged.
        group = ScriptAs<LayoutGroup>(parent->NextEntry());
        if (group == nullptr)
        {
            String* message = String::Concat(mismatch, ", in the event of type ",
                                             static_cast<std::int32_t>(type));
            ScriptRaise<System::ArgumentException>(ScriptStringToUTF8(message).c_str());
        }
        // The stored group may have been read in an earlier event; rewinding makes its first child
        // the next one handed out.
        group->ResetCursor();
    }
    Open(group);
    return group;
}
} // namespace

void LayoutCache::Ctor()
{
    currentGroup = ScriptNew<LayoutGroup>();
    groupStack = ScriptNew<GUILayoutStack>();
    freeAreas = ScriptNew<LayoutGroup>();
    // Pushed at once so that a cache used before its first layout event already has a top group on
    // its stack.
    groupStack->Push(currentGroup);
}

void GUILayoutUtility::StaticCtor()
{
    storedLayouts = ScriptNew<CacheMap>();
    storedWindows = ScriptNew<CacheMap>();
    current = ScriptNew<LayoutCache>();
    dummyRect = Rect{0.0f, 0.0f, 1.0f, 1.0f};
}

// Window 5 and behaviour 5 get different caches because the map is chosen first. A null stored
// under the id counts as absent and is replaced.
LayoutCache* GUILayoutUtility::SelectCache(std::int32_t id, bool isWindow)
{
    CacheMap* map = isWindow ? storedWindows : storedLayouts;
    LayoutCache* cache = nullptr;
    if (!map->TryGetValue(id, cache) || cache == nullptr)
    {
        cache = ScriptNew<LayoutCache>();
        map->set_Item(id, cache);
    }
    Adopt(cache);
    return cache;
}

void GUILayoutUtility::BeginLayout(std::int32_t id)
{
    LayoutCache* cache = SelectCache(id, false);
    s_LayoutOwner = id;
    // Only the layout event discards the old tree. Other events keep it, since their rectangles
    // come from there.
    if (CurrentType() == EventType::Layout)
        ResetTree(cache, ScriptNew<LayoutGroup>());
    else
        Adopt(cache);
}

void GUILayoutUtility::BeginWindowLayout(std::int32_t windowID, GUIStyle* style,
                                         ScriptArray<LayoutOption*>* options)
{
    LayoutCache* cache = SelectCache(windowID, true);
    s_LayoutOwner = windowID;
    // Outside the layout event the style and options are ignored: the stored top group already
    // carries those of the layout event.
    if (CurrentType() != EventType::Layout)
    {
        Adopt(cache);
        return;
    }
    auto* top = ScriptNew<LayoutGroup>();
    // A window shown without a style is laid out with the empty style, as an
    // entry is.
    top->set_style(style != nullptr ? style : GUIStyle::get_none());
    // LayoutPass tests this number to choose between placing against the screen and placing within
    // the group's own limits.
    top->windowID = windowID;
    if (options != nullptr)
        top->ApplyLayoutOptions(options);
    ResetTree(cache, top);
}

void GUILayoutUtility::LayoutPass()
{
    LayoutCache* cache = Current();
    // A balanced layout leaves just the top group, so the count is 1. With two groups unclosed the
    // count is 3 and the message reports 2.
    if (cache->groupStack->get_Count() > 1)
    {
        std::int32_t owner = s_LayoutOwner;
        Debug::LogError(String::Concat("The layout of ", owner, " ended with ",
                                       cache->groupStack->get_Count() - 1,
                                       " group(s) still open: only the innermost one was placed"));
    }
    // This is the innermost group still open, which is the top group only when every begin had its
    // end.
    LayoutGroup* top = CurrentGroup();
    if (top->windowID == -1)
    {
        top->MeasureWidth();
        // Screen size is in pixels and is converted to points: 1920 pixels at 2 pixels per point
        // give 960. With a maxWidth of 400 the group is placed 400 wide; with 1200 it gets 960.
        const float width =
            static_cast<float>(Screen::get_width()) / GUIUtility::Internal_GetPixelsPerPoint();
        top->PlaceHorizontally(0.0f, std::min(width, top->maxWidth));
        // Heights are measured only after the widths are placed, since wrapped text needs its
        // final width.
        top->MeasureHeight();
        const float height =
            static_cast<float>(Screen::get_height()) / GUIUtility::Internal_GetPixelsPerPoint();
        top->PlaceVertically(0.0f, std::min(height, top->maxHeight));
    }
    else
    {
        LayoutSingleGroup(top);
    }
    // Areas come after the main tree and do not depend on its result, as each one is placed from
    // its own rect and limits.
    LayoutFreeAreas(ScriptNullCheck(cache->freeAreas));
}

// Unlike LayoutPass, this gives the group the full screen size whatever its maxima, makes no
// exception for windows and does not report open groups.
void GUILayoutUtility::FullScreenLayoutPass()
{
    LayoutGroup* top = CurrentGroup();
    top->MeasureWidth();
    top->PlaceHorizontally(0.0f, static_cast<float>(Screen::get_width()) /
                                     GUIUtility::Internal_GetPixelsPerPoint());
    top->MeasureHeight();
    top->PlaceVertically(0.0f, static_cast<float>(Screen::get_height()) /
                                   GUIUtility::Internal_GetPixelsPerPoint());
    LayoutFreeAreas(ScriptNullCheck(Current()->freeAreas));
}

void GUILayoutUtility::LayoutFreeAreas(LayoutGroup* group)
{
    ScriptNullCheck(group);
    const std::int32_t count = group->entries->get_Count();
    // The cast holds because areas enter this list through OpenGroup, which adds groups only.
    for (std::int32_t i = 0; i < count; ++i)
        LayoutSingleGroup(ScriptCast<LayoutGroup>(group->entries->get_Item(i)));
    // Rewound so that the first area opened in a later event gets the first stored one.
    group->ResetCursor();
}

void GUILayoutUtility::LayoutSingleGroup(LayoutGroup* group)
{
    ScriptNullCheck(group);
    // The limits are read before measuring, because measuring may replace them with those of the
    // content. With limits 100 and 200, a measured maximum of 350 gives a width of 200 and one of
    // 60 gives 100. Equal limits fix the size.
    float lo = group->minWidth;
    float hi = group->maxWidth;
    group->MeasureWidth();
    group->PlaceHorizontally(group->rect.x, Mathf::Clamp(group->maxWidth, lo, hi));
    // The height limits are saved just before the height pass for the same reason as the widths,
    // and the position again comes from the group's existing rect.
    lo = group->minHeight;
    hi = group->maxHeight;
    group->MeasureHeight();
    group->PlaceVertically(group->rect.y, Mathf::Clamp(group->maxHeight, lo, hi));
}

LayoutGroup* GUILayoutUtility::BeginLayoutGroup(GUIStyle* style,
                                                ScriptArray<LayoutOption*>* options,
                                                System::Type* groupType)
{
    return OpenGroup(CurrentGroup(), style, options, groupType,
                     "A layout group was opened where the layout event had a plain control");
}

// Only the shared cache steps back to the parent. Each call must pair with one begin: closing the
// top group empties the stack, so Peek then fails after the Pop has already taken effect.
void GUILayoutUtility::EndLayoutGroup()
{
    GUILayoutStack* stack = Current()->groupStack;
    stack->Pop();
    Current()->currentGroup = ScriptCast<LayoutGroup>(stack->Peek());
}

// The area hangs under freeAreas instead of the current group, so it takes no room among the
// surrounding controls. It still goes on the same stack, and controls that follow are added to it
// until it is closed.
LayoutGroup* GUILayoutUtility::BeginLayoutArea(GUIStyle* style, System::Type* groupType)
{
    return OpenGroup(ScriptNullCheck(Current()->freeAreas), style, nullptr, groupType,
                     "A layout area was opened where the layout event had none");
}

LayoutGroup* GUILayoutUtility::CreateGroup(System::Type* groupType)
{
    ScriptClass* klass = ScriptClassFromSystemType(ScriptNullCheck(groupType));
    // The static_cast below is valid only because of this check; a class that does not derive from
    // LayoutGroup is refused before an object is made.
    if (klass == nullptr || !ScriptClassIsSubclassOf(klass, ScriptClassOf<LayoutGroup>()))
        ScriptRaise<System::ArgumentException>("A layout group type was expected");
    return static_cast<LayoutGroup*>(GUIControlStateCache::NewWithParameterlessConstructor(klass));
}

Rect GUILayoutUtility::GetRect(GUIContent* content, GUIStyle* style)
{
    return GetRect(content, style, nullptr);
}

Rect GUILayoutUtility::GetRect(GUIContent* content, GUIStyle* style,
                               ScriptArray<LayoutOption*>* options)
{
    GUIUtility::RequireOnGUI();
    return DoGetRect(
        [&]() -> LayoutEntry*
        {
            ScriptNullCheck(style);
            // For such a style one CalcSize would not settle the height, so the sizer keeps the
            // content and works the height out after the width is placed.
            if (style->get_heightDependsOnWidth())
                return ScriptNew<WordWrapSizer>(style, content, options);
            const Vector2 size = style->CalcSize(content);
            // Minimum and maximum start out equal to the content size; differing limits can come
            // only from the style or the options.
            return ScriptNew<LayoutEntry>(size.x, size.x, size.y, size.y, style, options);
        });
}

Rect GUILayoutUtility::GetRect(float width, float height, ScriptArray<LayoutOption*>* options)
{
    // Passing each size as both minimum and maximum asks for a fixed size before options, with the
    // empty style.
    return GetRect(width, width, height, height, GUIStyle::get_none(), options);
}

Rect GUILayoutUtility::GetRect(float width, float height, GUIStyle* style,
                               ScriptArray<LayoutOption*>* options)
{
    return GetRect(width, width, height, height, style, options);
}

Rect GUILayoutUtility::GetRect(float minWidth, float maxWidth, float minHeight, float maxHeight,
                               GUIStyle* style, ScriptArray<LayoutOption*>* options)
{
    return DoGetRect(
        [&]() -> LayoutEntry* {
            return ScriptNew<LayoutEntry>(minWidth, maxWidth, minHeight, maxHeight, style, options);
        });
}

Rect GUILayoutUtility::GetGridRect(ScriptArray<GUIContent*>* contents, std::int32_t columns,
                                   GUIStyle* style, ScriptArray<LayoutOption*>* options)
{
    // Written out instead of using DoGetRect because the layout event answers with an empty
    // rectangle, not the 1 by 1 dummy.
    switch (CurrentType())
    {
    case EventType::Layout:
        CurrentGroup()->Add(ScriptNew<ButtonGridSizer>(contents, columns, style, options));
        return Rect{0.0f, 0.0f, 0.0f, 0.0f};
    case EventType::Used:
        return LayoutEntry::dummyRect;
    default:
        return ScriptNullCheck(CurrentGroup()->NextEntry())->rect;
    }
}

Rect GUILayoutUtility::GetLastRect()
{
    const EventType type = CurrentType();
    // Nothing has been placed yet in a layout event, and a used event reads no entries, so neither
    // has a last rectangle. In other events, just after a nested group closes, the current group
    // is its parent and the result is that whole group's rect.
    if (type == EventType::Layout || type == EventType::Used)
        return dummyRect;
    return CurrentGroup()->LastEntryRect();
}

GUIStyle* GUILayoutUtility::get_spaceStyle()
{
    if (s_SpaceStyle == nullptr)
        s_SpaceStyle = ScriptNew<GUIStyle>();
    // Every caller receives the same object, so other changes made to it persist; only the stretch
    // flag is put back.
    GUIStyle* space = s_SpaceStyle;
    space->set_stretchWidth(false);
    return space;
}

Rect GUILayoutUtility::Internal_GetWindowRect(std::int32_t windowID)
{
    return s_GetWindowRect(windowID);
}

void GUILayoutUtility::Internal_MoveWindow(std::int32_t windowID, Rect r)
{
    // The callee gets the address of this function's own copy, which is valid only during the
    // call.
    s_MoveWindow(windowID, &r);
}
} // namespace OrvixEngine

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::LayoutCache, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrSealed);
    ORVIX_FIELDS(currentGroup, groupStack, freeAreas);
    ORVIX_CONSTRUCTOR();
}

ORVIX_SCRIPT_CLASS(OrvixEngine::GUILayoutUtility, "OrvixEngine.dll", "OrvixEngine")
{
    using C = OrvixEngine::GUILayoutUtility;
    using OrvixEngine::GUIContent;
    using OrvixEngine::GUIStyle;
    using OrvixEngine::LayoutOption;
    using OrvixEngine::Rect;
    using Options = ScriptArray<LayoutOption*>*;
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_STATIC_CONSTRUCTOR();
    ORVIX_STATIC_FIELDS(storedLayouts, storedWindows, current, dummyRect, s_SpaceStyle,
                        s_LayoutOwner);
    ORVIX_METHODS(SelectCache, BeginLayout, BeginWindowLayout, LayoutPass, FullScreenLayoutPass,
                  LayoutFreeAreas, LayoutSingleGroup, BeginLayoutGroup, EndLayoutGroup,
                  BeginLayoutArea, CreateGroup);
    // GetRect is overloaded, so each cast picks one signature; a plain list of names could not
    // tell them apart. A new overload needs its own entry here.
    builder.Method<static_cast<Rect (*)(GUIContent*, GUIStyle*)>(&C::GetRect)>("GetRect");
    builder.Method<static_cast<Rect (*)(GUIContent*, GUIStyle*, Options)>(&C::GetRect)>("GetRect");
    builder.Method<static_cast<Rect (*)(float, float, Options)>(&C::GetRect)>("GetRect");
    builder.Method<static_cast<Rect (*)(float, float, GUIStyle*, Options)>(&C::GetRect)>("GetRect");
    builder
        .Method<static_cast<Rect (*)(float, float, float, float, GUIStyle*, Options)>(&C::GetRect)>(
            "GetRect");
    ORVIX_METHODS(GetGridRect, GetLastRect, get_spaceStyle, Internal_GetWindowRect,
                  Internal_MoveWindow);
}
} // namespace
