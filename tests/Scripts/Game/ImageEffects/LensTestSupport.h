// What the lens and film effect tests share: one frame of an effect with
// the blit journal installed, and the engine material under a script one.
#pragma once

#include "Runtime/Camera/ImageFilters/BlitJournal.h"
#include "Runtime/Materials/Material/Material.h"
#include "Scripts/OrvixEngine/Material.h"

#include <vector>

namespace EffectTests
{
// The journal of effect's OnRenderImage (source, destination).
template <class Effect, class Source, class Destination>
const std::vector<BlitJournalEntry>& JournalFrame(BlitJournal& journal, Effect* effect,
                                                  Source* source, Destination* destination)
{
    journal.entries.clear();
    SetBlitJournal(&journal);
    effect->OnRenderImage(source, destination);
    SetBlitJournal(nullptr);
    return journal.entries;
}

inline Orvix::Material* NativeMaterial(OrvixEngine::Material* material)
{
    return static_cast<Orvix::Material*>(ScriptNullCheck(material)->GetCachedPtr());
}
} // namespace EffectTests
