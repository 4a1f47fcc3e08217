// A count bumped whenever a device destroys its vertex declarations (the
// device goes). What keeps declaration pointers outside the device (vertex
// formats) drops them when the count changed, so a later device never gets a
// destroyed one's declaration. Any thread may read it.
#pragma once

#include <cstdint>

std::uint64_t GetVertexDeclarationEpoch();
