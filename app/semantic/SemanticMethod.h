#pragma once

#include "detection/DetectionMethod.h"

namespace vizeru {

// Similar visual meaning (embeddings of an installed model package). Its services (the
// SemanticServices of ClipMatchEngine.h) ride in the descriptor for its panel.
DetectionMethod semanticMethod(MethodServices& services);

} // namespace vizeru
