/*
 * Spins every thread in an empty loop until its destructor requests a stop.
 */
#include "cpu_load.h"

CpuLoad::CpuLoad(int threads)
{
    for (int t = 0; t < threads; ++t)
        threads_.emplace_back([](std::stop_token stop) {
            while (!stop.stop_requested()) {
            }
        });
}
