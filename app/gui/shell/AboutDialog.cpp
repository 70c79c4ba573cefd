/*
 * Builds a modal dialog that shows two site addresses, each with a button that opens it, and a
 * switch for demo mode. The constructor creates the widgets without their translated texts, and
 * retranslate() fills those in, once at the end of construction and again on each language change.
 * A click on an address button goes through openAddress() to the platform's opener, while a click
 * on the switch is written straight to the application settings.
 */
#include "gui/shell/AboutDialog.h"

#include "gui/shell/Application.h"
#include "gui/shell/ToggleSwitch.h"
#include "update/WebAddresses.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vizeru {

// Demo mode is read from the settings once, here; afterwards m_demo follows only the clicks on
// this dialog's switch.
AboutDialog::AboutDialog(Application& app, QWidget* parent)
    : QDialog(parent), m_app(app), m_demo(app.settings().settings().demo_mode),
      m_publisherSite(publisherSiteUrl()), m_productSite(productSiteUrl())
{
    setObjectName(QStringLiteral("aboutDialog"));
    setModal(true);
    setMinimumWidth(440);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(12);

    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setObjectName(QStringLiteral("aboutTitleLabel"));
    m_title->setStyleSheet(QStringLiteral("QLabel { font-size: 18px; font-weight: 700; }"));
    layout->addWidget(m_title);
    layout->addSpacing(2);

    m_heading = new QLabel(this);
    m_heading->setTextFormat(Qt::PlainText);
    m_heading->setProperty("role", QStringLiteral("heading"));
    layout->addWidget(m_heading);

    // Builds one address row and returns its button, still without text, so that retranslate() can
    // label it later. The name is the stem of both object names: "productSite" gives
    // "productSiteLabel" and "productSiteOpenButton".
    auto addressRow = [this, layout](const QString& address, const QString& name) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        auto* text = new QLabel(address, this);
        text->setTextFormat(Qt::PlainText);
        text->setObjectName(name + QStringLiteral("Label"));
        text->setProperty("role", QStringLiteral("link"));
        text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        auto* open = new QPushButton(this);
        open->setObjectName(name + QStringLiteral("OpenButton"));
        open->setCursor(Qt::PointingHandCursor);
        // The address is captured by copy because the handler runs long after this call has
        // returned and its reference parameter is gone.
        connect(open, &QPushButton::clicked, this, [this, address] { openAddress(address); });
        // The stretch of 1 gives the label the spare width, which keeps the button at the row's
        // far end.
        row->addWidget(text, 1);
        row->addWidget(open);
        layout->addLayout(row);
        return open;
    };
    m_openPublisher = addressRow(m_publisherSite, QStringLiteral("publisherSite"));
    m_openProduct = addressRow(m_productSite, QStringLiteral("productSite"));

    auto* divider = new QFrame(this);
    divider->setProperty("divider", true);
    divider->setFixedHeight(1);
    layout->addSpacing(4);
    layout->addWidget(divider);
    layout->addSpacing(4);

    auto* demoRow = new QHBoxLayout;
    auto* demoText = new QVBoxLayout;
    demoText->setSpacing(2);
    m_demoTitle = new QLabel(this);
    m_demoTitle->setTextFormat(Qt::PlainText);
    m_demoTitle->setProperty("role", QStringLiteral("heading"));
    m_demoSubtitle = new QLabel(this);
    m_demoSubtitle->setTextFormat(Qt::PlainText);
    m_demoSubtitle->setProperty("role", QStringLiteral("small"));
    demoText->addWidget(m_demoTitle);
    demoText->addWidget(m_demoSubtitle);
    m_demoSwitch = new ToggleSwitch(this);
    m_demoSwitch->setObjectName(QStringLiteral("demoModeToggleSwitch"));
    m_demoSwitch->setChecked(m_demo);
    demoRow->addLayout(demoText, 1);
    demoRow->addWidget(m_demoSwitch, 0, Qt::AlignVCenter);
    layout->addLayout(demoRow);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    m_close = new QPushButton(this);
    m_close->setObjectName(QStringLiteral("closeButton"));
    m_close->setProperty("variant", QStringLiteral("text"));
    m_close->setCursor(Qt::PointingHandCursor);
    actions->addWidget(m_close);
    layout->addSpacing(6);
    layout->addLayout(actions);

    // The new value goes to the member, the switch and the settings together, so the three agree
    // after a click.
    connect(m_demoSwitch, &ToggleSwitch::clicked, this, [this](bool on) {
        m_demo = on;
        m_demoSwitch->setChecked(m_demo);
        m_app.settings().change([on](AppSettings& s) { s.demo_mode = on; });
    });
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    // Has to come after all the widgets are created, since retranslate() uses their pointers
    // without checking them.
    retranslate();
}

void AboutDialog::changeEvent(QEvent* event)
{
    // Qt sends this event when a translator is installed or removed, so an open dialog changes
    // language in place.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

// Holds every translated text of the dialog; a text set only in the constructor would keep its old
// language after a switch. The addresses are not translated and stay out.
void AboutDialog::retranslate()
{
    setWindowTitle(tr("About"));
    m_title->setText(tr("About"));
    m_heading->setText(tr("Official Site:"));
    m_openPublisher->setText(tr("Open in browser"));
    m_openProduct->setText(tr("Open in browser"));
    m_demoTitle->setText(tr("Demo mode"));
    m_demoSubtitle->setText(tr("Hide scrollbars for presentations"));
    m_demoSwitch->setAccessibleName(tr("Demo mode"));
    m_close->setText(tr("Close"));
}

void AboutDialog::openAddress(const QString& address)
{
    // The platform may have no opener; the null test comes first, and the click then does nothing.
    UrlOpener* opener = m_app.platform().urlOpener;
    // An address the platform cannot open is left alone; the dialog stays open either way.
    if (opener && opener->canOpen(address))
        opener->open(address);
}

} // namespace vizeru
