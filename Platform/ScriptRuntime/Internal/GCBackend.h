// The collector's own header, seen only by the runtime's .cpp files. Threads
// are registered explicitly when they attach, so the pthread redirections
// are off.
#pragma once

#define GC_THREADS 1
#define GC_NO_THREAD_REDIRECTS 1
#include <gc/gc.h>
#include <gc/gc_mark.h>
#include <gc/javaxfc.h>
