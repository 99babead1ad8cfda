/*
 * Defines the interface's virtual destructor out of line, in one place.
 */
#include "hw/common/StopCaptureSender.h"

StopCaptureSender::~StopCaptureSender() = default;
