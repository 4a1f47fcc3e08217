/*
 * Keeps the listed lights on an intrusive circular list: each light carries its own link, and the
 * manager's head link closes the ring, so an empty list is a head that points at itself and a walk
 * ends on meeting the head.
 */
#include "Runtime/Lighting/Light/LightManager.h"

#include "Runtime/Lighting/Light/Light.h"

#include <memory>

namespace
{
// Constant-initialised: no start-up order to depend on.
std::unique_ptr<LightManager> s_LightManager;
} // namespace

LightManager::~LightManager()
{
    while (m_Lights.GetNext() != &m_Lights)
        m_Lights.GetNext()->RemoveFromList();
    m_Lights.RemoveFromList();
}

void LightManager::AddLight(Light& light)
{
    ListElement& link = light;
    if (&link == &m_Lights)
        return;
    link.RemoveFromList();
    link.InsertBefore(m_Lights);
}

void LightManager::RemoveLight(Light& light)
{
    static_cast<ListElement&>(light).RemoveFromList();
}

Light* LightManager::First() const
{
    ListElement* first = m_Lights.GetNext();
    // The head is a bare ListElement and no Light, so it must be ruled out before the cast, which
    // also shifts the pointer from the link to the light.
    return first != &m_Lights ? static_cast<Light*>(first) : nullptr;
}

Light* LightManager::Next(const Light& light) const
{
    ListElement* next = static_cast<const ListElement&>(light).GetNext();
    return next != nullptr && next != &m_Lights ? static_cast<Light*>(next) : nullptr;
}

int LightManager::Count() const
{
    int count = 0;
    for (const ListElement* link = m_Lights.GetNext(); link != &m_Lights; link = link->GetNext())
        ++count;
    return count;
}

LightManager* GetLightManagerPtr()
{
    return s_LightManager.get();
}

LightManager& GetLightManager()
{
    return *s_LightManager;
}

void CreateLightManager()
{
    if (s_LightManager == nullptr)
        s_LightManager = std::make_unique<LightManager>();
}

void DestroyLightManager()
{
    s_LightManager.reset();
}
