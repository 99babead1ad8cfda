// One input of the capture reader fuzz target: the bytes are read as a capture file twice,
// once whole and once trickled a few bytes per read, and both readings must give the same
// records and the same error; the start-of-file survey and the bus-event mapping run on them
// too. Shared by the libFuzzer target and the corpus replay test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Runs one input; returns a description of the first broken invariant, or "".
std::string RunCaptureReaderInput(const std::uint8_t* data, std::size_t size);
