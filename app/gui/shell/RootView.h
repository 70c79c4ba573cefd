#pragma once

#include <QWidget>

class QLabel;

namespace vizeru {

class Application;

// The root of the interface. Until the pages exist it shows a plain placeholder page.
class RootView final : public QWidget
{
    Q_OBJECT
public:
    explicit RootView(Application& app, QWidget* parent = nullptr);

private:
    Application& m_app;
    QLabel* m_title;
};

} // namespace vizeru
