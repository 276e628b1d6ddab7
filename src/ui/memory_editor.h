#pragma once

#include "core/text_file.h"
#include "ui/editor_text.h"

#include <QMainWindow>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loadMemory();
    void saveMemory();

    std::unique_ptr<Ui::TForm2> ui;
    // Saves write the encoding and byte-order mark of the file last read, as the text area's lines would.
    vessa::TextFormat memoryFormat_;
};
