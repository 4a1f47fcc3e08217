// ParticleRenderer (class 26): the renderer of the older particle design. It
// draws the flat particle array of the legacy emitter on its game object as
// camera-facing, sorted, stretched, horizontal or vertical quads with a
// texture sheet driven by each particle's remaining energy. This system
// registers no legacy emitter class, so in the player the renderer loads,
// finds no emitter and stays out of the scene; an emitter is found through
// the finder installed by whoever provides one. Main thread.
#pragma once

#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Camera/Renderer/Renderer.h"

#include <cstddef>
#include <cstdint>

class LegacyParticleEmitter;
struct LegacyParticle;
namespace Orvix
{
class GameObject;
}

// The legacy emitter on a game object, or null. Null finder: none anywhere.
typedef LegacyParticleEmitter* (*LegacyEmitterFinder)(const Orvix::GameObject& gameObject);
void SetLegacyEmitterFinder(LegacyEmitterFinder finder);
LegacyParticleEmitter* FindLegacyEmitter(const Orvix::GameObject* gameObject);

// The texture-sheet frame rectangle: (u, v) of its lower left corner and size.
struct LegacySheetFrame
{
    float u, v, width, height;
};

// One corner of a legacy quad: 36 bytes, channels 0x0F.
struct LegacyParticleVertex
{
    Vector3f position;
    Vector3f normal;
    ColorRGBA32 color;
    float u, v;
};
static_assert(sizeof(LegacyParticleVertex) == 36, "the legacy quad vertex stride");

class ParticleRenderer : public Renderer
{
public:
    static constexpr int kClassID = 26;
    static constexpr std::uint32_t kVertexChannelMask = 0x0F;

    ParticleRenderer(MemoryLabel label, ObjectCreationMode mode);
    ~ParticleRenderer() override;

    // The renderer's, then the frame table.
    void OnAfterLoad(int mode) override;
    // m_MaxParticleSize and cycles not above 0 become 0; tiles below 2 become 1.
    void CheckConsistency() override;
    void Reset() override;
    int GetClassID() const override { return kClassID; }
    ORVIX_DECLARE_OBJECT_TRANSFER

    // The world matrix when the transform changed; the emitter's boxes when
    // the bounds are dirty (zero without an emitter).
    void UpdateTransformInfo() override;
    // Renderable while the emitter holds particles.
    void UpdateSceneRegistration() override;
    void Render(int subsetIndex, const ChannelAssigns& channels) override;

    // Rebuilds the frame table from the tiles.
    void BuildFrameTable();
    int GetFrameCount() const { return m_FrameCount; }
    const LegacySheetFrame* GetFrameTable() const { return m_Frames; }
    // The corners' texture coordinates for a particle of energy of start energy.
    void GetSheetCoordinates(float energy, float startEnergy, float uv[4][2]) const;

    int GetStretchParticles() const { return m_StretchParticles; }
    void SetStretchParticles(int mode) { m_StretchParticles = mode; }
    void SetTiles(int x, int y) { m_UVAnimation.xTile = x, m_UVAnimation.yTile = y; }
    void SetCycles(float cycles) { m_UVAnimation.cycles = cycles; }
    float GetLengthScale() const { return m_LengthScale; }
    float GetVelocityScale() const { return m_VelocityScale; }
    void SetVelocityScale(float scale) { m_VelocityScale = scale; }
    float GetMaxParticleSize() const { return m_MaxParticleSize; }
    void SetMaxParticleSize(float size) { m_MaxParticleSize = size; }
    float GetCameraVelocityScale() const { return m_CameraVelocityScale; }
    int GetXTile() const { return m_UVAnimation.xTile; }
    int GetYTile() const { return m_UVAnimation.yTile; }
    float GetCycles() const { return m_UVAnimation.cycles; }

    struct UVAnimation
    {
        std::int32_t xTile = 1;
        std::int32_t yTile = 1;
        float cycles = 1.0f;
        template <class TransferFunction> void Transfer(TransferFunction& transfer);
        static const char* GetTypeString() { return "UVAnimation"; }
    };

private:
    void FreeFrameTable();

    std::int32_t m_StretchParticles = 0;
    float m_LengthScale = 2.0f;
    float m_VelocityScale = 0.0f;
    float m_MaxParticleSize = 0.25f;
    UVAnimation m_UVAnimation;
    float m_CameraVelocityScale = 0.0f;
    std::int32_t m_FrameCount = 0;
    LegacySheetFrame* m_Frames = nullptr;
};

// Mode 2's order: ascending keys (farthest first), the particle records moved
// along; a gnome sort, as the keys are nearly sorted from frame to frame.
void GnomeSortLegacyParticles(float* keys, LegacyParticle* particles, std::size_t count);
