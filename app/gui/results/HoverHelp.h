#pragma once

#include <QLabel>
#include <QPointer>
#include <QTimer>

namespace vizeru {

// Hover help for one widget: after the pointer has rested on it for a delay, a small
// floating panel with the text appears above it (below it when there is no room above).
// Qt's own tool tips cannot be placed above their widget, hence this panel.
class HoverHelp final : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDelayMs = 300;

    explicit HoverHelp(QWidget* target);
    ~HoverHelp() override;

    void setText(const QString& text);
    QString text() const { return m_text; }
    bool isShown() const;
    // The floating panel once it has been shown (for tests).
    QLabel* panel() const { return m_panel; }
    int delayMs() const { return m_timer.interval(); }

    void hide();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void show();

    QWidget* m_target;
    QPointer<QLabel> m_panel;
    QTimer m_timer;
    QString m_text;
    bool m_hovered = false;
};

} // namespace vizeru
