/*
 * Ties detection methods to their settings panels by handing the Application one entry per method.
 * An entry holds a factory for the panel and two callbacks that later receive the panel it built.
 */
#include "gui/shell/MethodPanels.h"

#include "gui/audio/AudioSettingsPanel.h"
#include "gui/perception/VisualPerceptionPanel.h"
#include "gui/results/DetectionPage.h"
#include "gui/semantic/SemanticPanel.h"
#include "gui/shell/Application.h"

namespace vizeru {

void registerMethodPanels(Application& app)
{
    // This panel needs no refresh on opening or on being chosen, so both callbacks stay empty.
    app.registerModePanel(DuplicateMode::audioMatch, {[](Application& a, DetectionPage& page) -> QWidget* {
                                                          return new AudioSettingsPanel(a, page.state());
                                                      },
                                                      {},
                                                      {}});
    app.registerModePanel(DuplicateMode::videoTmkPdqf, {[](Application&, DetectionPage& page) -> QWidget* {
                                                            return new VisualPerceptionPanel(page);
                                                        },
                                                        {},
                                                        {}});
    // The model lists are fetched when the page opens, and again on choosing the method when
    // no published list has arrived yet.
    app.registerModePanel(
        DuplicateMode::clipMatch,
        {[](Application& a, DetectionPage& page) -> QWidget* { return new SemanticPanel(a, page.state()); },
         [](QWidget* panel) { static_cast<SemanticPanel*>(panel)->refreshSemanticState(true); },
         [](QWidget* panel) {
             // The cast relies on the factory of this same entry having built a SemanticPanel;
             // change both together. Choosing the method passes true only while published() is
             // empty, whereas opening the page passes true regardless.
             auto* semantic = static_cast<SemanticPanel*>(panel);
             semantic->refreshSemanticState(semantic->published().isEmpty());
         }});
}

} // namespace vizeru
