// The shared page pieces on their own: multi-line eliding, wrapping rows, switches, the
// mouse wheel over value controls, and an accessible name on every control of the pages.
#include "GuiHarness.h"

#include "gui/scan/ScanPage.h"
#include "gui/scan/ScanResultsPage.h"
#include "gui/shell/ElidedLabel.h"
#include "gui/shell/FlowLayout.h"
#include "gui/shell/LabeledSwitch.h"
#include "gui/shell/RootView.h"
#include "gui/shell/Theme.h"
#include "gui/shell/ToggleSwitch.h"
#include "gui/shell/WheelGuard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace vizeru;
using namespace vizeru::test;

// Sets texts of different kinds in a label 160 pixels wide and reads back the lines it would draw.
// The checks use the label's own font metrics, so they do not depend on which font the machine
// has.
TEST(ElidedLabelTest, WrapsUpToItsLineLimitAndCutsTheRest)
{
    struct Case
    {
        QString text;
        int maxLines;
        int expectedLines;
        bool elided;
    };
    // Without a space there is no word boundary to wrap at, so the label has to break inside the
    // name to fill its second line.
    const QString path =
        QStringLiteral("/very/long/folder/name/without/any/spaces/at/all/") + QString(120, 'x');
    const Case cases[] = {
        {QStringLiteral("short.mp4"), 2, 1, false},
        {path, 2, 2, true},
        {path, 1, 1, true},
        {QStringLiteral("word ").repeated(60), 2, 2, true},
    };
    for (const Case& c : cases) {
        ElidedLabel label(c.maxLines);
        label.setText(c.text);
        label.resize(160, 80);
        const QStringList lines = label.visibleLines();
        EXPECT_EQ(lines.size(), c.expectedLines) << c.text.toStdString();
        // U+2026 is the ellipsis. It must end the last line exactly when text was cut, so the
        // short name must not have one.
        EXPECT_EQ(lines.last().endsWith(QChar(0x2026)), c.elided) << lines.last().toStdString();
        // The ellipsis counts towards the width too, so a cut line has to give up enough text to
        // make room for it.
        for (const QString& line : lines)
            EXPECT_LE(label.fontMetrics().horizontalAdvance(line), 160);
        // The height follows the lines in use and not the limit: "short.mp4" may take two lines
        // but asks for the height of one.
        EXPECT_EQ(label.heightForWidth(160), c.expectedLines * label.fontMetrics().lineSpacing());
    }
}

TEST(FlowLayoutTest, WrapsAtTheWidthAndAlignsRows)
{
    QWidget box;
    // 16 is the gap between items in a row and 8 the gap between rows, as the sums below show.
    auto* flow = new FlowLayout(16, 8, &box);
    QList<QPushButton*> buttons;
    for (int i = 0; i < 5; ++i) {
        auto* b = new QPushButton(QStringLiteral("Item %1").arg(i), &box);
        // A fixed size keeps the expected positions independent of style and font.
        b->setFixedSize(100, 30);
        flow->addWidget(b);
        buttons << b;
    }
    // 100 + 16 + 100 + 16 + 100 = 332: three per row at 340.
    box.resize(340, flow->heightForWidth(340));
    // The box is never shown, so the layout is run by hand, here and again after the alignment
    // changes.
    flow->setGeometry(box.rect());
    EXPECT_EQ(flow->heightForWidth(340), 30 + 8 + 30);
    EXPECT_EQ(buttons[2]->y(), 0);
    // The fourth button starts the second row: x is 0 and y is 30 + 8 = 38.
    EXPECT_EQ(buttons[3]->geometry().topLeft(), QPoint(0, 38));
    flow->setTrailing(true);
    flow->setGeometry(box.rect());
    // QRect::right() is the left edge plus the width minus one, so a button that touches the edge
    // of a 340 pixel box ends at 339.
    EXPECT_EQ(buttons[4]->geometry().right(), 339);
    // The second row holds two buttons, 100 + 16 + 100 = 216 wide, and trailing alignment moves
    // the whole row to start at 124 without changing the order.
    EXPECT_EQ(buttons[3]->x(), 340 - 216);
    // All five need 5 × 100 + 4 × 16 = 564, so at 1000 they fit in one row.
    EXPECT_EQ(flow->heightForWidth(1000), 30);
}

// Follows one signal count through a change by program, a click on the switch, a click on the
// label and the space key. The state carries over from step to step, so the order matters.
TEST(LabeledSwitchTest, SwitchAndLabelBothToggleAndProgramChangesAreSilent)
{
    LabeledSwitch labeled;
    labeled.setText(QStringLiteral("Always on Top"));
    labeled.show();
    QSignalSpy toggled(&labeled, &LabeledSwitch::toggled);
    labeled.setChecked(true);
    EXPECT_EQ(toggled.count(), 0);
    EXPECT_EQ(labeled.toggle()->accessibleName(), QStringLiteral("Always on Top"));

    QTest::mouseClick(labeled.toggle(), Qt::LeftButton);
    ASSERT_EQ(toggled.count(), 1);
    // The switch was turned on by program above, so the first click turns it off and the signal
    // carries false.
    EXPECT_FALSE(toggled.at(0).at(0).toBool());
    // The click goes to the whole widget at the place where the label lies, which shows that a
    // press on the text reaches the switch.
    QTest::mouseClick(&labeled, Qt::LeftButton, {}, labeled.label()->geometry().center());
    ASSERT_EQ(toggled.count(), 2);
    EXPECT_TRUE(labeled.isChecked());
    QTest::keyClick(labeled.toggle(), Qt::Key_Space);
    EXPECT_EQ(toggled.count(), 3);
}

TEST(AccessibilityTest, EveryControlOfThePagesHasAName)
{
    GuiHarness h;
    h.start();
    ScanState state;
    state.files << makeVideoFile(QStringLiteral("/v/a.mp4"), 10, 0);
    // The counts are derived from the files here because the state is built by hand, with no scan
    // to fill it.
    state.formatCounts = countFormats(state.files);
    h.app().scan().setState(state);
    h.root()->push(new ScanResultsPage(h.app()));
    QCoreApplication::processEvents();
    // The casts give both pages one type, which the braced list needs.
    for (QWidget* page :
         {static_cast<QWidget*>(h.scanPage()), static_cast<QWidget*>(h.root()->currentPage())}) {
        for (QAbstractButton* button : page->findChildren<QAbstractButton*>()) {
            // isVisibleTo() asks whether the button would show if the page did. The scan page may
            // be covered by the pushed one, and isVisible() would then skip its buttons and check
            // nothing.
            if (!button->isVisibleTo(page))
                continue;
            EXPECT_TRUE(!button->text().isEmpty() || !button->accessibleName().isEmpty())
                << button->metaObject()->className() << " " << button->objectName().toStdString();
            // The object name is required as well; it is what findChild() in the tests looks a
            // control up by.
            EXPECT_FALSE(button->objectName().isEmpty())
                << button->metaObject()->className() << " " << button->text().toStdString();
        }
        for (QLineEdit* edit : page->findChildren<QLineEdit*>())
            EXPECT_FALSE(edit->accessibleName().isEmpty()) << edit->objectName().toStdString();
    }
}

// A disabled button must look disabled: the style sheet once gave every button one text colour,
// so the download button of a panel with nothing to download looked ready to press.
TEST(ThemeTest, DisabledButtonsLoseTheirInkColour)
{
    GuiHarness h;
    h.start();
    // Counts the pixels that have exactly the ink colour. Blended pixels at the edges of letters
    // do not match, so a result above zero comes from the solid parts of the text.
    const auto inkPixels = [](QPushButton& button, const QColor& ink) {
        const QImage image = button.grab().toImage().convertToFormat(QImage::Format_RGB32);
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += QColor(image.pixel(x, y)) == ink;
        return count;
    };
    struct Case
    {
        // Null stands for a plain button with no property set.
        const char* property;
        const char* value;
        bool primaryInk; // drawn in the accent colour rather than the text colour
    };
    const Case cases[] = {{nullptr, nullptr, false}, {"chip", "modern", false}, {"variant", "text", true}};
    for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        applyTheme(*qApp, mode, false);
        const ThemeColors& colors = themeColors(mode);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(mode == ThemeMode::light ? "light " : "dark ") +
                         (c.value ? c.value : "plain"));
            QPushButton button(QStringLiteral("Download Selected Model"));
            // The property is set before the button is polished, because style sheet rules that
            // select on a property are matched at that point and do not follow a later change by
            // themselves.
            if (c.property)
                button.setProperty(c.property, QString::fromLatin1(c.value));
            button.ensurePolished();
            button.resize(button.sizeHint());
            const QColor ink = c.primaryInk ? colors.primary : colors.text;
            // Proves that the ink can be found while the button is enabled. Without this, the zero
            // below could also come from looking for the wrong colour.
            EXPECT_GT(inkPixels(button, ink), 0);
            button.setEnabled(false);
            EXPECT_EQ(inkPixels(button, ink), 0);
        }
    }
}

// Sends the same wheel turn to a control twice, first without and then with the focus, and
// compares the control's value and the page's scroll position each time.
TEST(WheelGuardTest, AnUnfocusedControlLetsThePageScrollAndAFocusedOneTakesTheWheel)
{
    struct Case
    {
        const char* name;
        std::function<QWidget*()> make;
        std::function<int(QWidget*)> value;
    };
    const Case cases[] = {
        {"slider",
         [] {
             auto* slider = new QSlider(Qt::Horizontal);
             slider->setRange(0, 100);
             slider->setValue(50);
             return slider;
         },
         [](QWidget* w) { return static_cast<QSlider*>(w)->value(); }},
        {"spin box",
         [] {
             auto* box = new QSpinBox;
             box->setRange(0, 100);
             // The middle of the range, so that a turn in either direction could change the value.
             box->setValue(50);
             return box;
         },
         [](QWidget* w) { return static_cast<QSpinBox*>(w)->value(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QScrollArea page;
        page.resize(320, 240);
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        // Another control holds the focus, as on a page; the window would give it to the
        // only one otherwise.
        auto* other = new QPushButton(QStringLiteral("Other"));
        column->addWidget(other);
        column->addSpacing(100);
        QWidget* control = c.make();
        column->addWidget(control);
        // Makes the content far taller than the 240 pixel page, so there is something to scroll.
        column->addSpacing(1200);
        page.setWidget(content);
        // Called once the controls are in the content, so that they are there to be found.
        WheelGuard::protectAll(content);
        page.show();
        // Keyboard focus needs an active window, so the test waits for that before it sets any
        // focus.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
        page.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
        other->setFocus();
        settle();
        ASSERT_FALSE(control->hasFocus());

        QScrollBar* bar = page.verticalScrollBar();
        // Starting at the top lets the check below read any value above zero as scrolling.
        ASSERT_EQ(bar->value(), 0);
        wheelOver(control);
        EXPECT_EQ(c.value(control), 50) << "the value stays";
        EXPECT_GT(bar->value(), 0) << "the page scrolled";
        EXPECT_FALSE(control->hasFocus()) << "the wheel does not take the focus";

        // Once clicked (focused), the wheel is the control's.
        control->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(control->hasFocus());
        const int scrolled = bar->value();
        wheelOver(control);
        // Only a change is required, since how far one turn moves a control depends on the type
        // and on the wheel settings.
        EXPECT_NE(c.value(control), 50);
        // An unchanged bar shows that the control used up the event and did not pass it on to the
        // page as well.
        EXPECT_EQ(bar->value(), scrolled);
    }
}
