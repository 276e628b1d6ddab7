// The main window's picture: a click shows a random one of the numbered pictures, a press that ends elsewhere
// does not, and the picture is stretched to its control.

#include "ui_test_support.h"

#include "ui/main_window.h"
#include "ui/picture_view.h"

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QMouseEvent>
#include <QTest>

#include <cstdint>
#include <vector>

using vessa::test::pictureOf;
using vessa::test::UiFixture;
using vessa::ui::PictureView;

// Drives a real picture control through mouse events and judges the outcome by picture size and by
// what the fixture recorded. Two tests take their cases from the matching _data method, whose
// column names and types must agree with the QFETCH lines. Click cases put a 50 by 70 file in the
// fixture's folder while the started window shows a 20 by 30 picture, so the size alone tells
// whether the new file was loaded. The stretching test uses a bare control and checks grabbed
// pixels instead.
class TestPictureView : public QObject {
    Q_OBJECT
private slots:
    void pictureClick_data();
    void pictureClick();
    void pressWithoutClick_data();
    void pressWithoutClick();
    void pictureIsStretched();
};

void TestPictureView::pictureClick_data() {
    QTest::addColumn<QString>("fileKind"); // "jpeg", "png", "truncated" or "" for a missing file
    // The value the random source will give, counted from 0, while file names count from 1: a draw
    // of 4 shows vessa5.jpg.
    QTest::addColumn<quint32>("draw");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("message");

    QTest::newRow("good picture") << "jpeg" << 4u << "vessa5.jpg"
                                  << "";
    QTest::newRow("lowest number") << "jpeg" << 0u << "vessa1.jpg"
                                   << "";
    QTest::newRow("highest number") << "jpeg" << 23u << "vessa24.jpg"
                                    << "";
    QTest::newRow("missing") << "" << 6u << "vessa7.jpg"
                             << "Unable to open file \"vessa7.jpg\": No such file or directory";
    QTest::newRow("PNG named .jpg") << "png" << 6u << "vessa7.jpg"
                                    << "Not a JPEG file: starts with 0x89 0x50";
    // Half a JPEG still starts with the right bytes, so it passes the check that rejects the PNG
    // and fails later, in decoding.
    QTest::newRow("truncated") << "truncated" << 9u << "vessa10.jpg"
                               << "Premature end of JPEG file";
}

void TestPictureView::pictureClick() {
    QFETCH(QString, fileKind);
    QFETCH(quint32, draw);
    QFETCH(QString, file);
    QFETCH(QString, message);

    UiFixture fixture;
    if (fileKind == "jpeg") {
        fixture.writeJpeg(file, 50, 70, Qt::red);
    } else if (fileKind == "png") {
        fixture.writePng(file, 50, 70);
    } else if (fileKind == "truncated") {
        fixture.writeJpeg(file, 50, 70, Qt::red);
        const QByteArray whole = fixture.readFile(file);
        fixture.writeFile(file, whole.left(whole.size() / 2));
    }
    auto mainWindow = fixture.makeStartedMainWindow();
    fixture.random.values = {draw};

    QTest::mouseClick(&pictureOf(*mainWindow), Qt::LeftButton);

    // A single entry of 24 means one draw was recorded, with results 0 to 23 matching files 1 to
    // 24.
    QCOMPARE(fixture.random.bounds, std::vector<std::uint32_t>{24});
    QCOMPARE(fixture.presenter.messages, message.isEmpty() ? QStringList{} : QStringList{message});
    // After a failed load the earlier picture must stay.
    QCOMPARE(pictureOf(*mainWindow).picture().size(), message.isEmpty() ? QSize(50, 70) : QSize(20, 30));
}

void TestPictureView::pressWithoutClick_data() {
    QTest::addColumn<bool>("drag");
    // Read only by the drag runner, so it has no effect in rows where drag is false.
    QTest::addColumn<bool>("releaseOverPicture");
    QTest::addColumn<bool>("click");

    QTest::newRow("released elsewhere") << false << false << false;
    QTest::newRow("dragged off and dropped elsewhere") << true << false << false;
    QTest::newRow("dragged and dropped on the picture") << true << true << true;
}

void TestPictureView::pressWithoutClick() {
    QFETCH(bool, drag);
    QFETCH(bool, releaseOverPicture);
    QFETCH(bool, click);

    UiFixture fixture;
    fixture.writeJpeg(QStringLiteral("vessa1.jpg"), 50, 70, Qt::red);
    auto mainWindow = fixture.makeStartedMainWindow();
    mainWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow.get()));
    PictureView& view = pictureOf(*mainWindow);
    int drags = 0;
    // The drag's own loop ends where the user lets go of the button.
    view.setDragRunner([&] {
        ++drags;
        // No release event follows a drag here, so the cursor's place is what tells the view where
        // the button was let go.
        QCursor::setPos(view.mapToGlobal(releaseOverPicture ? QPoint(10, 10) : QPoint(-50, 10)));
    });

    const QPoint start(20, 20);
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, start);
    if (drag) {
        // Moves 30 pixels with the left button held, well past Qt's default drag distance of 10. A
        // move event names no button of its own, hence NoButton.
        QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(30, 0)), view.mapToGlobal(QPointF(50, 20)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &move);
    } else {
        // Sent to the view although the point lies outside it, as Qt does for the widget that took
        // the press.
        QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, QPoint(-50, 10));
    }

    QCOMPARE(drags, drag ? 1 : 0);
    QCOMPARE(view.picture().size(), click ? QSize(50, 70) : QSize(20, 30));
    QVERIFY(fixture.presenter.messages.isEmpty());
}

void TestPictureView::pictureIsStretched() {
    UiFixture fixture;
    // Left half red, right half blue, in a picture of another shape than the control.
    QImage source(32, 16, QImage::Format_RGB888);
    source.fill(Qt::red);
    for (int y = 0; y < 16; ++y) {
        for (int x = 16; x < 32; ++x) {
            source.setPixelColor(x, y, Qt::blue);
        }
    }
    QVERIFY(source.save(fixture.path(QStringLiteral("vessa3.jpg")), "JPG", 100));
    PictureView view;
    view.loadPictureFile("vessa3.jpg");
    // The 2:1 source becomes 4:1, which puts the colour border at x = 16 * 200 / 32 = 100.
    view.resize(200, 50);

    const QImage shown = view.grab().toImage();

    QCOMPARE(shown.size(), QSize(200, 50));
    // With its shape kept the picture would be only 100 wide, too narrow to reach both x = 2 and x
    // = 197.
    for (const QPoint& point : {QPoint(2, 2), QPoint(60, 47)}) {
        // Limits rather than exact colours, since JPEG is lossy.
        QVERIFY(shown.pixelColor(point).red() > 200 && shown.pixelColor(point).blue() < 80);
    }
    for (const QPoint& point : {QPoint(197, 2), QPoint(140, 47)}) {
        QVERIFY(shown.pixelColor(point).blue() > 200 && shown.pixelColor(point).red() < 80);
    }
}
QTEST_MAIN(TestPictureView)
#include "tst_pictureview.moc"
