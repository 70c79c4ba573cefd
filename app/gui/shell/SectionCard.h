#pragma once

#include "gui/shell/Icons.h"

#include <QFrame>

class QHBoxLayout;
class QVBoxLayout;

namespace vizeru {

class GradientLabel;

// A titled section: icon and bold title in the accent gradient with optional trailing
// controls, above a rounded card holding the content 20 px in from its edge.
class SectionCard final : public QWidget
{
    Q_OBJECT
public:
    explicit SectionCard(IconKind icon, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    void addTrailing(QWidget* widget);
    QVBoxLayout* contentLayout() const { return m_content; }
    QFrame* card() const { return m_card; }

private:
    GradientLabel* m_title;
    QHBoxLayout* m_titleRow;
    QFrame* m_card;
    QVBoxLayout* m_content;
};

} // namespace vizeru
