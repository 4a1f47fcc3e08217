// OrvixEngine.NativePointerHandle: equality, hash and registration.
#include "Scripts/OrvixEngine/IMGUI/NativePointerHandle.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"

namespace OrvixEngine
{
// Compares and hashes handles by their native pointer alone: the instance methods reduce to
// op_Equality and a fold of the pointer, and a null handle is read as a null pointer, so neither
// side needs a check beforehand.
bool NativePointerHandle::op_Equality(NativePointerHandle* a, NativePointerHandle* b)
{
    const void* left = a != nullptr ? a->m_Ptr : nullptr;
    const void* right = b != nullptr ? b->m_Ptr : nullptr;
    return left == right;
}

bool NativePointerHandle::Equals_Impl(System::Object* other)
{
    return op_Equality(this, ScriptAs<NativePointerHandle>(other));
}

std::int32_t NativePointerHandle::GetHashCode_Impl()
{
    // The pointer's two halves folded, as the runtime hashes a native int.
    const auto bits = reinterpret_cast<std::uintptr_t>(m_Ptr);
    // For a pointer value of 0x0000000100000002 the halves are 1 and 2, which gives the hash 1 ^ 2
    // = 3; a null pointer hashes to 0.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits) ^
                                     static_cast<std::uint32_t>(bits >> 32));
}
} // namespace OrvixEngine

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::NativePointerHandle, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_PRIVATE_FIELDS(m_Ptr);
    ORVIX_METHODS(op_Equality, op_Inequality);
    ORVIX_OVERRIDES(Equals, GetHashCode);
}
} // namespace
