// The resident memory the memory editor's text area takes while it is edited, in the process's own resident set
// (/proc/self/statm): a hundred keys typed into a line of a mebibyte, against Qt's plain text box typing the same in
// the same process, and a large change (everything selected and taken out) undone and redone again and again. The
// last lines of output are the ratios, each to the bytes the step is about. Runs offscreen; no display is needed.
#include "bench_sizes.h"
#include "synthetic_memory.h"

#include "ui/memory_text_edit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Returns the process's resident memory in bytes, once the C library has given back the pages it holds free: what
// laying out a long line takes for a moment is not what editing keeps.
double resident_bytes() {
    ::malloc_trim(0);
    std::ifstream statm("/proc/self/statm");
    double pages = 0;
    double resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<double>(::sysconf(_SC_PAGESIZE));
}

void press(QWidget& box, Qt::Key key, Qt::KeyboardModifiers modifiers = {}, const QString& text = {}) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(&box, &event);
}

constexpr int kKeys = 100;
constexpr std::size_t kLongLine = std::size_t{1} << 20;
constexpr int kRounds = 5;

double mebibytes(double bytes) {
    return bytes / (1 << 20);
}

// Puts the caret in the middle of the long line and types kKeys keys there; returns the growth of the resident memory
// over the keys.
template <class Box, class PutCaret> double typing_growth(Box& box, PutCaret put_caret) {
    box.resize(800, 600);
    box.show();
    put_caret(box);
    // A move there and back first, shown: laying out the long line takes memory of its own, which every key needs
    // again.
    press(box, Qt::Key_Left);
    press(box, Qt::Key_Right);
    QApplication::processEvents();
    const double before = resident_bytes();
    for (int i = 0; i < kKeys; ++i) {
        press(box, Qt::Key_K, {}, QStringLiteral("k"));
    }
    QApplication::processEvents();
    return resident_bytes() - before;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<std::pair<std::size_t, std::string>> sizes = {{100'000, "100k"}, {1'000'000, "1M"}};
    vessa::bench::keep_chosen_sizes(sizes, [](const auto& size) { return size.second; });
    std::vector<std::string> ratios;

    if (!sizes.empty()) {
        // A memory of the smallest size chosen with a line of a mebibyte in its middle.
        std::string memory = vessa::bench::synthetic_memory(sizes.front().first / 2);
        const std::size_t lineStart = memory.size();
        memory += std::string(kLongLine, 'w') + "\r\n" + vessa::bench::synthetic_memory(sizes.front().first / 2, 9);
        const std::size_t middle = lineStart + kLongLine / 2;

        vessa::ui::MemoryTextEdit edit;
        edit.setLines(vessa::LargeString(memory.begin(), memory.end()));
        const double ours = typing_growth(edit, [&](vessa::ui::MemoryTextEdit& box) {
            // The text area counts LF between rows where the file has CR LF.
            const std::size_t breaks = static_cast<std::size_t>(
                std::count(memory.begin(), memory.begin() + static_cast<std::ptrdiff_t>(middle), '\n'));
            box.select(static_cast<qsizetype>(middle - breaks), 0);
        });
        QPlainTextEdit plain;
        plain.setLineWrapMode(QPlainTextEdit::NoWrap); // as the text area shows a line
        plain.setPlainText(QString::fromUtf8(memory).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        const double qts = typing_growth(plain, [&](QPlainTextEdit& box) {
            QTextCursor caret = box.textCursor();
            caret.setPosition(static_cast<int>(box.toPlainText().indexOf(QStringLiteral("www")) + kLongLine / 2));
            box.setTextCursor(caret);
        });
        std::printf(
            "resident growth editor_typing %s %.1f MiB over %d keys into a line of 1 MiB (Qt's box: %.1f MiB)\n",
            sizes.front().second.c_str(), mebibytes(ours), kKeys, mebibytes(qts));
        // The text area copies a line once, when it is first edited: a mebibyte and an eighth, which the resident set
        // counts in whole huge pages of 2 MiB where the C library takes its memory in them, as the launcher has it.
        char line[160];
        std::snprintf(line, sizeof line, "ratio editor_typing_resident %s %.2f target<=4", sizes.front().second.c_str(),
                      ours / static_cast<double>(kLongLine));
        ratios.emplace_back(line);
    }

    for (const auto& [lines, label] : sizes) {
        const std::string memory = vessa::bench::synthetic_memory(lines);
        vessa::ui::MemoryTextEdit edit;
        edit.setLines(vessa::LargeString(memory.begin(), memory.end()));
        press(edit, Qt::Key_A, Qt::ControlModifier);
        press(edit, Qt::Key_Delete);
        const double before = resident_bytes();
        for (int round = 0; round < kRounds; ++round) {
            press(edit, Qt::Key_Z, Qt::ControlModifier);
            press(edit, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        }
        const double growth = (resident_bytes() - before) / kRounds;
        std::printf("resident growth editor_undo_redo %s %.1f MiB per undo and redo of taking out all %.1f MiB\n",
                    label.c_str(), mebibytes(growth), mebibytes(static_cast<double>(memory.size())));
        char line[160];
        std::snprintf(line, sizeof line, "ratio editor_undo_redo_resident %s %.3f target<=0.05", label.c_str(),
                      growth / static_cast<double>(memory.size()));
        ratios.emplace_back(line);
    }

    std::printf("\n");
    for (const std::string& line : ratios) {
        std::printf("%s\n", line.c_str());
    }
    return 0;
}
