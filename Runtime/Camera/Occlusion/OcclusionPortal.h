// The scene component that gates one tome portal (class 41). The class is
// not registered in this engine, so scene files never make one and the
// occlusion module leaves every portal open; the module still reads any
// portal object it finds and writes its portal index. Main thread.
#pragma once

#include "Runtime/Core/Scene/GameObject/Component.h"

#include <cstdint>

class OcclusionPortal : public Orvix::Component
{
public:
    static constexpr int kClassID = 41;

    OcclusionPortal(MemoryLabel label, ObjectCreationMode mode) : Orvix::Component(label, mode) {}
    int GetClassID() const override { return kClassID; }

    // Open without a game object or while the game object is not active in
    // the hierarchy; otherwise the open flag.
    bool IsOpen() const;

    void SetOpenFlag(bool open) { m_Open = open ? 1 : 0; }
    std::int32_t GetPortalIndex() const { return m_PortalIndex; }
    void SetPortalIndex(std::int32_t index) { m_PortalIndex = index; }

private:
    std::uint8_t m_Open = 1;
    std::int32_t m_PortalIndex = -1;
};
