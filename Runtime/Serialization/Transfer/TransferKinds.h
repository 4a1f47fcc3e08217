// The six transfer kinds, in the order of Object's transfer operations. Include
// this in the .cpp that instantiates a class's Transfer routine; headers only
// forward-declare the kinds.
#pragma once

#include "Runtime/Serialization/Transfer/Kinds/BinaryReader.h"
#include "Runtime/Serialization/Transfer/Kinds/BinaryWriter.h"
#include "Runtime/Serialization/Transfer/Kinds/ConvertingReader.h"
#include "Runtime/Serialization/Transfer/Kinds/PPtrRemapper.h"
#include "Runtime/Serialization/Transfer/Kinds/TypeTreeGenerator.h"
