#pragma once

#include <QAccessibleWidget>

#include <cstdint>
#include <utility>

namespace vessa::ui {

class MemoryTextEdit;

/// What a screen reader sees of the memory editor's text area: editable text of many lines that it reads, selects and
/// changes by UTF-16 offsets over the whole text, as Qt's own text boxes offer it. Offsets are found through the
/// text area's running sums of its rows, made the first time a screen reader asks.
class MemoryTextAccessible : public QAccessibleWidget,
                             public QAccessibleTextInterface,
                             public QAccessibleEditableTextInterface {
public:
    explicit MemoryTextAccessible(MemoryTextEdit* edit);

    /// Makes Qt give this interface for every MemoryTextEdit; calling it again changes nothing.
    static void install();
    /// Tells a listening screen reader that the whole text of edit was replaced, which had `unitsBefore` UTF-16 units.
    static void reportNewText(MemoryTextEdit* edit, std::uint64_t unitsBefore);

    QAccessible::State state() const override;
    QString text(QAccessible::Text type) const override;
    void setText(QAccessible::Text type, const QString& text) override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                             int* endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                            int* endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                         int* endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString& text) override;
    void replaceText(int startOffset, int endOffset, const QString& text) override;

private:
    MemoryTextEdit* edit() const;
    // The unit of a kind of text boundary that holds the character at offset, as [start, end).
    std::pair<int, int> unitAt(int offset, QAccessible::TextBoundaryType type) const;
    // The text of a unit, setting its bounds; none (-1) for an empty one.
    QString unitText(std::pair<int, int> unit, int* startOffset, int* endOffset) const;
};

} // namespace vessa::ui
