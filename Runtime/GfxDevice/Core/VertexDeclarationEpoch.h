// A count bumped whenever a device destroys its vertex declarations or goes
// (also one that made none: a later device may take its address). What keeps
// declaration pointers outside the device (vertex formats) drops them when
// the count changed, so a later device never gets a destroyed one's
// declaration. Any thread may read it.
#pragma once

#include <cstdint>

std::uint64_t GetVertexDeclarationEpoch();
// Called by the device cache's Clear and by every device's destructor.
void AdvanceVertexDeclarationEpoch();
