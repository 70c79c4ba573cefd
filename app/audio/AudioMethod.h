#pragma once

#include "detection/DetectionMethod.h"

namespace vizeru {

// Similar sound tracks (Chromaprint fingerprints through fpcalc).
DetectionMethod audioMethod(MethodServices& services);

} // namespace vizeru
