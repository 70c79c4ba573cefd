#include "gui/shell/RootView.h"

#include "gui/shell/Application.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vizeru {

RootView::RootView(Application& app, QWidget* parent) : QWidget(parent), m_app(app)
{
    setObjectName(QStringLiteral("rootView"));
    auto* layout = new QVBoxLayout(this);
    m_title = new QLabel(QStringLiteral("Vantrel Vizeru"), this);
    m_title->setObjectName(QStringLiteral("titleLabel"));
    m_title->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_title);
}

} // namespace vizeru
