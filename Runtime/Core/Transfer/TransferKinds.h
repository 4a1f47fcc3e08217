// The six transfer kinds, in the order of Object's transfer operations. Include
// this in the .cpp that instantiates a class's Transfer routine; headers only
// forward-declare the kinds.
#pragma once

#include "Runtime/Core/Transfer/Kinds/BinaryReader.h"
#include "Runtime/Core/Transfer/Kinds/BinaryWriter.h"
#include "Runtime/Core/Transfer/Kinds/ConvertingReader.h"
#include "Runtime/Core/Transfer/Kinds/PPtrRemapper.h"
#include "Runtime/Core/Transfer/Kinds/TypeTreeGenerator.h"
