// The binding registry: native bodies of the scripting API under their full
// text names ("OrvixEngine.Transform::INTERNAL_get_position"), ordered by
// byte-wise comparison. The engine fills it at start-up; script code resolves
// a name once per binding and caches the address. Any thread; the map locks
// itself (resolution happens once per binding, so the lock is off the hot
// path).
#pragma once

// Inserts or replaces (the last registration wins). Null name or body is
// reported and ignored.
void RegisterInternalCall(const char* name, const void* body);
// The full name first; failing that, when the name contains "(", the name cut
// at its first "(". Null when both fail.
const void* ResolveInternalCall(const char* name);
int GetInternalCallCount();
