// OrvixEngine.UI.GraphicRegistry: for every canvas, the set of its enabled
// graphics, which the graphic raycaster hit-tests. Graphics register on
// enable and unregister on disable and before a parent change. Main thread.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Dictionary.h"
#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Scripts/OrvixEngine.UI/Collections/ListSet.h"

namespace OrvixEngine
{
struct Canvas;
}

namespace OrvixEngine::UI
{
struct Graphic;

struct GraphicRegistry : System::Object
{
    using GraphicSet = ListSet<Graphic*>;
    using GraphicList = System::Collections::Generic::List<Graphic*>;

    System::Collections::Generic::Dictionary<OrvixEngine::Canvas*, GraphicSet*>* m_Graphics;

    static inline ScriptStatic<GraphicRegistry*, GraphicRegistry> s_Instance;
    // Answered for a canvas without graphics.
    static inline ScriptStatic<GraphicList*, GraphicRegistry> s_EmptyList;
    static void StaticCtor();

    void Ctor();
    static GraphicRegistry* get_instance();
    static void RegisterGraphic(OrvixEngine::Canvas* canvas, Graphic* graphic);
    static void UnregisterGraphic(OrvixEngine::Canvas* canvas, Graphic* graphic);
    // The canvas's set in registration order (a removal moves the last into the gap).
    static GraphicList* GetGraphicsFor(OrvixEngine::Canvas* canvas);
};
} // namespace OrvixEngine::UI
