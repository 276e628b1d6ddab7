#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class InformationWindow;
}

namespace vessa::ui {

/// The information window: shows help.txt, read afresh each time the window is activated.
class InformationWindow : public QWidget {
    Q_OBJECT
public:
    explicit InformationWindow(QWidget* parent = nullptr);
    ~InformationWindow() override;

    /// Replaces the shown text with help.txt; when the file cannot be read the text stays as it was.
    void activate();

private:
    std::unique_ptr<Ui::InformationWindow> ui;
};

} // namespace vessa::ui
