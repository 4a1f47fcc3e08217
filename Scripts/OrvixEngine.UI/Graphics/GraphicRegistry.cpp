// OrvixEngine.UI.GraphicRegistry: the per-canvas sets and registration.
#include "Scripts/OrvixEngine.UI/Graphics/GraphicRegistry.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine.UI/Graphics/Graphic.h"
#include "Scripts/OrvixEngine/Canvas.h"

namespace OrvixEngine::UI
{
// Maps each canvas to the set of graphics registered under it, through one lazily created
// instance. RegisterGraphic fills a set, UnregisterGraphic empties it, and GetGraphicsFor hands
// out the set's own list or a shared empty one.
void GraphicRegistry::StaticCtor()
{
    s_EmptyList = ScriptNew<GraphicList>();
}

void GraphicRegistry::Ctor()
{
    m_Graphics =
        ScriptNew<System::Collections::Generic::Dictionary<OrvixEngine::Canvas*, GraphicSet*>>();
}

GraphicRegistry* GraphicRegistry::get_instance()
{
    if (s_Instance == nullptr)
        s_Instance = ScriptNew<GraphicRegistry>();
    return s_Instance;
}

// A missing canvas is ignored. The set made for the first graphic stays in the dictionary after
// its last graphic leaves.
void GraphicRegistry::RegisterGraphic(OrvixEngine::Canvas* canvas, Graphic* graphic)
{
    if (OrvixEngine::Object::op_Equality(canvas, nullptr))
        return;
    auto* graphics = get_instance()->m_Graphics;
    GraphicSet* set = nullptr;
    if (!graphics->TryGetValue(canvas, set))
    {
        set = ScriptNew<GraphicSet>();
        graphics->Add(canvas, set);
    }
    set->Add(graphic);
}

// Needs the canvas used at registration; with another one the graphic stays in its old set.
void GraphicRegistry::UnregisterGraphic(OrvixEngine::Canvas* canvas, Graphic* graphic)
{
    if (OrvixEngine::Object::op_Equality(canvas, nullptr))
        return;
    GraphicSet* set = nullptr;
    if (get_instance()->m_Graphics->TryGetValue(canvas, set))
        set->Remove(graphic);
}

// Callers must only read the result: adding to the empty list would show up for all canvases
// without a set.
GraphicRegistry::GraphicList* GraphicRegistry::GetGraphicsFor(OrvixEngine::Canvas* canvas)
{
    GraphicSet* set = nullptr;
    if (canvas != nullptr && get_instance()->m_Graphics->TryGetValue(canvas, set))
        return set->items;
    return s_EmptyList;
}
} // namespace OrvixEngine::UI

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::UI::GraphicRegistry, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_STATIC_CONSTRUCTOR();
    builder.StaticField("s_Instance", &ORVIX_SELF::s_Instance, kScriptFieldPrivate);
    builder.StaticField("s_EmptyList", &ORVIX_SELF::s_EmptyList, kScriptFieldPrivate);
    ORVIX_PRIVATE_FIELDS(m_Graphics);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(get_instance, RegisterGraphic, UnregisterGraphic, GetGraphicsFor);
}
} // namespace
