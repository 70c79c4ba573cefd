#pragma once

#include "update/UpdateInfo.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QPlainTextEdit;

namespace vizeru {

class UrlOpener;

// Offers a newer version: both version chips, the release notes in the interface language,
// "Later" and "Get Update".
class UpdateDialog final : public QDialog
{
    Q_OBJECT
public:
    UpdateDialog(const UpdateInfo& info, bool english, UrlOpener* opener, QString productSite,
                 QWidget* parent = nullptr);

    // The address "Get Update" opens.
    QString downloadAddress() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    UpdateInfo m_info;
    UrlOpener* m_opener;
    QString m_productSite;
    QLabel* m_title;
    QLabel* m_notesHeading = nullptr;
    QPushButton* m_later;
    QPushButton* m_getUpdate;
};

} // namespace vizeru
