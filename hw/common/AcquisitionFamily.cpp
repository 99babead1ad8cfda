/*
 * Defines the interface's virtual destructor out of line, in one translation unit.
 */
#include "hw/common/AcquisitionFamily.h"

AcquisitionFamily::~AcquisitionFamily() = default;
