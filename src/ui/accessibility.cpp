#include "accessibility.h"

#include "debug_window.h"
#include "information_window.h"
#include "picture_view.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace vessa::ui {

namespace {

// The picture as a screen reader meets it: a graphic whose press action does what a click on it does, since a
// blind user has no other way to ask for another picture.
class PictureAccessible final : public QAccessibleWidget, public QAccessibleImageInterface {
public:
    explicit PictureAccessible(PictureView* view) : QAccessibleWidget(view, QAccessible::Graphic) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ImageInterface) {
            return static_cast<QAccessibleImageInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QStringList actionNames() const override { return {pressAction()}; }

    void doAction(const QString& actionName) override {
        if (actionName == pressAction()) {
            emit static_cast<PictureView*>(widget())->clicked();
        }
    }

    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    QString imageDescription() const override { return text(QAccessible::Description); }
    QSize imageSize() const override { return widget()->size(); }
    QPoint imagePosition() const override { return rect().topLeft(); }
};

// A control kept out of sight on purpose stays out of a screen reader's reach too: it reports itself invisible,
// so nothing reads it, lists it or lets the user land on it, while the mouse still finds it where it always was.
class HiddenAccessible final : public QAccessibleWidget {
public:
    explicit HiddenAccessible(QWidget* widget) : QAccessibleWidget(widget) {}

    QAccessible::State state() const override {
        QAccessible::State hidden = QAccessibleWidget::state();
        hidden.invisible = true;
        hidden.focusable = false;
        return hidden;
    }
};

// The information and debug windows are plain widgets shown on their own, which Qt presents as a nameless client
// area; a screen reader should meet them as windows named by their titles, as it meets the main window.
bool isPlainTopLevel(const QString& className) {
    return className == QLatin1String(InformationWindow::staticMetaObject.className()) ||
           className == QLatin1String(DebugWindow::staticMetaObject.className());
}

QAccessibleInterface* makeInterface(const QString& className, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr) {
        return nullptr;
    }
    if (widget->property(kHiddenOnPurpose).toBool()) {
        return new HiddenAccessible(widget);
    }
    if (className == QLatin1String(PictureView::staticMetaObject.className())) {
        return new PictureAccessible(static_cast<PictureView*>(widget));
    }
    if (isPlainTopLevel(className) && widget->isWindow()) {
        return new QAccessibleWidget(widget, QAccessible::Window);
    }
    return nullptr;
}

} // namespace

void installAccessibleInterfaces() {
    // Qt keeps a factory once however often it is installed.
    QAccessible::installFactory(makeInterface);
}

} // namespace vessa::ui
