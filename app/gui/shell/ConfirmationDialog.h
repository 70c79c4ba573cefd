#pragma once

#include "platform/PlatformServices.h"

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;

namespace vizeru {

// The question before a destructive action: the text, the warning emphasised under it, the
// items acted on in a list that scrolls when long, and the two answers. Closing it in any
// other way than with the confirm button answers no.
class ConfirmationDialog final : public QDialog
{
    Q_OBJECT
public:
    // Rows the item list shows before it scrolls.
    static constexpr int kVisibleItems = 8;

    explicit ConfirmationDialog(const ConfirmRequest& request, QWidget* parent = nullptr);

    QLabel* textLabel() const { return m_text; }
    QLabel* warningLabel() const { return m_warning; }
    // Nothing when the request names no items.
    QListWidget* itemList() const { return m_items; }
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }

    // Shows the dialog modally; true only when the confirm button was pressed.
    static bool ask(const ConfirmRequest& request, QWidget* parent);

private:
    QLabel* m_text;
    QLabel* m_warning;
    QListWidget* m_items = nullptr;
    QPushButton* m_confirm;
    QPushButton* m_cancel;
};

} // namespace vizeru
