#pragma once

#include <thread>
#include <vector>

// Threads that keep cores busy for as long as this lives, as other work on a
// shared machine does: what a reading must not depend on.
class CpuLoad {
public:
    explicit CpuLoad(int threads);

private:
    std::vector<std::jthread> threads_;  // stopped and joined first thing at the end
};
