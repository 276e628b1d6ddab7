#include "debug_window.h"

#include "ui_debug_window.h"

#include "ui/accessibility.h"

namespace vessa::ui {

DebugWindow::DebugWindow(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::DebugWindow>()) {
    installAccessibleInterfaces();
    ui->setupUi(this);
    // Designer keeps no position for a top-level window.
    move(90, 265);
    // Without a bound the trace of a long run, or of one turn over a large memory, would grow without end.
    ui->traceText->setMaximumBlockCount(kTraceLineBound);
}

DebugWindow::~DebugWindow() = default;

void DebugWindow::appendTrace(const std::vector<std::string>& lines) {
    if (lines.empty()) {
        return;
    }
    // Lines beyond the bound would be dropped again at once, so they are not appended at all.
    const std::size_t first = lines.size() > std::size_t{kTraceLineBound} ? lines.size() - kTraceLineBound : 0;
    std::size_t size = 0;
    for (std::size_t i = first; i < lines.size(); ++i) {
        size += lines[i].size() + 1;
    }
    // One append per turn: each append lays out and trims the trace once, however many lines the turn has.
    std::string joined;
    joined.reserve(size);
    for (std::size_t i = first; i < lines.size(); ++i) {
        if (i != first) {
            joined += '\n';
        }
        joined += lines[i];
    }
    ui->traceText->appendPlainText(QString::fromUtf8(joined.data(), static_cast<qsizetype>(joined.size())));
}

} // namespace vessa::ui
