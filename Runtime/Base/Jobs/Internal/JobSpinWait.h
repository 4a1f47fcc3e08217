// The pause used by every spin of the scheduler. The first spins only hint
// the processor; after that the thread gives up its time slice, so a spinner
// on a machine with fewer cores than threads cannot starve the thread it is
// waiting for.
#pragma once

#include <sched.h>

class JobSpinWait
{
public:
    void Spin()
    {
        if (m_Spins < kPauseSpins)
        {
            ++m_Spins;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#elif defined(__aarch64__)
            asm volatile("yield");
#endif
        }
        else
        {
            sched_yield();
        }
    }
    void Reset()
    {
        m_Spins = 0;
    }

private:
    static constexpr int kPauseSpins = 64;
    int m_Spins = 0;
};
