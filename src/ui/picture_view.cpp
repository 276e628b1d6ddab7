#include "picture_view.h"

#include "accessibility.h"

#include "media/jpeg_decoder.h"

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <filesystem>

// The built-in picture lives in a static library, whose resources must be registered by hand; this must stand
// outside any namespace.
static void registerBuiltInPicture() {
    Q_INIT_RESOURCE(resources);
}

namespace vessa::ui {

namespace {

QImage toImage(const DecodedImage& decoded) {
    // Rows of three bytes a pixel are not padded to four bytes, so the row length must be given; copy() detaches
    // the image from the decoder's buffer.
    return QImage(decoded.rgb.data(), decoded.width, decoded.height, decoded.width * 3, QImage::Format_RGB888).copy();
}

} // namespace

PictureView::PictureView(QWidget* parent) : QWidget(parent) {
    registerBuiltInPicture();
    installAccessibleInterfaces();
    QFile builtIn(QStringLiteral(":/vessa/builtin_picture.jpg"));
    builtIn.open(QIODevice::ReadOnly);
    const QByteArray bytes = builtIn.readAll();
    // Decoded like every other picture, by libjpeg itself; the picture ships with the program, so it cannot fail.
    picture_ = toImage(decode_jpeg_bytes(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size()))));
    // The panel decides the size; the picture follows it whatever its own size is.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
}

void PictureView::loadPictureFile(const std::string& name) {
    picture_ = toImage(load_picture_file(std::filesystem::path(name)));
    update();
}

void PictureView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect(), picture_);
}

void PictureView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        pressed_ = true;
        pressPos_ = event->position().toPoint();
    }
}

// The drag begins once the mouse has moved past the drag distance rather than at the press itself: a drag runs
// its own event loop until the button is released, which would hide the release from a plain click.
void PictureView::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_ || !(event->buttons() & Qt::LeftButton)) {
        return;
    }
    if ((event->position().toPoint() - pressPos_).manhattanLength() < QApplication::startDragDistance()) {
        return;
    }
    pressed_ = false;
    runDrag();
    // No control takes the drop; releasing the button over the picture still counts as a click on it.
    if (rect().contains(mapFromGlobal(QCursor::pos()))) {
        emit clicked();
    }
}

void PictureView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_) {
        return;
    }
    pressed_ = false;
    if (rect().contains(event->position().toPoint())) {
        emit clicked();
    }
}

void PictureView::runDrag() {
    if (dragRunner_) {
        dragRunner_();
        return;
    }
    // The drag machinery may delete the drag object itself, so it is only let go of if it is still there.
    const QPointer<QDrag> drag = new QDrag(this);
    drag->setMimeData(new QMimeData);
    drag->exec(Qt::MoveAction);
    if (drag) {
        drag->deleteLater();
    }
}

} // namespace vessa::ui
