#pragma once

// The CPU time that the calling thread has used, in seconds: what a reading
// costs, whatever else the machine is doing meanwhile.
double thread_cpu_seconds();
