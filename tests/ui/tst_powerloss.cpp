// Every handler that saves the memory, with its file operations recorded and every state that a power cut during
// them may leave built and checked (tests/core/power_cut.h says what a cut may leave): memory.txt is the old memory
// or the new one, whole, and the new one once the save has returned. In a folder that refuses new files the saves
// rewrite memory.txt in place, which cannot promise that; there the test shows what they do promise.

#include "save_scene.h"
#include "ui/memory_editor.h"
#include "ui/memory_text_edit.h"
#include "ui_test_support.h"

#include "core/file_write.h"
#include "power_cut.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <string>

using vessa::test::child;
using vessa::test::Scene;
using vessa::test::startMainWindow;
using vessa::test::timerOf;
using vessa::test::UiFixture;

namespace {

// A memory of a few 4096-byte blocks, so that a cut can fall inside the file as well as at its ends.
QStringList memoryLines() {
    QStringList lines;
    for (int i = 0; i < 300; ++i) {
        lines << QStringLiteral("prompt number %1 ~ reply %1").arg(i);
    }
    return lines;
}

// The memory read and one exchange learned, so that a save adds a line to the file.
void chattingWindow(Scene& scene) {
    startMainWindow(scene, memoryLines());
    scene.main->activate();
    vessa::test::typeLine(child<QPlainTextEdit>(*scene.main, "inputBox"), QStringLiteral("prompt number 7"));
}

// As chattingWindow, over a memory.txt that another program wrote with Unix line ends; Vessa saves CR LF.
void chattingWindowOverUnixLineEnds(Scene& scene) {
    startMainWindow(scene, memoryLines());
    scene.fixture.writeFile(QStringLiteral("memory.txt"), memoryLines().join(u'\n').toUtf8() + '\n');
    scene.main->activate();
    vessa::test::typeLine(child<QPlainTextEdit>(*scene.main, "inputBox"), QStringLiteral("prompt number 7"));
}

// The editor showing the memory with its first line moved to the end and a duplicate added.
void editorWithChangedText(Scene& scene) {
    QStringList lines = memoryLines();
    vessa::test::writeMemory(scene.fixture, lines);
    scene.editor = std::make_unique<vessa::ui::MemoryEditor>();
    scene.editor->show();
    scene.editor->activate();
    lines.append(lines.takeFirst());
    lines.append(lines.front());
    child<vessa::ui::MemoryTextEdit>(*scene.editor, "memoryText").setPlainText(lines.join(u'\n') + u'\n');
}

// The editor showing the memory as read, in an order that Sort changes; Sort saves it once.
void editorAsRead(Scene& scene) {
    vessa::test::writeMemory(scene.fixture, memoryLines());
    scene.editor = std::make_unique<vessa::ui::MemoryEditor>();
    scene.editor->show();
    scene.editor->activate();
}

struct SavePoint {
    const char* name;
    std::function<void(Scene&)> arrange;
    std::function<void(Scene&)> act;
    bool onlyAdds;    // the save only adds lines to what memory.txt held
    bool crLf = true; // memory.txt ends its lines in CR LF before the save, as Vessa writes them
};

enum class Folder { Open, Locked };

void checkPowerCuts(const SavePoint& point, Folder folder) {
    Scene scene;
    point.arrange(scene);
    scene.fixture.presenter.messages.clear();
    const QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    vessa::test::RecordingFileOps recording(QDir::currentPath().toStdString());
    recording.refuse_new_files = folder == Folder::Locked;
    {
        const vessa::ScopedFileOps record(recording);
        point.act(scene);
    }
    QCOMPARE(scene.fixture.presenter.messages, QStringList());

    const auto report = vessa::test::check_power_cuts(recording, "memory.txt", scratch.path().toStdString());
    const std::string where =
        folder == Folder::Locked ? std::string(point.name) + ", folder refusing new files" : std::string(point.name);
    qInfo("%s", report.summary(where).c_str());
    for (const std::string& example : report.examples) {
        qWarning("%s", example.c_str());
    }
    QVERIFY(report.saves > 0);
    QVERIFY(report.states > report.points);
    QCOMPARE(report.bad, std::size_t{0});
    if (folder == Folder::Open) {
        QCOMPARE(report.saves_in_place, std::size_t{0});
        QCOMPARE(report.unsafe_in_place, std::size_t{0});
    } else {
        // What the save in place cannot promise happens in the simulation too; what it does promise holds.
        QCOMPARE(report.saves_in_place, report.saves);
        QVERIFY(report.unsafe_in_place > 0);
        // Only adding lines keeps the old ones through any cut if their bytes stay the same, which takes CR LF;
        // with LF every byte after the first line moves, and some cuts lose old lines.
        if (point.onlyAdds && point.crLf) {
            QVERIFY(report.in_place_keeps_old);
            QCOMPARE(report.in_place_lost_lines, std::size_t{0});
        } else if (point.onlyAdds) {
            QVERIFY(!report.in_place_keeps_old);
            QVERIFY(report.in_place_lost_lines > 0);
        }
    }
}

} // namespace

class TestPowerLoss : public QObject {
    Q_OBJECT
private slots:
    void saves_data();
    void saves();
};

void TestPowerLoss::saves_data() {
    QTest::addColumn<int>("point");
    QTest::addColumn<bool>("locked");
    const char* names[] = {"seeding", "Exit",         "Memory",        "hourly",
                           "Sort",    "Sort as read", "Save and Exit", "Exit over Unix line ends"};
    for (int point = 0; point < 8; ++point) {
        QTest::newRow(names[point]) << point << false;
        // A missing memory.txt cannot be made in a folder that refuses new files.
        if (point > 0) {
            QTest::newRow(qPrintable(QStringLiteral("%1, folder refusing new files").arg(names[point])))
                << point << true;
        }
    }
}

void TestPowerLoss::saves() {
    QFETCH(int, point);
    QFETCH(bool, locked);
    const SavePoint points[] = {
        {"seeding a missing memory at activation", [](Scene& scene) { startMainWindow(scene, {}); },
         [](Scene& scene) { scene.main->activate(); }, false},
        {"Exit", chattingWindow, [](Scene& scene) { scene.main->exitProgram(); }, true},
        {"Memory",
         [](Scene& scene) {
             chattingWindow(scene);
             scene.editor = std::make_unique<vessa::ui::MemoryEditor>();
             scene.main->setOtherWindows({.memoryEditor = scene.editor.get()});
         },
         [](Scene& scene) { scene.main->openMemoryEditor(); }, true},
        {"hourly save", chattingWindow, [](Scene& scene) { scene.main->reseedAndSave(); }, true},
        {"editor Sort", editorWithChangedText, [](Scene& scene) { scene.editor->sortMemory(); }, false},
        {"editor Sort of the memory as read", editorAsRead, [](Scene& scene) { scene.editor->sortMemory(); }, false},
        {"editor Save and Exit", editorWithChangedText, [](Scene& scene) { scene.editor->saveAndExit(); }, false},
        {"Exit over Unix line ends", chattingWindowOverUnixLineEnds, [](Scene& scene) { scene.main->exitProgram(); },
         true, false},
    };
    checkPowerCuts(points[point], locked ? Folder::Locked : Folder::Open);
}

QTEST_MAIN(TestPowerLoss)
#include "tst_powerloss.moc"
