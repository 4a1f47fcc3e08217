// Running recorded command buffers: a camera's or a light's buffers at one
// of its events, one buffer's stream, and the resolution of the targets its
// commands name. Main thread.
#pragma once

#include <cstdint>

class GlobalShaderState;
class RenderEventLists;
class RenderingCommandBuffer;
class Texture;

// Executes the event's buffers in list order; an empty list or an event out
// of range does nothing. Global properties go into state's sheet and persist.
void ExecuteCameraCommandBuffers(RenderEventLists& lists, int event, GlobalShaderState& state);

// Walks the buffer's stream with the device's matrices, render targets and
// pass stencil switch restored afterwards. Unknown or truncated records stop
// the walk with an error reported once.
void ExecuteCommandBuffer(RenderingCommandBuffer& buffer, GlobalShaderState& state);

// texture comes in as the command's referenced texture and leaves as what
// the target names: a built-in type (1-14) through the current camera, a
// temporary of the buffer by name ID, or (name ID -1) the reference itself.
// False, with a warning reported once per text, when it names nothing;
// context says which command asked.
bool ResolveCommandTarget(RenderingCommandBuffer& buffer, std::int32_t builtinType, std::int32_t nameID,
                          const char* context, Texture*& texture);
