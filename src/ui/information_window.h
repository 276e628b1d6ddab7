#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class TForm3;
}

/// The information window: shows help.txt, read afresh each time the window is activated.
class TForm3 : public QWidget {
    Q_OBJECT
public:
    explicit TForm3(QWidget* parent = nullptr);
    ~TForm3() override;

    /// Replaces the memo's text with help.txt; when the file cannot be read the memo keeps its text.
    void FormActivate();

private:
    std::unique_ptr<Ui::TForm3> ui;
};
