/*
 * Wraps an unnamed POSIX semaphore used within one process and resumes waits that a signal handler
 * interrupts.
 */
#include "Runtime/Base/Sync/Semaphore.h"

#include <cerrno>
#include <ctime>

Semaphore::Semaphore()
{
    sem_init(&m_Semaphore, 0, 0);
}

Semaphore::~Semaphore()
{
    sem_destroy(&m_Semaphore);
}

void Semaphore::WaitForSignal()
{
    // A signal delivered to the thread interrupts the wait; it is not a post.
    while (sem_wait(&m_Semaphore) != 0 && errno == EINTR)
    {
    }
}

bool Semaphore::WaitForSignal(double seconds)
{
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    const long long nanoseconds = seconds > 0.0 ? static_cast<long long>(seconds * 1e9) : 0;
    deadline.tv_sec += static_cast<time_t>(nanoseconds / 1000000000);
    deadline.tv_nsec += static_cast<long>(nanoseconds % 1000000000);
    // tv_nsec must stay below one second: 0.6 s plus a wait of 0.7 s carries into 1 s and 0.3 s.
    if (deadline.tv_nsec >= 1000000000)
    {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000;
    }
    for (;;)
    {
        // The deadline is absolute, so retrying after an interruption does not lengthen the wait.
        if (sem_clockwait(&m_Semaphore, CLOCK_MONOTONIC, &deadline) == 0)
            return true;
        if (errno != EINTR)
            return false; // ETIMEDOUT
    }
}

void Semaphore::Signal()
{
    sem_post(&m_Semaphore);
}

void Semaphore::Reset()
{
    // No thread may be waiting at this point, because POSIX leaves destroying a semaphore with
    // blocked waiters undefined.
    sem_destroy(&m_Semaphore);
    sem_init(&m_Semaphore, 0, 0);
}
