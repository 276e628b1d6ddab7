#include "fault_plan.h"
#include "save_scene.h"
#include "small_disk.h"
#include "ui/memory_editor.h"
#include "ui/memory_text_edit.h"
#include "ui_test_support.h"

#include "core/file_write.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using vessa::test::child;
using vessa::test::FaultPlan;
using vessa::test::Scene;
using vessa::test::Stage;
using vessa::test::startMainWindow;
using vessa::test::timerOf;
using vessa::test::UiFixture;

namespace {

const std::string kFarewell = "Thank you for chatting, good bye for now.";
const int kErrors[] = {EIO, ENOSPC, EACCES, EROFS};

/// How far a handler got: the saves it began, the saves whose new file is in place, whether it reached its end, and
/// whether memory.txt holds exactly what the last done save wrote (not so after a Mixed failure).
struct Progress {
    int begun = 0;
    int done = 0;
    bool finished = false;
    bool settled = true;
};

/// A handler that saves, how to set the scene for it, and what must hold after it got as far as it did.
struct SavePoint {
    std::function<void(Scene&)> arrange;
    std::function<void(Scene&)> act;
    std::function<void(Scene&, Progress)> verify;
};

QString reasonOf(int error) {
    return QString::fromUtf8(std::strerror(error));
}

std::optional<QByteArray> memoryFile(const Scene& scene) {
    if (!scene.fixture.exists(QStringLiteral("memory.txt"))) {
        return std::nullopt;
    }
    return scene.fixture.readFile(QStringLiteral("memory.txt"));
}

QStringList leftovers() {
    return QDir::current().entryList(QDir::Files | QDir::Hidden | QDir::System).filter(QRegularExpression("^\\."));
}

// A window with the memory read and one exchange learned, so that the memory holds more than the file.
void chattingWindow(Scene& scene) {
    startMainWindow(scene, {"hello ~ hi there", "who are you ~ vessa"});
    scene.main->activate();
    vessa::test::typeLine(child<QPlainTextEdit>(*scene.main, "inputBox"), QStringLiteral("hello"));
}

void editorWithChangedText(Scene& scene) {
    scene.fixture.writeFile(QStringLiteral("memory.txt"), "b ~ 2\r\na ~ 1\r\n");
    scene.editor = std::make_unique<vessa::ui::MemoryEditor>();
    scene.editor->show();
    scene.editor->activate();
    child<vessa::ui::MemoryTextEdit>(*scene.editor, "memoryText")
        .setPlainText(QStringLiteral("c ~ 3\nb ~ 2\na ~ 1\nb ~ 2\n"));
}

QString editorText(const Scene& scene) {
    return child<vessa::ui::MemoryTextEdit>(*scene.editor, "memoryText").toPlainText();
}

enum class Folder {
    Open,  // new files may be made: saves replace memory.txt by renaming a new file over it
    Locked // no new file may be made, but memory.txt may be written: saves rewrite it in place
};

// Runs the handler once with every call succeeding, then once for every call and error with that call failing.
void runFaults(const SavePoint& point, Folder folder) {
    const bool locked = folder == Folder::Locked;
    int calls = 0;
    std::vector<std::string> targets;
    std::vector<std::optional<QByteArray>> memoryAfter;
    std::optional<QByteArray> memoryBefore;
    {
        Scene scene;
        point.arrange(scene);
        scene.fixture.presenter.messages.clear();
        memoryBefore = memoryFile(scene);
        FaultPlan plan;
        plan.lockedFolder = locked;
        {
            const vessa::ScopedFileOps faults(plan);
            point.act(scene);
        }
        QCOMPARE(scene.fixture.presenter.messages, QStringList());
        QVERIFY(plan.saves() > 0);
        calls = plan.calls;
        targets = plan.targets;
        memoryAfter = plan.memoryAfter;
        QCOMPARE(memoryFile(scene), memoryAfter.back());
        point.verify(scene, {plan.saves(), plan.saves(), true});
        if (QTest::currentTestFailed()) {
            qWarning("with no call failing%s", locked ? " in a locked folder" : "");
            return;
        }
    }

    qInfo("%s: %d calls, each failing with each of %d errors", locked ? "locked folder" : "open folder", calls,
          static_cast<int>(std::size(kErrors)));
    for (const int error : kErrors) {
        for (int n = 1; n <= calls; ++n) {
            Scene scene;
            point.arrange(scene);
            scene.fixture.presenter.messages.clear();
            FaultPlan plan;
            plan.lockedFolder = locked;
            plan.failAt = n;
            plan.error = error;
            {
                const vessa::ScopedFileOps faults(plan);
                point.act(scene);
            }
            const auto context = qScopeGuard([&] {
                if (QTest::currentTestFailed()) {
                    qWarning("call %d (%s of save %d) failing with %s%s", n, plan.failedCall.c_str(),
                             plan.failedSave + 1, std::strerror(error), locked ? " in a locked folder" : "");
                }
            });
            const int save = plan.failedSave;
            QVERIFY(save >= 0);
            QCOMPARE(leftovers(), QStringList());
            if (plan.failedStage == Stage::Harmless || plan.failedStage == Stage::FallsBack) {
                QCOMPARE(scene.fixture.presenter.messages, QStringList());
                QCOMPARE(memoryFile(scene), memoryAfter.back());
                const int all = static_cast<int>(targets.size());
                point.verify(scene, {all, all, true});
                if (QTest::currentTestFailed()) {
                    return;
                }
                continue;
            }
            QCOMPARE(scene.fixture.presenter.messages.size(), 1);
            const QString message = scene.fixture.presenter.messages.front();
            const QString target = QString::fromStdString(std::filesystem::path(targets[save]).filename().string());
            QVERIFY2(message.contains(QDir::current().absoluteFilePath(target)), qPrintable(message));
            QVERIFY2(message.contains(reasonOf(error)), qPrintable(message));
            // The file is the one before the failing save, or, when only a sync or the close after it failed, the
            // new one; a save in place that failed after writing leaves the new bytes over the old ones.
            const int done = plan.failedStage == Stage::Unsynced ? save + 1 : save;
            const bool settled = plan.failedStage != Stage::Mixed;
            QCOMPARE(memoryFile(scene),
                     settled ? (done == 0 ? memoryBefore : memoryAfter[done - 1]) : std::optional(plan.mixed));
            point.verify(scene, {save + 1, done, false, settled});
            if (QTest::currentTestFailed()) {
                return;
            }
        }
    }
}

// The same handler in a folder where new files may be made and in one where they may not.
void runFaults(const SavePoint& point) {
    runFaults(point, Folder::Open);
    if (!QTest::currentTestFailed()) {
        runFaults(point, Folder::Locked);
    }
}

// Fills the current folder's file system to the last byte.
void fillDisk() {
    const int fd = ::open("filler", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    QVERIFY(fd >= 0);
    const QByteArray block(4096, 'x');
    while (::write(fd, block.constData(), static_cast<std::size_t>(block.size())) > 0) {
    }
    // Whatever is left is smaller than a block.
    while (::write(fd, "x", 1) == 1) {
    }
    QCOMPARE(errno, ENOSPC);
    ::close(fd);
}

} // namespace

class TestSaveFaults : public QObject {
    Q_OBJECT
private slots:
    void seedingAMissingMemory();
    void exitItem();
    void memoryItem();
    void hourlySave();
    void editorSort();
    void editorSortOfTheMemoryAsRead();
    void editorSaveAndExit();
    void fullDisk();
    void readOnlyFolder();
};

// Seeding writes memory.txt and then an empty memory2.txt; a failure keeps what was read and seeded before it.
void TestSaveFaults::seedingAMissingMemory() {
    const SavePoint seeding{
        [](Scene& scene) {
            scene.fixture.writeFile(QStringLiteral("replacements.txt"), "u = you\r\n");
            startMainWindow(scene, {});
        },
        [](Scene& scene) { scene.main->activate(); },
        [](Scene& scene, Progress progress) {
            const vessa::ChatEngine& engine = scene.main->engine();
            QCOMPARE(engine.replacements().lines, std::vector<std::string>{"u = you"});
            QCOMPARE(scene.fixture.exists(QStringLiteral("memory2.txt")), progress.done == 2);
            // The seed lines are in the memory whether or not they reached the file; the memory2 step adds them again.
            QCOMPARE(engine.memory().size(), std::size_t{progress.begun == 1 ? 10U : 20U});
            QVERIFY(engine.memory()[0] == "who are you s=bio.sbj ~ i am vessa");
            QCOMPARE(timerOf(*scene.main, "subjectExpiryTimer").interval(), progress.finished ? 300000 : 6000);
        },
    };
    // A missing memory.txt cannot be made in a folder that refuses new files, so only the open folder applies.
    runFaults(seeding, Folder::Open);
}

void TestSaveFaults::exitItem() {
    runFaults({
        chattingWindow,
        [](Scene& scene) { scene.main->exitProgram(); },
        [](Scene& scene, Progress progress) {
            const bool finished = progress.finished;
            QCOMPARE(scene.fixture.exitCodes, finished ? std::vector<int>{0} : std::vector<int>{});
            QCOMPARE(scene.fixture.voice == nullptr, finished);
            QVERIFY(!scene.fixture.speech->spoken.empty() && scene.fixture.speech->spoken.back() == kFarewell);
            QVERIFY(!timerOf(*scene.main, "greetingTimer").enabled());
            QCOMPARE(scene.main->engine().memory().size(), std::size_t{3});
        },
    });
}

void TestSaveFaults::memoryItem() {
    runFaults({
        [](Scene& scene) {
            chattingWindow(scene);
            scene.editor = std::make_unique<vessa::ui::MemoryEditor>();
            scene.main->setOtherWindows({.memoryEditor = scene.editor.get()});
            timerOf(*scene.main, "randomMessageTimer").setEnabled(true);
            timerOf(*scene.main, "hourlySaveTimer").setEnabled(true);
        },
        [](Scene& scene) { scene.main->openMemoryEditor(); },
        [](Scene& scene, Progress progress) {
            const bool finished = progress.finished;
            QCOMPARE(scene.editor->isVisible(), finished);
            QCOMPARE(timerOf(*scene.main, "randomMessageTimer").enabled(), !finished);
            QCOMPARE(timerOf(*scene.main, "hourlySaveTimer").enabled(), !finished);
        },
    });
}

void TestSaveFaults::hourlySave() {
    runFaults({
        chattingWindow,
        [](Scene& scene) { scene.main->reseedAndSave(); },
        [](Scene& scene, Progress) {
            const vessa::MemoryStore& memory = scene.main->engine().memory();
            QCOMPARE(memory.size(), std::size_t{13});
            QVERIFY(memory[3] == "who are you s=bio.sbj ~ i am vessa");
            QVERIFY(memory[12] == "is the world flat s=flatearth.sbj ~ of course not");
        },
    });
}

// Sort saves the edited text, then the sorted file, then shows it; a failure at either save shows the text as
// edited, and a failure at the first leaves the file as it was.
void TestSaveFaults::editorSort() {
    runFaults({
        editorWithChangedText,
        [](Scene& scene) { scene.editor->sortMemory(); },
        [](Scene& scene, Progress progress) {
            const QByteArray edited = "c ~ 3\r\nb ~ 2\r\na ~ 1\r\nb ~ 2\r\n";
            const QByteArray sorted = "a ~ 1\r\nb ~ 2\r\nc ~ 3\r\n";
            const QByteArray expected[] = {"b ~ 2\r\na ~ 1\r\n", edited, sorted};
            if (progress.settled) {
                QCOMPARE(memoryFile(scene), std::optional(expected[progress.done]));
            }
            QCOMPARE(editorText(scene), progress.finished ? QStringLiteral("a ~ 1\nb ~ 2\nc ~ 3\n")
                                                          : QStringLiteral("c ~ 3\nb ~ 2\na ~ 1\nb ~ 2\n"));
        },
    });
}

// Sort of the memory as it was read, unchanged on the disk, saves only the sorted file.
void TestSaveFaults::editorSortOfTheMemoryAsRead() {
    runFaults({
        [](Scene& scene) {
            scene.fixture.writeFile(QStringLiteral("memory.txt"), "b ~ 2\r\na ~ 1\r\nb ~ 2\r\n");
            scene.editor = std::make_unique<vessa::ui::MemoryEditor>();
            scene.editor->show();
            scene.editor->activate();
        },
        [](Scene& scene) { scene.editor->sortMemory(); },
        [](Scene& scene, Progress progress) {
            QVERIFY(progress.begun <= 1);
            if (progress.settled) {
                QCOMPARE(memoryFile(scene), std::optional(progress.done == 0 ? QByteArray("b ~ 2\r\na ~ 1\r\nb ~ 2\r\n")
                                                                             : QByteArray("a ~ 1\r\nb ~ 2\r\n")));
            }
            QCOMPARE(editorText(scene),
                     progress.finished ? QStringLiteral("a ~ 1\nb ~ 2\n") : QStringLiteral("b ~ 2\na ~ 1\nb ~ 2\n"));
        },
    });
}

void TestSaveFaults::editorSaveAndExit() {
    runFaults({
        editorWithChangedText,
        [](Scene& scene) { scene.editor->saveAndExit(); },
        [](Scene& scene, Progress progress) {
            QCOMPARE(scene.editor->isVisible(), !progress.finished);
            QCOMPARE(editorText(scene), QStringLiteral("c ~ 3\nb ~ 2\na ~ 1\nb ~ 2\n"));
        },
    });
}

// A real file system with no room left: the save fails at writing and Exit does not end the program.
void TestSaveFaults::fullDisk() {
    UiFixture fixture;
    vessa::test::SmallDisk disk(fixture.path(QStringLiteral("disk")).toStdString());
    if (!disk.mounted()) {
        QSKIP(qPrintable(QStringLiteral("cannot mount a small file system here: ") +
                         QString::fromStdString(disk.reason())));
    }
    QStringList lines;
    for (int i = 0; i < 200; ++i) {
        lines << QStringLiteral("line %1 ~ reply %1").arg(i);
    }
    fixture.writeJpeg(QStringLiteral("disk/vessa0.jpg"), 20, 30, Qt::blue);
    fixture.writeFile(QStringLiteral("disk/memory.txt"), lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
    fixture.writeFile(QStringLiteral("disk/memory2.txt"), QByteArray());
    QVERIFY(QDir::setCurrent(fixture.path(QStringLiteral("disk"))));
    auto mainWindow = fixture.makeMainWindow();
    mainWindow->activate();
    QCOMPARE(mainWindow->engine().memory().size(), std::size_t{200});
    fillDisk();
    const QByteArray before = fixture.readFile(QStringLiteral("disk/memory.txt"));
    fixture.presenter.messages.clear();

    mainWindow->exitProgram();

    QCOMPARE(fixture.readFile(QStringLiteral("disk/memory.txt")), before);
    QCOMPARE(leftovers(), QStringList());
    QVERIFY(fixture.exitCodes.empty());
    QCOMPARE(fixture.presenter.messages.size(), 1);
    const QString message = fixture.presenter.messages.front();
    QVERIFY2(message.contains(QDir::current().absoluteFilePath(QStringLiteral("memory.txt"))), qPrintable(message));
    QVERIFY2(message.contains(reasonOf(ENOSPC)), qPrintable(message));
}

// A file system that has become read-only: seeding cannot create memory.txt, and an existing memory cannot be
// replaced, while reading goes on working.
void TestSaveFaults::readOnlyFolder() {
    UiFixture fixture;
    vessa::test::SmallDisk disk(fixture.path(QStringLiteral("disk")).toStdString());
    if (!disk.mounted()) {
        QSKIP(qPrintable(QStringLiteral("cannot mount a small file system here: ") +
                         QString::fromStdString(disk.reason())));
    }
    QDir(fixture.path(QStringLiteral("disk"))).mkpath(QStringLiteral("new"));
    QDir(fixture.path(QStringLiteral("disk"))).mkpath(QStringLiteral("kept"));
    const QByteArray kept = "hello ~ hi\r\n";
    fixture.writeFile(QStringLiteral("disk/kept/memory.txt"), kept);
    fixture.writeFile(QStringLiteral("disk/kept/memory2.txt"), QByteArray());
    QVERIFY(QDir::setCurrent(fixture.path(QStringLiteral("disk/new"))));
    auto mainWindow = fixture.makeMainWindow();
    if (!disk.make_read_only()) {
        QSKIP(qPrintable(QStringLiteral("cannot make the file system read-only here: ") +
                         QString::fromStdString(disk.reason())));
    }
    fixture.presenter.messages.clear();

    mainWindow->activate();
    QVERIFY(!QFile::exists(QStringLiteral("memory.txt")));
    QCOMPARE(leftovers(), QStringList());
    QCOMPARE(mainWindow->engine().memory().size(), std::size_t{10});
    QCOMPARE(fixture.presenter.messages.size(), 1);
    QString message = fixture.presenter.messages.back();
    QVERIFY2(message.contains(QDir::current().absoluteFilePath(QStringLiteral("memory.txt"))), qPrintable(message));
    QVERIFY2(message.contains(reasonOf(EROFS)), qPrintable(message));

    QVERIFY(QDir::setCurrent(fixture.path(QStringLiteral("disk/kept"))));
    mainWindow->activate();
    QCOMPARE(mainWindow->engine().memory().size(), std::size_t{1});
    QCOMPARE(fixture.presenter.messages.size(), 1);
    mainWindow->exitProgram();
    QCOMPARE(fixture.readFile(QStringLiteral("disk/kept/memory.txt")), kept);
    QCOMPARE(leftovers(), QStringList());
    QVERIFY(fixture.exitCodes.empty());
    QCOMPARE(fixture.presenter.messages.size(), 2);
    message = fixture.presenter.messages.back();
    QVERIFY2(message.contains(QDir::current().absoluteFilePath(QStringLiteral("memory.txt"))), qPrintable(message));
    QVERIFY2(message.contains(reasonOf(EROFS)), qPrintable(message));
}

QTEST_MAIN(TestSaveFaults)
#include "tst_savefaults.moc"
