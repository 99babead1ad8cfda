// One input of the capture writer fuzz target: the bytes describe a stream of elements of
// every kind, with arbitrary times (unset, NaN, infinite, huge, negative), speeds and packet
// lengths (empty up to beyond the snap length). The capture writer saves them into memory as
// pcap or pcapng and the capture reader must read that file to its end, with every packet in
// order, its bytes (cut at the snap length), its original length and its timestamp. Shared by
// the libFuzzer target and the corpus replay test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Runs one input; returns a description of the first broken invariant, or "".
std::string RunCaptureWriterInput(const std::uint8_t* data, std::size_t size);
