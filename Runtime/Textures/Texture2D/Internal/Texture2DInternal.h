// Shared between the Texture2D source files; no other library includes it.
#pragma once

class Object;
class Texture2D;

// An error about this texture, through the engine log with its instance ID.
void ReportTextureError(const Object& texture, const char* message);
// Replaces every queued entry of the texture with null (the texture is going).
void ForgetPendingUpload(Texture2D* texture);
