// Turns a trigger record into the 91-byte payload the USB Meridian units take, and tells
// whether a record asks for any trigger action at all (used at recording start, also to pick
// the trigger-capable FPGA image).
#pragma once

#include "hw/trigger/TriggerConfiguration.h"

#include <cstdint>
#include <vector>

// Reverses the event nibbles 0..k of a sequence word, k being the highest nibble that is not
// 0xF (None), so the unit finds the last event of the sequence in bits 0-3.
std::uint16_t ReverseSequenceOrder(std::uint16_t word);

// The record's bytes with each of the four sequence words reversed; the record is unchanged.
std::vector<std::uint8_t> EncodeTriggerConfiguration(const TriggerConfiguration& record);

// True when any action set (event groups, counters, sequencers) is nonzero.
bool IsTriggerInUse(const TriggerConfiguration& record);
