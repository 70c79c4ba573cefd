#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace vizeru {

class Application;
class ToggleSwitch;

// The two web addresses with "Open in browser", and the demo-mode switch.
class AboutDialog final : public QDialog
{
    Q_OBJECT
public:
    AboutDialog(Application& app, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void openAddress(const QString& address);

    Application& m_app;
    bool m_demo; // the dialog's own copy, so the switch moves at once
    QString m_publisherSite;
    QString m_productSite;
    QLabel* m_title;
    QLabel* m_heading;
    QPushButton* m_openPublisher;
    QPushButton* m_openProduct;
    QLabel* m_demoTitle;
    QLabel* m_demoSubtitle;
    ToggleSwitch* m_demoSwitch;
    QPushButton* m_close;
};

} // namespace vizeru
