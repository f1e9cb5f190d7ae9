#pragma once

// How long the machine itself holds a thread up. Slices of pure arithmetic, each about a
// millisecond on a quiet machine, run back to back on the calling thread: no program work, no
// memory to speak of, no system call. On a virtual machine the host may stop the guest's
// processors for tens of milliseconds at a time (seen here: a 1 ms slice that took up to 100 ms,
// on four processors at once); such a pause counts in the guest as processor time of whatever
// thread it stopped, and the longest slice shows what any program meets as a stall meanwhile.

#include "BenchSupport.h"

#include <QElapsedTimer>

#include <algorithm>
#include <vector>

namespace Bench {

struct Noise
{
    double usualMs = 0;     // the median slice
    double longestMs = 0;   // the longest slice
    int slices = 0;
};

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
    QElapsedTimer clock;
    for (;;) {
        clock.start();
        noiseSlice(loops);
        if (clock.nsecsElapsed() > 1000000)
            break;
        loops = loops * 3 / 2;
    }
    std::vector<double> times;
    QElapsedTimer total;
    total.start();
    while (total.elapsed() < totalMs) {
        clock.start();
        noiseSlice(loops);
        times.push_back(clock.nsecsElapsed() / 1e6);
    }
    Noise n;
    n.slices = int(times.size());
    if (!times.empty()) {
        n.usualMs = median(times);
        n.longestMs = *std::max_element(times.begin(), times.end());
    }
    return n;
}

}
