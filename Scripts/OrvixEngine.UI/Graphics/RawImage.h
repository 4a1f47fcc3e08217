// OrvixEngine.UI.RawImage (menu "UI/Raw Image"): draws a texture, or the part
// of it a uv rectangle selects, as one quad over its rect; no sprite data,
// no layout sizes, no hit test of its own. Main thread.
#pragma once

#include "Scripts/OrvixEngine.UI/Graphics/Masking.h"
#include "Scripts/OrvixEngine/Rect.h"

namespace OrvixEngine
{
struct Texture;
}

namespace OrvixEngine::UI
{
struct RawImage : ClippableGraphic
{
    OrvixEngine::Texture* m_Texture;
    Rect m_UVRect;

    void Ctor();
    OrvixEngine::Texture* get_texture() { return m_Texture; }
    void set_texture(OrvixEngine::Texture* value);
    Rect get_uvRect() { return m_UVRect; }
    void set_uvRect(Rect value);

    OrvixEngine::Texture* get_mainTexture_Impl();
    void MatchNativeSize_Impl();
    void OnPopulateMesh_Impl(VertexHelper* helper);
};
} // namespace OrvixEngine::UI
