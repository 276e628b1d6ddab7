#pragma once

#include <QImage>
#include <QPoint>
#include <QWidget>

#include <functional>
#include <string>

namespace vessa::ui {

/// The persona picture: stretched over the whole control without keeping its aspect, the built-in picture until a
/// file replaces it. Pressing the left button on it begins a drag that nothing accepts; a release over it is a click.
class PictureView : public QWidget {
    Q_OBJECT
public:
    explicit PictureView(QWidget* parent = nullptr);

    /// Loads a JPEG file (a name relative to the current directory) into the control; throws vessa::Error and
    /// leaves the picture as it was when the file is missing or not a whole readable picture.
    void loadPictureFile(const std::string& name);

    /// Returns the picture shown.
    const QImage& picture() const { return picture_; }

    /// Replaces what runs the drag (default: a QDrag with no data); for tests, where a real drag would block.
    void setDragRunner(std::function<void()> runner) { dragRunner_ = std::move(runner); }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void runDrag();

    QImage picture_;
    bool pressed_ = false;
    QPoint pressPos_;
    std::function<void()> dragRunner_;
};

} // namespace vessa::ui
