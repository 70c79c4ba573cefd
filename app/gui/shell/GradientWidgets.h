#pragma once

#include "gui/shell/Icons.h"

#include <QWidget>

namespace vizeru {

// Text painted with the accent gradient (page and section titles).
class GradientLabel final : public QWidget
{
    Q_OBJECT
public:
    explicit GradientLabel(QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return m_text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString m_text;
};

// One of the line icons, stroked with the accent gradient.
class GradientIcon final : public QWidget
{
    Q_OBJECT
public:
    GradientIcon(IconKind kind, int size, QWidget* parent = nullptr);

    void setKind(IconKind kind);
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    IconKind m_kind;
    int m_size;
};

} // namespace vizeru
