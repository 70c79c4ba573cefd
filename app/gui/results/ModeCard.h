#pragma once

#include "detection/DetectionMethod.h"

#include <QAbstractButton>

class QLabel;
class QRadioButton;

namespace vizeru {

class HoverHelp;

// The choice card of one detection method: radio mark, label with an information icon, tag
// line, and the long description as hover help. Pressing the card or its radio mark emits
// clicked(); the page decides what is selected.
class ModeCard final : public QAbstractButton
{
    Q_OBJECT
public:
    // The method outlives the card (the registry lives at the composition root).
    explicit ModeCard(const DetectionMethod& method, QWidget* parent = nullptr);

    DuplicateMode mode() const { return m_mode; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    // Label, tag line and description in the given language.
    void setLanguage(bool english);

    QRadioButton* radio() const { return m_radio; }
    QString labelText() const;
    QString tagLineText() const;
    HoverHelp* help() const { return m_help; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void refreshIcon();
    void refreshFade();

    const DetectionMethod* m_method;
    DuplicateMode m_mode;
    QRadioButton* m_radio;
    QLabel* m_label;
    QLabel* m_info;
    QLabel* m_tag;
    HoverHelp* m_help;
    bool m_selected = false;
    bool m_hover = false;
};

} // namespace vizeru
