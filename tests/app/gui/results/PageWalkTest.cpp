// Every page walked as a person does, in both languages and themes: no English left in the
// Chinese interface (texts built in code included), icons that stand out from what they are
// drawn on, a ring around whichever control the keyboard reaches, and Tab in reading order.
#include "ResultsFixture.h"

#include "gui/results/GroupFileRow.h"
#include "gui/results/GroupListView.h"
#include "gui/results/ModeCard.h"
#include "gui/results/ModeCardsBox.h"
#include "gui/shell/ElidedLabel.h"
#include "gui/shell/FocusRing.h"
#include "gui/shell/GradientWidgets.h"
#include "gui/shell/Theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <cmath>
#include <functional>

using namespace vizeru;
using namespace vizeru::test;

namespace {

// Two hash groups and a size group, so that every part of the detection page shows.
const QList<std::pair<QString, QByteArray>> kLibrary = {
    {"a1.mp4", QByteArray(3000, 'a')}, {"a2.mp4", QByteArray(3000, 'a')}, {"b1.mp4", QByteArray(2000, 'b')},
    {"b2.mkv", QByteArray(2000, 'b')}, {"c1.mp4", QByteArray(1000, 'c')}, {"c2.mp4", QByteArray(1000, 'd')},
};

double luminance(const QColor& c)
{
    auto channel = [](double v) {
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

// The contrast ratio of two colours (1 to 21).
double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

int distance(const QColor& a, const QColor& b)
{
    return std::max(
        {std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

// The most frequent colour among the pixels that pass the filter (fully opaque ones for icons).
QColor dominant(const QImage& image, const std::function<bool(const QColor&)>& take)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (take(c))
                ++counts[c.rgb()];
        }
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    return most < 0 ? QColor() : QColor::fromRgb(best);
}

class PageWalkTest : public ResultsFixture
{
protected:
    // Calls check on each page state a person meets: the detection page with each method
    // chosen (its settings panel shown), then the scan results page, then the scan page.
    // setUp runs once the application is up, before the first page is checked.
    void walkPages(const std::function<void()>& setUp, const std::function<void(const QString& where)>& check)
    {
        writeVideos(kLibrary);
        openPage();
        setUp();
        runDetection(); // hash groups: the summary and the cards show
        for (ModeCard* card : page->modeCards()->cards()) {
            h.click(card);
            settle();
            check(QStringLiteral("detection page, ") + duplicateModeName(card->mode()));
        }
        h.click(page->modeCard(DuplicateMode::hashMatch));
        settle();
        h.root()->pop();
        settle();
        check(QStringLiteral("scan results page"));
        h.root()->pop();
        settle();
        check(QStringLiteral("scan page"));
    }

    void setDark(bool dark)
    {
        h.app().settings().change(
            [dark](AppSettings& s) { s.theme_mode = dark ? ThemeMode::dark : ThemeMode::light; });
        settle();
    }

    // What the window shows of a widget (its parents' backgrounds included).
    QImage shot(QWidget* w, int margin = 0)
    {
        QWidget* window = h.window();
        const QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
        return window->grab(r.adjusted(-margin, -margin, margin, margin)).toImage();
    }

    QList<QWidget*> shownControls(QWidget* scope)
    {
        QList<QWidget*> out;
        for (QWidget* w : scope->findChildren<QWidget*>())
            if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
                out << w;
        return out;
    }

    // Scrolls the page until the widget is in the window.
    static void bringIntoView(QWidget* w)
    {
        for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(p)) {
                area->ensureWidgetVisible(w, 8, 8);
                break;
            }
        settle();
    }
};

} // namespace

TEST_F(PageWalkTest, NoEnglishIsLeftInTheChineseInterface)
{
    // Names the Chinese interface keeps as they are: the product, methods, formats, units of
    // size, file and host names, paths.
    static const QRegularExpression kept(QStringLiteral(
        "Vantrel|FAISS|TMK|PDQF|CLIP|SHA-256|Demo|\\bC[12]\\b|"
        "\\b(MKV|MP4|AVI|MOV|WMV|FLV|WEBM|3GP|F4V|M2TS|M4V|MPEG|MPG|MTS|RMVB|RM|TS|VOB|OGV|ASF|DIVX)\\b|"
        "\\b[0-9.]+ ?(B|KB|MB|GB|TB)\\b|\\b[0-9.]+%|\\b[a-z0-9_-]+(\\.[a-z0-9_-]+)+\\b|/[^ <]*|<[^>]*>"));
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]+"));
    // A number with an English unit of time (built in code without the translation), which the
    // file-name pattern above would otherwise take for a name ("8.0s"). The audio chunk chips
    // ("60s" to "180s", and the fast mode's "120s") read the same in both languages.
    static const QRegularExpression seconds(QStringLiteral("\\b[0-9]+(\\.[0-9]+)? ?(s|ms)\\b"));
    static const QRegularExpression chipsWithSeconds(QStringLiteral("^audio(Chunk[0-9]+|ModeFast120)Chip$"));
    auto onAChipWithSeconds = [](QWidget* w) {
        for (QWidget* p = w; p; p = p->parentWidget())
            if (chipsWithSeconds.match(p->objectName()).hasMatch())
                return true;
        return false;
    };
    walkPages([&] { setChinese(true); },
              [&](const QString& where) {
                  for (QWidget* w : h.root()->currentPage()->findChildren<QWidget*>()) {
                      if (!w->isVisible())
                          continue;
                      QStringList texts{w->toolTip(), w->accessibleName()};
                      if (auto* label = qobject_cast<QLabel*>(w))
                          texts << label->text();
                      else if (auto* button = qobject_cast<QAbstractButton*>(w))
                          texts << button->text();
                      else if (auto* gradient = qobject_cast<GradientLabel*>(w))
                          texts << gradient->text();
                      else if (auto* elided = qobject_cast<ElidedLabel*>(w))
                          texts << elided->text();
                      else if (auto* edit = qobject_cast<QLineEdit*>(w))
                          texts << edit->placeholderText();
                      for (QString rest : std::as_const(texts)) {
                          const QString text = rest;
                          if (onAChipWithSeconds(w))
                              rest.remove(seconds);
                          const QRegularExpressionMatch unit = seconds.match(rest);
                          EXPECT_FALSE(unit.hasMatch())
                              << where.toStdString() << ", " << w->objectName().toStdString() << ": \""
                              << text.toStdString() << "\" gives \"" << unit.captured().toStdString() << "\"";
                          rest.remove(kept);
                          const QRegularExpressionMatch word = latin.match(rest);
                          EXPECT_FALSE(word.hasMatch())
                              << where.toStdString() << ", " << w->objectName().toStdString() << ": \""
                              << text.toStdString() << "\" keeps \"" << word.captured().toStdString() << "\"";
                      }
                  }
              });
}

TEST_F(PageWalkTest, IconsStandOutFromTheirBackgroundsInBothThemes)
{
    walkPages([] {},
              [&](const QString& page) {
                  for (const bool dark : {false, true}) {
                      setDark(dark);
                      const QString where =
                          page + (dark ? QStringLiteral(", dark") : QStringLiteral(", light"));
                      for (QAbstractButton* b : h.root()->currentPage()->findChildren<QAbstractButton*>()) {
                          if (!b->isVisible() || !b->isEnabled() || b->icon().isNull())
                              continue;
                          bringIntoView(b);
                          if (!b->isVisible() || b->visibleRegion().isEmpty())
                              continue;
                          const QImage icon = b->icon().pixmap(b->iconSize(), QIcon::Normal).toImage();
                          const QColor ink = dominant(icon, [](const QColor& c) { return c.alpha() > 200; });
                          ASSERT_TRUE(ink.isValid()) << b->objectName().toStdString();
                          // What the icon is drawn on: the commonest colour of the button that is not the
                          // icon's.
                          const QColor ground =
                              dominant(shot(b), [&ink](const QColor& c) { return distance(c, ink) > 8; });
                          EXPECT_GE(contrast(ink, ground), 3.0)
                              << where.toStdString() << ": " << b->objectName().toStdString() << " "
                              << b->text().toStdString() << " icon " << ink.name().toStdString() << " on "
                              << ground.name().toStdString();
                      }
                  }
              });
}

TEST_F(PageWalkTest, TheKeyboardFocusShowsARingOnEveryControlInBothThemes)
{
    walkPages([] {},
              [&](const QString& page) {
                  for (const bool dark : {false, true}) {
                      setDark(dark);
                      const QString where =
                          page + (dark ? QStringLiteral(", dark") : QStringLiteral(", light"));
                      h.window()->activateWindow();
                      ASSERT_TRUE(QTest::qWaitForWindowActive(h.window()));
                      const QList<QWidget*> controls = shownControls(h.root()->currentPage());
                      ASSERT_FALSE(controls.isEmpty());
                      for (QWidget* control : controls) {
                          // Rows of the group list are reused as the page scrolls; one may have left the
                          // view.
                          if (!control->isVisible())
                              continue;
                          SCOPED_TRACE(where.toStdString() + ": " + control->metaObject()->className() + " " +
                                       control->objectName().toStdString());
                          bringIntoView(control);
                          if (control->visibleRegion().isEmpty())
                              continue;
                          control->clearFocus();
                          settle();
                          const QImage before = shot(control, 4);
                          control->setFocus(Qt::TabFocusReason);
                          settle();
                          ASSERT_TRUE(control->hasFocus());
                          const QImage after = shot(control, 4);
                          ASSERT_EQ(before.size(), after.size());
                          // The ring changes a clear line of pixels around the control.
                          int changed = 0;
                          for (int y = 0; y < after.height(); ++y)
                              for (int x = 0; x < after.width(); ++x)
                                  if (distance(before.pixelColor(x, y), after.pixelColor(x, y)) > 60)
                                      ++changed;
                          EXPECT_GE(changed, control->width() + control->height());
                      }
                      // A click gives the focus without the ring.
                      QWidget* control = controls.first();
                      control->clearFocus();
                      control->setFocus(Qt::MouseFocusReason);
                      settle();
                      QWidget* ring = h.window()->findChild<QWidget*>(QStringLiteral("focusRing"));
                      EXPECT_TRUE(!ring || !ring->isVisible());
                  }
              });
}

TEST_F(PageWalkTest, TabFollowsTheDetectionPageInReadingOrder)
{
    writeVideos(kLibrary);
    for (int i = 0; i < 30; ++i) {
        // Groups enough to scroll: each pair of its own size.
        const QByteArray content(4000 + i, char('e' + i % 20));
        writeFile(path(QStringLiteral("g%1a.mp4").arg(i, 2, 10, QLatin1Char('0'))), content);
        writeFile(path(QStringLiteral("g%1b.mp4").arg(i, 2, 10, QLatin1Char('0'))), content);
    }
    openPage();
    h.resizeWindow(1050, 860);
    settle();
    // Rows are reused as the list scrolls: down to the end and back up.
    GroupListView* list = page->groupList();
    ASSERT_TRUE(list->showGroup(list->groupCount() - 1));
    ASSERT_TRUE(list->showGroup(0));
    page->scrollArea()->verticalScrollBar()->setValue(0);
    settle();

    h.window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(h.window()));
    QWidget* back = page->findChild<QWidget*>(QStringLiteral("backButton"));
    back->setFocus(Qt::TabFocusReason);
    QWidget* content = page->scrollArea()->widget();
    QList<QWidget*> visited;
    QList<QRect> places; // where each stood when it had the focus (rows are reused later)
    QStringList rowFiles;
    for (int i = 0; i < 80; ++i) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        if (!visited.isEmpty() && focus == visited.first())
            break;
        visited << focus;
        places << QRect(focus->mapTo(content, QPoint(0, 0)), focus->size());
        for (QWidget* w = focus; w; w = w->parentWidget())
            if (auto* row = qobject_cast<GroupFileRow*>(w)) {
                if (rowFiles.isEmpty() || rowFiles.last() != row->file().name)
                    rowFiles << row->file().name;
                break;
            }
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    ASSERT_GT(visited.size(), 20);
    for (int i = 1; i < visited.size(); ++i) {
        const QRect a = places[i - 1];
        const QRect b = places[i];
        const bool sameLine = b.top() < a.bottom() && a.top() < b.bottom();
        const bool onward = sameLine ? b.left() > a.left() : b.top() >= a.bottom() - 2;
        EXPECT_TRUE(onward) << visited[i - 1]->objectName().toStdString() << " then "
                            << visited[i]->objectName().toStdString() << " at (" << b.x() << ", " << b.y()
                            << ") after (" << a.x() << ", " << a.y() << ")";
    }
    // Through the cards in their order: the files of the first groups, one after the other.
    QStringList expected;
    for (const DuplicateGroup& g : *page->state().groups)
        for (const VideoFile& f : g.files)
            expected << f.name;
    ASSERT_GE(rowFiles.size(), 4);
    EXPECT_EQ(rowFiles, expected.mid(0, rowFiles.size()));
}
