#pragma once

// What a hardware family plugs into the AcquisitionEngine: its device object and the requests
// and decoder the shared acquisition loop calls at each of its steps. Every hook runs on the
// acquisition thread. A hook may throw CPnpException (reported as a fatal error) or any other
// exception (reported as a warning with UnexpectedExceptionText); either way the loop runs its
// end sequence.

#include <cstdint>

class FamilyDevice;

class AcquisitionFamily {
public:
    virtual ~AcquisitionFamily();

    // The unit's device object; the engine reads its "DATAIN" pipe and closes the whole device
    // object at the end of every run.
    virtual FamilyDevice& AcquisitionDevice() = 0;

    // Before the reads are posted: put the unit in a known, non-capturing state.
    virtual void PrepareCapture() = 0;
    // After every read has been posted: start capturing.
    virtual void StartCapture() = 0;
    // Every 500 ms or more while the loop runs: write the family's probe.
    virtual void WriteProbe() = 0;
    // One completed read: bufferIndex is its buffer's place in posting order (0 ... 4095), the
    // bytes stay valid until the call returns. False ends the recording; the decoder has then
    // already stopped the unit and reported why.
    virtual bool DecodeTransfer(std::uint32_t bufferIndex, const std::uint8_t* bytes,
                                std::uint32_t count) = 0;
    // At the end of every run: the family's end requests, in order. The engine then cancels
    // the pending I/O on "DATAIN" itself; a family with more pipes cancels those here.
    virtual void SendEndRequests() = 0;

    // Detail text of the warning reported for an exception that is not a CPnpException.
    virtual const wchar_t* UnexpectedExceptionText() const = 0;
};
