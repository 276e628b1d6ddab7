#pragma once

#include "core/text_file.h"

#include <QLocale>
#include <QMainWindow>

#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace Ui {
class TForm2;
}

/// The memory editor: shows memory.txt as text, finds text in it, sorts it and writes it back.
class TForm2 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);
    ~TForm2() override;

    /// Reloads memory.txt into the text area, discarding unsaved edits, and restarts the search at the top.
    void FormActivate();
    /// Every character typed into the search box; Enter searches and is set to 0 so it is not inserted.
    void Memo2KeyPress(QChar& Key);
    /// Restarts the search at the top of the text.
    void Memo2Click();
    /// Sort: saves the text, sorts the file case-insensitively by the user's locale without duplicates, reloads it.
    void MenuItem1Click();
    /// Save and Exit: saves the text and closes the window.
    void MenuItem2Click();

    /// The 1-based position in the text at which the next search begins.
    std::int32_t CURPOS = 1;

    /// Waits until the work that opening started while the user looks at the text is done, for benchmarks that
    /// must not time it.
    void waitForIdleWork();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The order Sort would give the lines of the file as read, made on other cores while the user looks at them.
    struct SortOrder {
        std::string_view text; // the file's text the lines lie in
        vessa::FileStamp stamp;
        QLocale locale;
        vessa::LargeVector<std::string_view> lines;
        std::vector<std::uint32_t> order;
    };
    void loadMemory();
    void saveMemory();
    void prepareSortOrder(vessa::FileStamp stamp);
    std::optional<SortOrder> preparedSortOrder();

    std::unique_ptr<Ui::TForm2> ui;
    // Saves write the encoding and byte-order mark of the file last read, as the text area's lines would.
    vessa::TextFormat memoryFormat_;
    // Reads the text area's file: it is waited for before that file is let go, and goes before the text area.
    std::future<SortOrder> sortOrder_;
};
