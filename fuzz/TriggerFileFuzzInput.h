// One input of the trigger file fuzz target: the bytes are read as a trigger configuration
// file into a fresh record, every item is read back and the record is encoded. Shared by the
// libFuzzer target and the corpus replay test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Runs one input; returns a description of the first broken record invariant, or "".
std::string RunTriggerFileInput(const std::uint8_t* data, std::size_t size);
