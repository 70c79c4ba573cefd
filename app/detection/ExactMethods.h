#pragma once

#include "detection/DetectionMethod.h"

namespace vizeru {

// The two methods that compare bytes: equal size, equal SHA-256.
DetectionMethod sizeMethod();
DetectionMethod hashMethod();

} // namespace vizeru
