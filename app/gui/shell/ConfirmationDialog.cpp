/*
 * Builds a modal question from a ConfirmRequest and turns the way it was closed into a bool. The
 * constructor stacks the text, the warning, the optional item list and the button row, then
 * decides which button answers the Enter key. The buttons end the dialog through accept and
 * reject, and ask runs it and compares the result of exec. The request is read during construction
 * and no member refers to it afterwards.
 */
#include "gui/shell/ConfirmationDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

namespace vizeru {

ConfirmationDialog::ConfirmationDialog(const ConfirmRequest& request, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("confirmationDialog"));
    setWindowTitle(request.title);
    setModal(true);
    setMinimumWidth(380);
    setMaximumWidth(640);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 20, 22, 18);
    layout->setSpacing(12);

    m_text = new QLabel(request.text, this);
    m_text->setObjectName(QStringLiteral("confirmTextLabel"));
    // Plain text keeps Qt from guessing markup: a file name with tags in it appears literally.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    layout->addWidget(m_text);

    m_warning = new QLabel(request.warning, this);
    m_warning->setObjectName(QStringLiteral("confirmWarningLabel"));
    m_warning->setTextFormat(Qt::PlainText);
    m_warning->setWordWrap(true);
    m_warning->setProperty("role", QStringLiteral("danger"));
    // The label is created even without a warning, so warningLabel never returns null; hidden, it
    // takes no room in the layout.
    m_warning->setVisible(!request.warning.isEmpty());
    layout->addWidget(m_warning);

    if (!request.items.isEmpty()) {
        m_items = new QListWidget(this);
        m_items->setObjectName(QStringLiteral("confirmItemList"));
        m_items->setAccessibleName(tr("Files"));
        m_items->setSelectionMode(QAbstractItemView::NoSelection);
        m_items->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        m_items->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        m_items->setTextElideMode(Qt::ElideMiddle);
        m_items->setUniformItemSizes(true);
        m_items->addItems(request.items);
        // A few rows stand in view; a longer list scrolls inside the box.
        const int rows = int(std::min<qsizetype>(request.items.size(), kVisibleItems));
        // Row 0 exists because the list is not empty here. The font height is the floor should the
        // size hint come out smaller, or as -1.
        const int rowHeight = std::max(m_items->sizeHintForRow(0), fontMetrics().height());
        // With 20 items, rows of 18 px and a frame of 1 px this gives 8 * 18 + 2 + 12 = 158 px;
        // with 3 items it gives 68 px.
        m_items->setFixedHeight(rows * rowHeight + 2 * m_items->frameWidth() + 12);
        layout->addWidget(m_items);
    }

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    m_cancel = new QPushButton(request.cancelLabel, this);
    m_cancel->setObjectName(QStringLiteral("confirmCancelButton"));
    m_confirm = new QPushButton(request.confirmLabel, this);
    m_confirm->setObjectName(QStringLiteral("confirmButton"));
    // Every confirmation guards a destructive action: its button takes the error colour.
    m_confirm->setProperty("variant", QStringLiteral("danger"));
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    layout->addLayout(buttons);

    QPushButton* byDefault = request.cancelIsDefault ? m_cancel : m_confirm;
    QPushButton* other = request.cancelIsDefault ? m_confirm : m_cancel;
    // Push buttons in a dialog are auto-default from the start, so the other button would take
    // over the default role on getting the focus. Turning that off keeps Enter tied to the answer
    // the request chose.
    other->setAutoDefault(false);
    other->setDefault(false);
    byDefault->setAutoDefault(true);
    byDefault->setDefault(true);
    byDefault->setFocus();

    connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool ConfirmationDialog::ask(const ConfirmRequest& request, QWidget* parent)
{
    ConfirmationDialog dialog(request, parent);
    // exec blocks in a nested event loop until accept or reject; Escape and the window's close
    // button end in reject. The dialog lives on the stack, so its widgets are gone once this
    // returns.
    return dialog.exec() == QDialog::Accepted;
}

} // namespace vizeru
