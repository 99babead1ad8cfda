#pragma once

#include "platform/TickSource.h"

namespace platform {

// Installs a tick source for the lifetime of the scope and restores the previous one after;
// tests use it with a ManualTickSource.
class ScopedTickSource {
public:
    explicit ScopedTickSource(TickSource& source);
    ~ScopedTickSource();
    ScopedTickSource(const ScopedTickSource&) = delete;
    ScopedTickSource& operator=(const ScopedTickSource&) = delete;

private:
    TickSource* previous_;
};

} // namespace platform
