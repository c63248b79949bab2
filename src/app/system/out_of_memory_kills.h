#pragma once

#include <cstdint>
#include <optional>

// How many processes the kernel's out-of-memory killer has ended since the
// system started, those of a cgroup's memory limit included (/proc/vmstat's
// oom_kill); none where the kernel does not count them. A SIGKILL that a
// process dies of is the killer's only if this count rose meanwhile: the
// signal itself is the same whoever sent it.
std::optional<std::uint64_t> out_of_memory_kills();
