#include "methods/RegisterMethods.h"

#include "audio/AudioMethod.h"
#include "detection/ExactMethods.h"
#include "perception/VisualMethod.h"
#include "semantic/SemanticMethod.h"

namespace vizeru {

void registerMethods(MethodRegistry& registry, MethodServices& services)
{
    registry.add(sizeMethod());
    registry.add(hashMethod());
    registry.add(audioMethod(services));
    registry.add(visualMethod(services));
    registry.add(semanticMethod(services));
    // The facts of every group's files, read after each run whatever its method.
    registry.addSharedFamily(CacheFamily::mediaFacts);
}

} // namespace vizeru
