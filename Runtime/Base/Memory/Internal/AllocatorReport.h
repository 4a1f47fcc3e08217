// One error report about one pointer, formatted into a fixed buffer: the
// allocators report from inside the allocation path and cannot use strings.
#pragma once

// format holds one %p (and no other conversion); mode error, empty file.
void ReportAllocatorError(const char* format, const void* pointer);
