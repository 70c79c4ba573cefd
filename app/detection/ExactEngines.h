#pragma once

namespace vizeru {

class DetectionOrchestrator;

// Registers the size and hash engines; the composition root calls it next to the
// registrations of the similarity engines.
void registerExactEngines(DetectionOrchestrator& orchestrator);

} // namespace vizeru
