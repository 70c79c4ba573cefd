#pragma once

#include "detection/DetectionMethod.h"

namespace vizeru {

// Similar pictures over time (TMK+PDQF video hashes and the query programs).
DetectionMethod visualMethod(MethodServices& services);

} // namespace vizeru
