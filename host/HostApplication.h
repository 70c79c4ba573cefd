#pragma once

#include <QApplication>

namespace vizeru {

// The host's Qt application. Every slot, timer and posted function of the window thread runs
// inside notify(): an exception that a handler let through ends there, logged, instead of
// unwinding through Qt's event loop (which is undefined and ends the program).
class HostApplication final : public QApplication
{
public:
    HostApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace vizeru
