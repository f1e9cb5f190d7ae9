#pragma once

// How long the machine itself holds a thread up. Slices of pure arithmetic, each about a
// millisecond on a quiet machine, run back to back on the calling thread: no program work, no
// memory to speak of, no system call. On a virtual machine the host may stop the guest's
// processors for tens of milliseconds at a time (seen here: a 1 ms slice that took up to 100 ms,
// on four processors at once); such a pause counts in the guest as processor time of whatever
// thread it stopped, and the longest slice shows what any program meets as a stall meanwhile.

#include <algorithm>
#include <vector>

#include <time.h>

namespace Bench {

struct Noise
{
    double usualMs = 0;     // the median slice
    double longestMs = 0;   // the longest slice
    int slices = 0;
};

inline long long noiseNowNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000 + t.tv_nsec;
}

inline double noiseSlice(long loops)
{
    volatile double sink = 0;
    double s = 0;
    for (long i = 0; i < loops; ++i)
        s += double(i) * 0.5;
    sink = s;
    return sink;
}

// Slices for about totalMs on this thread.
inline Noise machineNoise(int totalMs)
{
    long loops = 1000;
    for (;;) {
        const long long t = noiseNowNs();
        noiseSlice(loops);
        if (noiseNowNs() - t > 1000000)
            break;
        loops = loops * 3 / 2;
    }
    std::vector<double> times;
    const long long end = noiseNowNs() + (long long)totalMs * 1000000;
    while (noiseNowNs() < end) {
        const long long t = noiseNowNs();
        noiseSlice(loops);
        times.push_back((noiseNowNs() - t) / 1e6);
    }
    Noise n;
    n.slices = int(times.size());
    std::sort(times.begin(), times.end());
    if (!times.empty()) {
        n.usualMs = times[times.size() / 2];
        n.longestMs = times.back();
    }
    return n;
}

}
