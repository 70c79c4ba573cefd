/*
 * Shows the current and the new version with optional release notes, and opens a download address
 * on request. The constructor builds the widgets without their translated texts; retranslate fills
 * these in, at the end of construction and again on each language change. "Get Update" asks
 * downloadAddress for the target, which falls back to the product site, then closes the dialog as
 * accepted; "Later" rejects it.
 */
#include "gui/shell/UpdateDialog.h"

#include "common/Log.h"
#include "gui/shell/AccentButton.h"
#include "gui/shell/GradientWidgets.h"
#include "platform/PlatformServices.h"
#include "update/WebAddresses.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vizeru {

namespace {

// The background is pasted into a style sheet, so it can be a colour or a gradient expression. The
// parent owns the chip.
QLabel* versionChip(const QString& text, const QString& background, const QString& name, QWidget* parent)
{
    auto* chip = new QLabel(text, parent);
    // Keeps QLabel from guessing the format, so markup in a version string is shown literally.
    chip->setTextFormat(Qt::PlainText);
    chip->setObjectName(name);
    chip->setStyleSheet(QStringLiteral("QLabel { background: %1; color: white; border-radius: 11px; "
                                       "padding: 4px 12px; font-weight: 700; }")
                            .arg(background));
    return chip;
}

} // namespace

// The update info is copied, but the opener is only pointed to: it is not deleted here and must
// outlive the dialog. It may be null.
UpdateDialog::UpdateDialog(const UpdateInfo& info, bool english, UrlOpener* opener, QString productSite,
                           QWidget* parent)
    : QDialog(parent), m_info(info), m_opener(opener), m_productSite(std::move(productSite))
{
    setObjectName(QStringLiteral("updateDialog"));
    setModal(true);
    setFixedWidth(380);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 20, 22, 18);
    layout->setSpacing(14);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    titleRow->addWidget(new GradientIcon(IconKind::sparkle, 22, this));
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setObjectName(QStringLiteral("updateTitleLabel"));
    m_title->setStyleSheet(QStringLiteral("QLabel { font-size: 18px; font-weight: 700; }"));
    titleRow->addWidget(m_title, 1);
    layout->addLayout(titleRow);

    auto* versions = new QHBoxLayout;
    versions->setSpacing(10);
    versions->addWidget(versionChip(QStringLiteral("V") + QString::fromLatin1(kAppVersion),
                                    QStringLiteral("#9CA3AF"), QStringLiteral("currentVersionLabel"), this));
    auto* arrow = new QLabel(this);
    arrow->setTextFormat(Qt::PlainText);
    // The arrow takes the palette's text colour as it is at this moment.
    arrow->setPixmap(iconPixmap(IconKind::arrowRight, 18, palette().color(QPalette::WindowText)));
    versions->addWidget(arrow);
    versions->addWidget(versionChip(QStringLiteral("V") + info.version,
                                    QStringLiteral("qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #F59E0B, "
                                                   "stop:1 #EF4444)"),
                                    QStringLiteral("newVersionLabel"), this));
    versions->addStretch(1);
    layout->addLayout(versions);

    // Without notes neither heading nor box is created, and m_notesHeading stays null, which
    // retranslate checks.
    const std::optional<QString> notes = info.releaseNotes(english);
    if (notes && !notes->isEmpty()) {
        m_notesHeading = new QLabel(this);
        m_notesHeading->setTextFormat(Qt::PlainText);
        m_notesHeading->setObjectName(QStringLiteral("notesHeadingLabel"));
        m_notesHeading->setProperty("role", QStringLiteral("heading"));
        layout->addWidget(m_notesHeading);
        auto* box = new QPlainTextEdit(*notes, this);
        box->setObjectName(QStringLiteral("releaseNotesTextEdit"));
        box->setReadOnly(true);
        box->setFrameShape(QFrame::NoFrame);
        // Taller notes scroll inside the box.
        const QRect text =
            box->fontMetrics().boundingRect(QRect(0, 0, 380 - 44 - 28, 100000), Qt::TextWordWrap, *notes);
        // The text is measured at 308 pixels, the dialog's 380 less its side margins of 44 and 28
        // more for the box. With 24 added, the height is held between 40 and 160: text 10 high
        // gives 40, 100 gives 124, 300 gives 160.
        box->setFixedHeight(qMin(160, qMax(40, text.height() + 24)));
        layout->addWidget(box);
    }

    auto* actions = new QHBoxLayout;
    actions->setSpacing(10);
    actions->addStretch(1);
    m_later = new QPushButton(this);
    m_later->setObjectName(QStringLiteral("laterButton"));
    m_later->setProperty("variant", QStringLiteral("text"));
    m_later->setCursor(Qt::PointingHandCursor);
    m_getUpdate = new AccentButton(IconKind::openExternal, this);
    m_getUpdate->setObjectName(QStringLiteral("getUpdateButton"));
    actions->addWidget(m_later);
    actions->addWidget(m_getUpdate);
    layout->addSpacing(4);
    layout->addLayout(actions);

    connect(m_later, &QPushButton::clicked, this, &QDialog::reject);
    // With no opener nothing is opened, yet the dialog still closes as accepted.
    connect(m_getUpdate, &QPushButton::clicked, this, [this] {
        if (m_opener)
            m_opener->open(downloadAddress()); // not waited for
        accept();
    });
    // Has to come last, since it writes to the labels and buttons created above.
    retranslate();
}

// An empty or refused download address leads to the product site; one that passes the check is
// returned unchanged.
QString UpdateDialog::downloadAddress() const
{
    if (m_info.downloadUrl.isEmpty())
        return m_productSite;
    // The manifest comes from the network: only a web address is opened (a file: or custom
    // scheme would hand anything to the desktop's opener).
    if (const std::optional<QString> problem = webAddressProblem(m_info.downloadUrl)) {
        // Records the reason, because the user only sees a different page open.
        logLine(QStringLiteral("Download address refused, opening the product site instead: ") + *problem);
        return m_productSite;
    }
    return m_info.downloadUrl;
}

// Qt sends LanguageChange when a translator is installed or removed. The notes keep the language
// chosen at construction; only the labels and buttons change.
void UpdateDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

void UpdateDialog::retranslate()
{
    setWindowTitle(tr("Update Available"));
    m_title->setText(tr("Update Available"));
    if (m_notesHeading)
        m_notesHeading->setText(tr("What's New"));
    m_later->setText(tr("Later"));
    m_getUpdate->setText(tr("Get Update"));
}

} // namespace vizeru
