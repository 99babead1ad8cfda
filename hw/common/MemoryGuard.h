#pragma once

// The acquisition loop's two memory guards, checked on every pass: a recording stops before
// the process or the system runs out of committed memory. Each thread reads the figures again
// once 100 ms of the millisecond tick count have passed and reuses them in between.

// True while the process's committed private memory is at most limitPercent of 2 GiB (or when
// it cannot be read).
bool CheckProcessMemory(float limitPercent);

// True while the system's commit use is at most 98 % of limitPercent of its commit limit (or
// when it cannot be read).
bool CheckSystemMemory(float limitPercent);
