/*
 * Gives the orchestrator an engine object of its own for the size and hash modes, separate from
 * those in the method descriptors.
 */
#include "detection/ExactEngines.h"

#include "detection/DetectionOrchestrator.h"
#include "detection/HashMatchEngine.h"
#include "detection/SizeMatchEngine.h"

namespace vizeru {

void registerExactEngines(DetectionOrchestrator& orchestrator)
{
    orchestrator.registerEngine(DuplicateMode::sizeMatch, std::make_shared<SizeMatchEngine>());
    orchestrator.registerEngine(DuplicateMode::hashMatch, std::make_shared<HashMatchEngine>());
}

} // namespace vizeru
