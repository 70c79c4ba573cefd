/*
 * Builds the frame that the pages share: a vertically scrolling content column, an optional header
 * row and access to the root view's messages. Subclasses fill the column through contentLayout()
 * and set their texts in retranslate(), which runs again on a language change. Messages and "Back"
 * act only while the page is the current one.
 */
#include "gui/shell/Page.h"

#include "gui/shell/AppHeader.h"
#include "gui/shell/Application.h"
#include "gui/shell/Icons.h"
#include "gui/shell/RootView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vizeru {

Page::Page(Application& app, QWidget* parent) : QWidget(parent), m_app(app)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("pageScrollArea"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent because setWidget below hands it to the scroll area, which then
    // owns it.
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("pageContent"));
    m_contentLayout = new QVBoxLayout(m_content);
    m_contentLayout->setContentsMargins(24, 20, 24, 28);
    m_contentLayout->setSpacing(22);
    m_scroll->setWidget(m_content);
    outer->addWidget(m_scroll);
}

bool Page::isCurrentPage() const
{
    RootView* root = m_app.rootView();
    return root && root->currentPage() == this;
}

// Without the check, a page covered by another one would put its message over that page. The text
// is dropped, not kept for later.
void Page::showMessage(const QString& text, int durationMs)
{
    if (isCurrentPage())
        m_app.rootView()->showMessage(text, durationMs);
}

void Page::showMessage(const QString& text, int durationMs, const QString& actionText,
                       std::function<void()> action)
{
    if (isCurrentPage())
        m_app.rootView()->showMessage(text, durationMs, actionText, std::move(action));
}

// The row is appended to the content column, so call this before adding cards if the header is to
// stand on top.
void Page::addHeader(bool withBack)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    if (withBack) {
        m_back = new QPushButton(m_content);
        m_back->setObjectName(QStringLiteral("backButton"));
        m_back->setCursor(Qt::PointingHandCursor);
        m_back->setIcon(makeIcon(IconKind::arrowLeft, palette().color(QPalette::WindowText), 18));
        m_back->setText(tr("Back"));
        connect(m_back, &QPushButton::clicked, this, [this] {
            // A popped page lives on until its deferred deletion, so a second click could still
            // arrive; the check keeps it from popping the page below.
            if (RootView* root = m_app.rootView(); root && root->currentPage() == this)
                root->pop();
        });
        row->addWidget(m_back, 0, Qt::AlignTop);
    }
    m_header = new AppHeader(m_app, m_content);
    row->addWidget(m_header, 1);
    m_contentLayout->addLayout(row);
}

void Page::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        if (m_back)
            m_back->setText(tr("Back"));
        retranslate();
    } else if (event->type() == QEvent::PaletteChange && m_back) {
        // The icon's colour is fixed in its pixmaps, so a palette change needs a newly drawn icon.
        m_back->setIcon(makeIcon(IconKind::arrowLeft, palette().color(QPalette::WindowText), 18));
    }
    QWidget::changeEvent(event);
}

} // namespace vizeru
