// Shared between the Texture2D source files; no other library includes it.
#pragma once

class Object;
class Texture2D;

// Replaces every queued entry of the texture with null (the texture is going).
void ForgetPendingUpload(Texture2D* texture);
