#pragma once

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

namespace Ui {
class DebugWindow;
}

namespace vessa::ui {

/// The debug window: shows the scoring trace of every turn since start-up, within a bound.
class DebugWindow : public QWidget {
    Q_OBJECT
public:
    /// The trace keeps at most this many lines, dropping the oldest first.
    static constexpr int kTraceLineBound = 200000;

    explicit DebugWindow(QWidget* parent = nullptr);
    ~DebugWindow() override;

    /// Appends a turn's trace lines, whether or not the window is shown.
    void appendTrace(const std::vector<std::string>& lines);

private:
    std::unique_ptr<Ui::DebugWindow> ui;
};

} // namespace vessa::ui
