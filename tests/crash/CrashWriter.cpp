// crash_writer KIND HOME VERSION [STEP before|after LOG]
// crash_writer KIND HOME VERSION fanout LOG
//
// Writes one version of a stored file of KIND below the private home HOME with the
// application's own writer. With STEP, the write is the armed one: the process kills itself
// with SIGKILL at that step of the write (see StepKill.h); exit 0 means the write had fewer
// steps. With fanout, one child per kill point carries on from the first step, as standard
// input asks (see armFanOut). Exit 3 when the writer failed, 2 on bad arguments.
#include "CrashCases.h"
#include "StepKill.h"

#include <QCoreApplication>
#include <cstdio>
#include <exception>

using namespace vizeru::test;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const bool fanOut = args.size() == 6 && args[4] == QLatin1String("fanout");
    if (args.size() != 4 && args.size() != 7 && !fanOut)
        return 2;
    const auto kind = crash::kindFromName(args[1]);
    if (!kind)
        return 2;
    const crash::Layout layout(args[2]);
    const int version = args[3].toInt();
    int code = 0;
    try {
        const QByteArray log = args.last().toLocal8Bit();
        if (fanOut)
            stepkill::armFanOut(log.constData());
        else if (args.size() == 7)
            stepkill::arm(args[4].toInt(),
                          args[5] == QLatin1String("after") ? stepkill::When::after : stepkill::When::before,
                          log.constData());
        crash::writeVersion(*kind, layout, version);
        stepkill::disarm();
    } catch (const std::exception& e) {
        stepkill::disarm();
        std::fprintf(stderr, "crash_writer: %s\n", e.what());
        code = 3;
    }
    if (stepkill::isFanOutChild())
        stepkill::endChild(code);
    return code;
}
