#pragma once

#include "core/memory_file.h"
#include "ui/typed_key.h"

#include <QMainWindow>

#include <cstdint>
#include <memory>

namespace Ui {
class MemoryEditor;
}

namespace vessa::ui {

/// The memory editor: shows memory.txt as text, finds text in it, sorts it and writes it back.
class MemoryEditor : public QMainWindow {
    Q_OBJECT
public:
    explicit MemoryEditor(QWidget* parent = nullptr);
    ~MemoryEditor() override;

    /// Reloads memory.txt into the text area, discarding unsaved edits, and restarts the search at the top.
    void activate();
    /// Sort: saves the text, sorts the file case-insensitively by the user's locale without duplicates, reloads it.
    void sortMemory();
    /// Save and Exit: saves the text and closes the window.
    void saveAndExit();

    /// Returns the 1-based position in the text at which the next search begins.
    std::int32_t searchPosition() const { return searchPosition_; }

    /// Waits until the work that opening started while the user looks at the text is done, for benchmarks that
    /// must not time it.
    void waitForIdleWork();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// Every character typed into the search box; Enter finds the next occurrence and is never typed.
    KeyHandling searchKeyPressed(QChar key);
    void findNext();
    void loadMemory();
    void saveMemory();
    vessa::ShownLines shownLines() const;

    std::unique_ptr<Ui::MemoryEditor> ui;
    std::int32_t searchPosition_ = 1;
    // Reads the text area's file: it waits for its work on that file before the file is let go, and goes before the
    // text area.
    vessa::MemoryFile file_;
};

} // namespace vessa::ui
