// A walk through the detection page as a person takes it, on real files, with the mouse and
// the wheel: scan a folder, open the duplicates page, scroll a long list of groups down with
// the wheel (also over sliders), switch methods while scrolled, run them, change language and
// theme from the header, press Tab through the page, and shrink the window. The window is
// captured from the screen after each step into the folder given. Meant to run under Xvfb.
//
//   detection-walk OUTPUT_DIR [CLIPS_DIR]
//   CLIPS_DIR: a few real videos copied in for the audio and visual runs (optional).
#include "BenchHost.h"

#include "detection/DetectionState.h"
#include "gui/results/DetectionPage.h"
#include "gui/results/GroupFileRow.h"
#include "gui/results/GroupHeader.h"
#include "gui/results/GroupListView.h"
#include "gui/results/ModeCard.h"
#include "gui/shell/RootView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <cstdio>

using namespace vizeru;
using namespace vizeru::bench;

namespace {

BenchHost* host = nullptr;
QString out;
int shotNumber = 0;

void settle(int ms = 150)
{
    BenchHost::waitFor([] { return false; }, ms);
}

void shot(const QString& name)
{
    settle();
    QWidget* w = host->window();
    const QString path =
        QStringLiteral("%1/%2-%3.png").arg(out).arg(++shotNumber, 2, 10, QLatin1Char('0')).arg(name);
    const QRect area = w->frameGeometry();
    if (!w->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).save(path))
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
    else
        std::printf("%s\n", qPrintable(path));
}

template <typename T = QWidget> T* find(const char* name)
{
    T* w = host->window()->findChild<T*>(QString::fromLatin1(name));
    if (!w)
        std::fprintf(stderr, "no %s\n", name);
    return w;
}

void click(QWidget* w)
{
    if (!w)
        return;
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    settle();
}

// Wheel notches (positive: down) over a point of the window, delivered to what is under it.
void wheel(QPoint inWindow, int notches)
{
    QWidget* window = host->window();
    for (int i = 0; i < std::abs(notches); ++i) {
        QWidget* target = window->childAt(inWindow);
        if (!target)
            target = window;
        const QPoint local = target->mapFrom(window, inWindow);
        QWheelEvent event(QPointF(local), QPointF(target->mapToGlobal(local)), QPoint(),
                          QPoint(0, notches > 0 ? -120 : 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // As from the window system: a wheel event that no one takes goes on to the parents.
        QSpontaneKeyEvent::setSpontaneous(&event);
        qApp->notify(target, &event); // sendEvent would take the flag off again
        settle(20);
    }
    settle();
}

DetectionPage* detectionPage()
{
    return qobject_cast<DetectionPage*>(host->app().rootView()->currentPage());
}

bool waitIdle(DetectionPage* page, int timeoutMs = 300000)
{
    settle(300);
    return BenchHost::waitFor([page] { return !page->state().isDetecting; }, timeoutMs);
}

void writeFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(content);
}

void report(const char* what, DetectionPage* page)
{
    QScrollBar* bar = page->scrollArea()->verticalScrollBar();
    const QList<GroupHeader*> headers = page->groupList()->visibleHeaders();
    std::printf("  %s: page bar %d/%d, %d groups, first header in view: %s\n", what, bar->value(),
                bar->maximum(), page->groupList()->groupCount(),
                headers.isEmpty() ? "none" : qPrintable(headers.first()->titleText()));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication qapp(argc, argv);
    const QStringList args = qapp.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: detection-walk OUTPUT_DIR [CLIPS_DIR]\n");
        return 2;
    }
    out = args.at(1);
    QDir().mkpath(out);
    BenchHost bench;
    host = &bench;

    // The library: 40 pairs of equal files (each pair its own size), 6 pairs of equal sizes
    // with different contents, and a few real clips.
    const QString library = bench.home() + QStringLiteral("/Videos");
    QDir().mkpath(library);
    for (int i = 0; i < 40; ++i) {
        const QByteArray content(4000 + i * 7, char('a' + i % 26));
        writeFile(library + QStringLiteral("/holiday %1.mp4").arg(i, 2, 10, QLatin1Char('0')), content);
        writeFile(library + QStringLiteral("/holiday %1 (copy).mp4").arg(i, 2, 10, QLatin1Char('0')),
                  content);
    }
    for (int i = 0; i < 6; ++i) {
        writeFile(library + QStringLiteral("/same size %1 a.mkv").arg(i), QByteArray(9000 + i, 'x'));
        writeFile(library + QStringLiteral("/same size %1 b.mkv").arg(i), QByteArray(9000 + i, 'y'));
    }
    if (args.size() > 2) {
        const QDir clips(args.at(2));
        for (const QString& name :
             clips.entryList({QStringLiteral("*.mp4")}, QDir::Files, QDir::Name).mid(0, 4))
            QFile::copy(clips.filePath(name), library + QLatin1Char('/') + name);
    }

    bench.start(QSize(1050, 860));
    bench.window()->move(0, 0);
    settle(500);

    // Scan as a person does: type the folder, press Scan, then Detect Duplicates.
    auto* path = find<QLineEdit>("pathLineEdit");
    path->setFocus();
    path->selectAll();
    QTest::keyClicks(path, library);
    click(find("startScanButton"));
    BenchHost::waitFor(
        [] { return find("detectDuplicatesButton") && find("detectDuplicatesButton")->isVisible(); });
    shot(QStringLiteral("scan-results"));
    click(find("detectDuplicatesButton"));
    BenchHost::waitFor([] { return detectionPage() != nullptr; });
    DetectionPage* page = detectionPage();
    waitIdle(page);
    shot(QStringLiteral("size-run-top"));
    report("size run", page);

    // Down the page with the wheel, the pointer over the middle of the window.
    const QPoint middle(525, 500);
    wheel(middle, 12);
    shot(QStringLiteral("size-run-wheel-12"));
    report("after 12 notches", page);

    // Check contents from the size note while scrolled: a hash run on those files.
    if (QWidget* check = find("checkContentsButton"); check && check->isVisible()) {
        page->scrollArea()->ensureWidgetVisible(check);
        settle();
        click(check);
        waitIdle(page);
        shot(QStringLiteral("check-contents-done"));
        report("after check contents", page);
    }

    // Hash Match over everything: far down the list, then back up to the cards and switch.
    click(page->modeCard(DuplicateMode::hashMatch));
    click(find("startDetectionButton"));
    waitIdle(page);
    shot(QStringLiteral("hash-run-top"));
    wheel(middle, 40);
    shot(QStringLiteral("hash-run-wheel-40"));
    report("hash, 40 notches down", page);
    // Up until the method cards show again (the list stays scrolled under them).
    for (int i = 0; i < 60 && page->modeCard(DuplicateMode::sizeMatch)->visibleRegion().isEmpty(); ++i)
        wheel(middle, -1);
    shot(QStringLiteral("hash-run-cards-back"));
    for (DuplicateMode mode :
         {DuplicateMode::sizeMatch, DuplicateMode::audioMatch, DuplicateMode::videoTmkPdqf,
          DuplicateMode::clipMatch, DuplicateMode::hashMatch}) {
        click(page->modeCard(mode));
        shot(QStringLiteral("switched-to-%1").arg(duplicateModeName(mode)));
        report(qPrintable(QStringLiteral("switched to ") + duplicateModeName(mode)), page);
    }

    // The wheel over the sliders of a panel changes nothing.
    click(page->modeCard(DuplicateMode::videoTmkPdqf));
    page->scrollArea()->verticalScrollBar()->setValue(0);
    settle();
    QList<QSlider*> sliders = page->findChildren<QSlider*>();
    sliders.erase(std::remove_if(sliders.begin(), sliders.end(), [](QSlider* s) { return !s->isVisible(); }),
                  sliders.end());
    if (!sliders.isEmpty()) {
        QSlider* slider = sliders.first();
        page->scrollArea()->ensureWidgetVisible(slider);
        settle();
        const int before = slider->value();
        wheel(slider->mapTo(bench.window(), slider->rect().center()), 3);
        std::printf("  wheel over %s: value %d -> %d\n", qPrintable(slider->objectName()), before,
                    slider->value());
        shot(QStringLiteral("wheel-over-slider"));
    }

    // The similarity methods on the real clips: progress and results.
    for (DuplicateMode mode : {DuplicateMode::audioMatch, DuplicateMode::videoTmkPdqf}) {
        page->scrollArea()->verticalScrollBar()->setValue(0);
        click(page->modeCard(mode));
        click(find("startDetectionButton"));
        settle(1500);
        shot(QStringLiteral("%1-progress").arg(duplicateModeName(mode)));
        waitIdle(page);
        shot(QStringLiteral("%1-done").arg(duplicateModeName(mode)));
        if (page->groupList()->groupCount() > 0) {
            page->groupList()->showGroup(0);
            settle(3000); // the frames of the rows
            shot(QStringLiteral("%1-groups").arg(duplicateModeName(mode)));
        }
        report(qPrintable(duplicateModeName(mode)), page);
    }
    click(page->modeCard(DuplicateMode::clipMatch));
    shot(QStringLiteral("semantic-without-model"));

    // Language and theme from the header, with the list scrolled.
    click(page->modeCard(DuplicateMode::hashMatch));
    wheel(middle, 15);
    for (const char* control :
         {"languageButton", "themeToggleSwitch", "languageButton", "themeToggleSwitch"}) {
        page->scrollArea()->verticalScrollBar()->setValue(0);
        click(find(control));
        shot(QStringLiteral("header-%1-top").arg(QLatin1String(control)));
        wheel(middle, 15);
        shot(QStringLiteral("header-%1-scrolled").arg(QLatin1String(control)));
        report(control, page);
    }

    // Tab through the top of the page: the ring shows where the keyboard is.
    page->scrollArea()->verticalScrollBar()->setValue(0);
    bench.window()->activateWindow();
    settle();
    page->findChild<QWidget*>(QStringLiteral("backButton"))->setFocus(Qt::TabFocusReason);
    for (int i = 1; i <= 24; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (i % 6 == 0) {
            shot(QStringLiteral("tab-%1").arg(i));
            std::printf("  tab %d: %s\n", i,
                        QApplication::focusWidget() ? qPrintable(QApplication::focusWidget()->objectName())
                                                    : "none");
        }
    }

    // From the buttons above the groups, Tab goes on into the first card, in a window small
    // enough that the cards start below it.
    bench.window()->resize(800, 600);
    page->scrollArea()->verticalScrollBar()->setValue(0);
    settle();
    bench.window()->activateWindow();
    settle();
    page->findChild<QWidget*>(QStringLiteral("backButton"))->setFocus(Qt::TabFocusReason);
    QStringList order;
    for (int i = 1; i <= 40; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        QString name = focus ? focus->objectName() : QStringLiteral("none");
        for (QWidget* w = focus; w; w = w->parentWidget())
            if (auto* row = qobject_cast<GroupFileRow*>(w)) {
                name += QLatin1Char('@') + row->file().name;
                break;
            }
        order << name;
        if (name == QLatin1String("resetSelectionButton") || name.contains(QLatin1Char('@')))
            shot(QStringLiteral("800x600-tab-%1").arg(i));
    }
    std::printf("  800x600, Tab from Back: %s\n", qPrintable(order.join(QStringLiteral(", "))));

    // Smaller windows, in both languages and themes.
    for (QSize size : {QSize(1050, 860), QSize(900, 700), QSize(800, 600)}) {
        bench.window()->resize(size);
        for (const bool dark : {false, true})
            for (const bool chinese : {false, true}) {
                bench.app().settings().change([&](AppSettings& s) {
                    s.theme_mode = dark ? ThemeMode::dark : ThemeMode::light;
                    s.locale = chinese ? AppLocale::zh : AppLocale::en;
                });
                const QString tag = QStringLiteral("%1x%2-%3-%4")
                                        .arg(size.width())
                                        .arg(size.height())
                                        .arg(dark ? "dark" : "light", chinese ? "zh" : "en");
                page->scrollArea()->verticalScrollBar()->setValue(0);
                shot(tag + QStringLiteral("-top"));
                wheel(QPoint(size.width() / 2, std::min(middle.y(), size.height() / 2)), 8);
                shot(tag + QStringLiteral("-scrolled"));
                QScrollBar* bar = page->scrollArea()->verticalScrollBar();
                bar->setValue(bar->maximum());
                shot(tag + QStringLiteral("-end"));
            }
    }
    return 0;
}
