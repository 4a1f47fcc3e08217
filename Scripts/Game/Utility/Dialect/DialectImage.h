// The image of the game's scripts written in the engine's second dialect:
// "Kelvandor.Dialect.dll", namespace Kelvandor.Dialect. Every instance method
// of its classes is registered virtual, as every method of that dialect is
// overridable.
#pragma once

namespace Kelvandor::Dialect
{
inline constexpr const char* kDialectImage = "Kelvandor.Dialect.dll";
inline constexpr const char* kDialectNamespace = "Kelvandor.Dialect";
} // namespace Kelvandor::Dialect
