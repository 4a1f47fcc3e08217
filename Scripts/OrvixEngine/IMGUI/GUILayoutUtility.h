// OrvixEngine.GUILayoutUtility: one layout cache per behaviour and per
// window (separate maps, never removed). The layout event builds the cache's
// tree and its end measures and places it; later events of the frame hand
// the placed rectangles back in call order. Used events neither take nor
// make entries for rectangles. Main thread only; nothing is locked.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Dictionary.h"
#include "Platform/ScriptRuntime/BaseLibrary/Type.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Scripts/OrvixEngine/GUILayoutStack.h"
#include "Scripts/OrvixEngine/Rect.h"

#include <cstdint>

namespace OrvixEngine
{
struct GUIContent;
struct GUIStyle;
struct LayoutGroup;
struct LayoutOption;

// The open groups of one owner and the areas laid out each on its own.
struct LayoutCache : System::Object
{
    LayoutGroup* currentGroup;
    GUILayoutStack* groupStack;
    LayoutGroup* freeAreas;

    // A fresh top group, pushed, and an empty area group.
    void Ctor();
};

struct GUILayoutUtility : System::Object
{
    using CacheMap = System::Collections::Generic::Dictionary<std::int32_t, LayoutCache*>;

    static inline ScriptStatic<CacheMap*, GUILayoutUtility> storedLayouts;
    static inline ScriptStatic<CacheMap*, GUILayoutUtility> storedWindows;
    static inline ScriptStatic<LayoutCache*, GUILayoutUtility> current;
    static inline ScriptStatic<Rect, GUILayoutUtility> dummyRect;
    // Entries of this style are spaces; made on first use.
    static inline ScriptStatic<GUIStyle*, GUILayoutUtility> s_SpaceStyle;
    // The owner of the last layout begun, for the report of a group left
    // open.
    static inline ScriptStatic<std::int32_t, GUILayoutUtility> s_LayoutOwner;
    static void StaticCtor();

    // The cache of that behaviour or window, made on first use; current
    // shares its three objects.
    static LayoutCache* SelectCache(std::int32_t id, bool isWindow);
    static void BeginLayout(std::int32_t id);
    static void BeginWindowLayout(std::int32_t windowID, GUIStyle* style,
                                  ScriptArray<LayoutOption*>* options);
    // The top group in the screen, capped by its own maxima; a group left
    // open at this point is reported once per pass.
    static void LayoutPass();
    static void FullScreenLayoutPass();
    static void LayoutFreeAreas(LayoutGroup* group);
    static void LayoutSingleGroup(LayoutGroup* group);

    // A group of groupType (LayoutGroup or derived): new in the layout and
    // used events, the stored one in others (ArgumentException when the
    // layout event had no group there).
    static LayoutGroup* BeginLayoutGroup(GUIStyle* style, ScriptArray<LayoutOption*>* options,
                                         System::Type* groupType);
    // Past the last open group the stack's empty error.
    static void EndLayoutGroup();
    static LayoutGroup* BeginLayoutArea(GUIStyle* style, System::Type* groupType);
    static LayoutGroup* CreateGroup(System::Type* groupType);

    static Rect GetRect(GUIContent* content, GUIStyle* style);
    static Rect GetRect(GUIContent* content, GUIStyle* style, ScriptArray<LayoutOption*>* options);
    static Rect GetRect(float width, float height, ScriptArray<LayoutOption*>* options);
    static Rect GetRect(float width, float height, GUIStyle* style,
                        ScriptArray<LayoutOption*>* options);
    static Rect GetRect(float minWidth, float maxWidth, float minHeight, float maxHeight,
                        GUIStyle* style, ScriptArray<LayoutOption*>* options);
    // (0, 0, 0, 0) in the layout event.
    static Rect GetGridRect(ScriptArray<GUIContent*>* contents, std::int32_t columns,
                            GUIStyle* style, ScriptArray<LayoutOption*>* options);
    static Rect GetLastRect();

    // Its stretch-width flag is cleared at every access.
    static GUIStyle* get_spaceStyle();

    static Rect Internal_GetWindowRect(std::int32_t windowID);
    static void Internal_MoveWindow(std::int32_t windowID, Rect r);
};
} // namespace OrvixEngine
