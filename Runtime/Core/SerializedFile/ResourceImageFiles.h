// The companion resource image files of a serialized file: the file's path, a
// "." and "resG", "res" or "resS". Each one that exists becomes image 0, 1 or
// 2; images 0 and 1 are read whole into memory, image 2 is streamed (its path
// only). Called by whoever opens the file, on its thread.
#pragma once

#include "Runtime/Core/Transfer/ResourceImage.h"

// Reads the whole file into the image (16-byte aligned, label Resource), or,
// streamed, keeps only the path. False (image reset) when the file cannot be
// read.
bool LoadResourceImage(ResourceImage& image, const char* path, bool streamed);
// Fills the set from the companions of the serialized file at path; missing
// companions leave their image empty. The number of images found.
int OpenCompanionResourceImages(const char* serializedFilePath, ResourceImageSet& images);
