#pragma once

namespace vizeru {

class Application;

// The settings panels of the detection methods, one line each (a method without settings
// has none).
void registerMethodPanels(Application& app);

} // namespace vizeru
