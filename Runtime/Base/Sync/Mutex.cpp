#include "Runtime/Base/Sync/Mutex.h"

Mutex::Mutex()
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_Mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

Mutex::~Mutex()
{
    pthread_mutex_destroy(&m_Mutex);
}

namespace
{
// Tries before sleeping: the engine's locks are held for a few hundred
// cycles, and a sleep and wake-up in the kernel cost far more than that.
constexpr int kSpinTries = 64;

void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}
} // namespace

void Mutex::Lock()
{
    for (int attempt = 0; attempt < kSpinTries; ++attempt)
    {
        if (pthread_mutex_trylock(&m_Mutex) == 0)
            return;
        CpuRelax();
    }
    pthread_mutex_lock(&m_Mutex);
}

void Mutex::Unlock()
{
    pthread_mutex_unlock(&m_Mutex);
}

bool Mutex::TryLock()
{
    return pthread_mutex_trylock(&m_Mutex) == 0;
}
