#pragma once

#include "core/text_file.h"
#include "ui/typed_key.h"

#include <QLocale>
#include <QMainWindow>

#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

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
    // The order Sort would give the lines of the file as read, made on other cores while the user looks at them.
    struct SortOrder {
        std::string_view text; // the file's text the lines lie in
        FileStamp stamp;
        QLocale locale;
        LargeVector<std::string_view> lines;
        std::vector<std::uint32_t> order;
    };
    /// Every character typed into the search box; Enter finds the next occurrence and is never typed.
    KeyHandling searchKeyPressed(QChar key);
    void findNext();
    void loadMemory();
    void saveMemory();
    void prepareSortOrder(FileStamp stamp);
    std::optional<SortOrder> preparedSortOrder();

    std::unique_ptr<Ui::MemoryEditor> ui;
    std::int32_t searchPosition_ = 1;
    // Saves write the encoding and byte-order mark of the file last read, as the text area's lines would.
    TextFormat memoryFormat_;
    // Reads the text area's file: it is waited for before that file is let go, and goes before the text area.
    std::future<SortOrder> sortOrder_;
};

} // namespace vessa::ui
