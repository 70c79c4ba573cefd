#pragma once

#include <QMainWindow>
#include <functional>

namespace vizeru {

// The host's only window. It holds the App library's root view and reports resizes.
class MainWindow final : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    void setResizeListener(std::function<void()> listener) { m_onResize = std::move(listener); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::function<void()> m_onResize;
};

} // namespace vizeru
