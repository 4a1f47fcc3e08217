// The small named object of the serialization benchmarks (a name, an int, a
// float and a vector), shared so that every benchmark reads the same data.
#pragma once

#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Core/Objects/NamedObject.h"
#include "Runtime/Core/Objects/ObjectTransfer.h"

#include <cstdint>

class BenchObject : public NamedObject
{
public:
    static constexpr int kClassID = 7;
    BenchObject(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    int GetClassID() const override { return kClassID; }
    ORVIX_DECLARE_OBJECT_TRANSFER
    std::int32_t m_Count = 0;
    float m_Speed = 0.0f;
    Vector3f m_Position;
};

// Brings the engine up to its initialised class registry, BenchObject
// included (as tests/Support/EngineStartup.h, then the classes).
void StartEngineWithBenchObject();
// The values of the index-th object: "Object <index>", index, index * 0.5,
// (1, 2, index).
void FillBenchObject(BenchObject& object, int index);
