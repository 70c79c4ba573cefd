#pragma once

#include "detection/DetectionMethod.h"

namespace vizeru {

// Every detection method, in the order the page offers them. The window and the command
// line both call this; a new method is one line here.
void registerMethods(MethodRegistry& registry, MethodServices& services);

} // namespace vizeru
