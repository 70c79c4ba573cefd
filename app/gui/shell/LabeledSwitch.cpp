/*
 * Joins a plain text label and a switch into one control in which a click on either part changes
 * the value. User clicks reach the outside as toggled, whereas values set by code stay silent.
 */
#include "gui/shell/LabeledSwitch.h"

#include "gui/shell/ToggleSwitch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalBlocker>

namespace vizeru {

LabeledSwitch::LabeledSwitch(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_label = new QLabel(this);
    m_label->setTextFormat(Qt::PlainText);
    m_switch = new ToggleSwitch(this);
    layout->addWidget(m_label);
    layout->addWidget(m_switch);
    connect(m_switch, &ToggleSwitch::clicked, this, &LabeledSwitch::toggled);
}

void LabeledSwitch::setText(const QString& text)
{
    m_label->setText(text);
    m_switch->setAccessibleName(text);
}

QString LabeledSwitch::text() const
{
    return m_label->text();
}

void LabeledSwitch::setChecked(bool checked)
{
    // Keeps listeners of the switch from taking a value set by code for a user's choice.
    const QSignalBlocker block(m_switch);
    m_switch->setChecked(checked);
}

bool LabeledSwitch::isChecked() const
{
    return m_switch->isChecked();
}

void LabeledSwitch::mousePressEvent(QMouseEvent* event)
{
    // Qt sends the release to the widget that accepted the press, so the left button must be
    // accepted here for mouseReleaseEvent to see it.
    event->setAccepted(event->button() == Qt::LeftButton);
}

void LabeledSwitch::mouseReleaseEvent(QMouseEvent* event)
{
    // A click on the label switches too, as people expect from a labelled control.
    if (event->button() == Qt::LeftButton && m_label->geometry().contains(event->position().toPoint()) &&
        m_switch->isEnabled())
        m_switch->click();
    QWidget::mouseReleaseEvent(event);
}

} // namespace vizeru
