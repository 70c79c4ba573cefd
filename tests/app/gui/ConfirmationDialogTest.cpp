// The question before a destructive action as the window shows it: the warning, the list of
// files that scrolls when long, and which answer a bare Enter gives.
#include "gui/shell/ConfirmationDialog.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace vizeru;

namespace {

// Both %1 markers in an item take the same number, so item 2 reads "/videos/folder 2/clip 2.mp4".
// With items at 0 the list stays empty, which stands for a question that names no files.
ConfirmRequest request(int items, const QString& warning, bool cancelIsDefault)
{
    ConfirmRequest r{QStringLiteral("Confirm Delete"),
                     QStringLiteral("Move %1 file(s) to Trash?").arg(items),
                     QStringLiteral("Delete"),
                     QStringLiteral("Cancel"),
                     warning,
                     {},
                     cancelIsDefault};
    for (int i = 0; i < items; ++i)
        r.items << QStringLiteral("/videos/folder %1/clip %1.mp4").arg(i);
    return r;
}

} // namespace

TEST(ConfirmationDialogTest, WarningListAndDefaultAnswerFollowTheRequest)
{
    struct Case
    {
        const char* what;
        int items;
        QString warning;
        bool cancelIsDefault;
        bool scrolls;
    };
    const Case cases[] = {
        {"a plain question", 0, {}, false, false},
        {"a few files, a whole group among them", 3, QStringLiteral("This removes every copy in 1 group(s)."),
         true, false},
        {"a long list", 40, {}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConfirmationDialog dialog(request(c.items, c.warning, c.cancelIsDefault));
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Confirm Delete"));
        EXPECT_EQ(dialog.textLabel()->text(), QStringLiteral("Move %1 file(s) to Trash?").arg(c.items));
        // isVisible() is true only for a widget whose window is shown, so this check has to come
        // after the dialog is exposed. An empty warning hides the label rather than leaving a
        // blank line.
        EXPECT_EQ(dialog.warningLabel()->isVisible(), !c.warning.isEmpty());
        EXPECT_EQ(dialog.warningLabel()->text(), c.warning);
        EXPECT_EQ(dialog.confirmButton()->text(), QStringLiteral("Delete"));
        EXPECT_EQ(dialog.cancelButton()->text(), QStringLiteral("Cancel"));
        EXPECT_EQ(dialog.cancelButton()->isDefault(), c.cancelIsDefault);
        EXPECT_EQ(dialog.confirmButton()->isDefault(), !c.cancelIsDefault);
        // A request without items gets no list widget at all, so callers of itemList() have to
        // expect null.
        if (c.items == 0) {
            EXPECT_EQ(dialog.itemList(), nullptr);
        } else {
            QListWidget* list = dialog.itemList();
            ASSERT_TRUE(list);
            EXPECT_TRUE(list->isVisible());
            EXPECT_FALSE(list->accessibleName().isEmpty());
            ASSERT_EQ(list->count(), c.items);
            // Looking at the last row shows that the order is kept and nothing is cut off: for 40
            // items it must be "/videos/folder 39/clip 39.mp4".
            EXPECT_EQ(list->item(c.items - 1)->text(),
                      QStringLiteral("/videos/folder %1/clip %1.mp4").arg(c.items - 1));
            // A scroll bar's maximum stays 0 while all rows fit, so a value above 0 means the list
            // scrolls: not for 3 files, but for 40.
            EXPECT_EQ(list->verticalScrollBar()->maximum() > 0, c.scrolls);
            // The dialog stays on the screen however many files there are.
            EXPECT_LE(dialog.sizeHint().height(), 500);
        }

        // Enter answers with the default button.
        QTest::keyClick(&dialog, Qt::Key_Return);
        EXPECT_EQ(dialog.result(), c.cancelIsDefault ? QDialog::Rejected : QDialog::Accepted);
    }
}

TEST(ConfirmationDialogTest, OnlyTheConfirmButtonAnswersYes)
{
    struct Case
    {
        const char* what;
        std::function<void(ConfirmationDialog&)> answer;
        bool yes;
    };
    const Case cases[] = {
        {"Delete", [](ConfirmationDialog& d) { d.confirmButton()->click(); }, true},
        {"Cancel", [](ConfirmationDialog& d) { d.cancelButton()->click(); }, false},
        {"Escape", [](ConfirmationDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, false},
        {"closed", [](ConfirmationDialog& d) { d.close(); }, false},
        {"Enter with Cancel the default", [](ConfirmationDialog& d) { QTest::keyClick(&d, Qt::Key_Return); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool answered = false;
        // ask() blocks in the dialog's own event loop, so the answer has to be queued before the
        // call. The timer fires inside that loop, when the dialog is the active modal widget.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<ConfirmationDialog*>(QApplication::activeModalWidget());
            // A failed assertion here leaves only the lambda, not the test, so answered stays
            // false and the check after ask() reports it too.
            ASSERT_TRUE(dialog);
            c.answer(*dialog);
            answered = true;
        });
        // Cancel is the default in this request, which is why the bare Enter in the last case must
        // come back as false.
        EXPECT_EQ(ConfirmationDialog::ask(request(2, QStringLiteral("whole group"), true), nullptr), c.yes);
        EXPECT_TRUE(answered);
    }
}
