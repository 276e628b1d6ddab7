#pragma once

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

namespace Ui {
class TForm4;
}

/// The debug window: shows the scoring trace of every turn since start-up, within a bound.
class TForm4 : public QWidget {
    Q_OBJECT
public:
    /// The memo keeps at most this many lines, dropping the oldest first.
    static constexpr int kTraceLineBound = 200000;

    explicit TForm4(QWidget* parent = nullptr);
    ~TForm4() override;

    /// Appends a turn's trace lines, whether or not the window is shown.
    void appendTrace(const std::vector<std::string>& lines);

private:
    std::unique_ptr<Ui::TForm4> ui;
};
