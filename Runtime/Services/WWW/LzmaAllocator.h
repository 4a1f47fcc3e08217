// The allocation functions the LZMA decoder of web streams uses. Plain
// 16-byte aligned allocations that may answer null (the decoder reports
// that); the web-stream reader will keep its large dictionary block here.
// Any thread.
#pragma once

#include <cstddef>

void* LzmaAlloc(std::size_t size);
void LzmaFree(void* pointer);
