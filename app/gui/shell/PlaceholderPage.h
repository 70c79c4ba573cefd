#pragma once

#include "gui/shell/Page.h"

class QLabel;

namespace vizeru {

class SectionCard;

// Stands in for the duplicate detection page until that page registers its factory with
// the Application.
class PlaceholderPage final : public Page
{
    Q_OBJECT
public:
    explicit PlaceholderPage(Application& app, QWidget* parent = nullptr);

protected:
    void retranslate() override;

private:
    SectionCard* m_card;
    QLabel* m_text;
};

} // namespace vizeru
