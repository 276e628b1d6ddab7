/*
 * Checks what a screen reader would find in the program's windows, by descending from a window's
 * root interface instead of asking for each control directly. openWindow builds and shows a window
 * over a fresh UiFixture, controlOf turns an object name into the object that stands for it, and
 * findInTree looks for that object in the tree. A control that exists but cannot be reached
 * therefore fails. One table test checks listed controls in detail, another looks for nameless
 * ones, and the rest cover hidden controls and pressing the picture.
 */
#include "ui/debug_window.h"
#include "ui/information_window.h"
#include "ui/memory_editor.h"
#include "ui_test_support.h"

#include <QAccessible>
#include <QMenu>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

using vessa::test::UiFixture;

namespace {

// Opens one window of the program offscreen, filled as the user would see it.
std::unique_ptr<QWidget> openWindow(UiFixture& fixture, const QString& which) {
    std::unique_ptr<QWidget> window;
    if (which == "main") {
        window = fixture.makeStartedMainWindow();
    } else if (which == "editor") {
        vessa::test::writeMemory(fixture, {QStringLiteral("hello|hi there"), QStringLiteral("bye|see you")});
        auto editor = std::make_unique<vessa::ui::MemoryEditor>();
        editor->activate();
        // activate() belongs to the concrete window type, so it is called before the pointer is
        // moved into the plain QWidget one.
        window = std::move(editor);
    } else if (which == "information") {
        fixture.writeFile(QStringLiteral("help.txt"), "Type and press Enter\r\n");
        auto information = std::make_unique<vessa::ui::InformationWindow>();
        information->activate();
        window = std::move(information);
    } else {
        // Every other name ends here, so a new kind of window needs its own branch above.
        window = std::make_unique<vessa::ui::DebugWindow>();
    }
    // Controls of a window that was never shown report themselves invisible, which would fail
    // controls() and leave the naming test nothing to check.
    window->show();
    return window;
}

// Every interface under the root, reached only through child(i) as a screen reader reaches them.
void walk(QAccessibleInterface* node, const std::function<void(QAccessibleInterface*)>& visit) {
    // A parent is visited before its children, and visit has no way to stop the walk early.
    visit(node);
    for (int i = 0; i < node->childCount(); ++i) {
        // child(i) may return null even below childCount(), and such a gap is skipped.
        if (QAccessibleInterface* child = node->child(i)) {
            walk(child, visit);
        }
    }
}

// Returns the first interface that stands for the object, or null when the walk never meets it.
// The walk runs on after a match, so the null test is what keeps a later interface for the same
// object from replacing the first.
QAccessibleInterface* findInTree(QWidget& window, QObject* object) {
    QAccessibleInterface* found = nullptr;
    walk(QAccessible::queryAccessibleInterface(&window), [&](QAccessibleInterface* node) {
        if (found == nullptr && node->object() == object) {
            found = node;
        }
    });
    return found;
}

// A menu stands in the menu bar as the action that opens it.
QObject* controlOf(QWidget& window, const QString& name) {
    if (name.isEmpty()) {
        return &window;
    }
    QObject* object = window.findChild<QObject*>(name);
    // qobject_cast passes null through, so an unknown name comes back as null for the caller to
    // check.
    if (auto* menu = qobject_cast<QMenu*>(object)) {
        return menu->menuAction();
    }
    return object;
}

// Flattens what a node offers into strings that a table row can list, with one "action ..." entry
// for each action name.
QStringList interfacesOf(QAccessibleInterface& node) {
    QStringList interfaces;
    if (node.textInterface() != nullptr) {
        interfaces << QStringLiteral("text");
    }
    if (node.editableTextInterface() != nullptr) {
        interfaces << QStringLiteral("editable text");
    }
    if (node.imageInterface() != nullptr) {
        interfaces << QStringLiteral("image");
    }
    if (QAccessibleActionInterface* actions = node.actionInterface()) {
        for (const QString& action : actions->actionNames()) {
            interfaces << QStringLiteral("action ") + action;
        }
    }
    return interfaces;
}

// Roles that only hold or arrange other controls; they need no name of their own.
bool isContainer(QAccessible::Role role) {
    switch (role) {
    case QAccessible::Client:
    case QAccessible::Border:
    case QAccessible::Pane:
    case QAccessible::Splitter:
    case QAccessible::Grip:
    case QAccessible::ScrollBar:
    case QAccessible::Separator:
        return true;
    // A role not listed above counts as a control and must have a name.
    default:
        return false;
    }
}

const QStringList kWindows = {"main", "editor", "information", "debug"};

} // namespace

// Qt Test runs each private slot as a test, and a slot with the _data suffix supplies the rows for
// its namesake. Each test builds its own fixture and window, so no state passes between them.
class TestAccessibleTree : public QObject {
    Q_OBJECT
private slots:
    void controls_data();
    void controls();
    void everyVisibleControlIsNamed_data();
    void everyVisibleControlIsNamed();
    void hiddenControlsStayOutOfSight();
    void picturePressShowsAnotherPicture();
};

// Each row names a window, a control in it and what its interface must report. An empty control
// means the window itself. The role travels as an int and is cast back in controls().
void TestAccessibleTree::controls_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("name");
    // Tells only whether there is a description; its wording is not checked.
    QTest::addColumn<bool>("described");
    QTest::addColumn<QStringList>("interfaces");

    const QStringList textBox = {"text", "editable text", "action SetFocus"};
    QTest::newRow("main window") << "main"
                                 << "" << int(QAccessible::Window) << "Vessa (V1.53)" << false << QStringList();
    QTest::newRow("her messages") << "main"
                                  << "transcript" << int(QAccessible::EditableText) << "Her messages" << true
                                  << textBox;
    QTest::newRow("your message") << "main"
                                  << "inputBox" << int(QAccessible::EditableText) << "Your message" << true << textBox;
    QTest::newRow("her picture") << "main"
                                 << "picture" << int(QAccessible::Graphic) << "Her picture" << true
                                 << QStringList{"image", "action Press"};
    QTest::newRow("main menu") << "main"
                               << "mainMenu" << int(QAccessible::MenuBar) << "Main menu" << false << QStringList();
    // Found through the menu's action, hence the MenuItem role and ShowMenu where a plain command
    // has Press.
    QTest::newRow("System menu") << "main"
                                 << "systemMenu" << int(QAccessible::MenuItem) << "System" << false
                                 << QStringList{"action ShowMenu"};

    QTest::newRow("editor window") << "editor"
                                   << "" << int(QAccessible::Window) << "Memory Editor" << false << QStringList();
    // Readable once the text area has interfaces of its own.
    QTest::newRow("memory text") << "editor"
                                 << "memoryText" << int(QAccessible::EditableText) << "Memory" << true
                                 << QStringList{"text", "editable text"};
    QTest::newRow("search box") << "editor"
                                << "searchBox" << int(QAccessible::EditableText) << "Search" << true << textBox;
    QTest::newRow("editor menu") << "editor"
                                 << "editorMenu" << int(QAccessible::MenuBar) << "Memory editor menu" << false
                                 << QStringList();
    QTest::newRow("Sort") << "editor"
                          << "sortAction" << int(QAccessible::MenuItem) << "Sort" << false
                          << QStringList{"action Press"};
    QTest::newRow("Save and Exit") << "editor"
                                   << "saveAndExitAction" << int(QAccessible::MenuItem) << "Save and Exit" << false
                                   << QStringList{"action Press"};

    QTest::newRow("information window") << "information"
                                        << "" << int(QAccessible::Window) << "Information" << false << QStringList();
    QTest::newRow("help") << "information"
                          << "helpText" << int(QAccessible::EditableText) << "Help" << true << textBox;

    QTest::newRow("debug window") << "debug"
                                  << "" << int(QAccessible::Window) << "Debug" << false << QStringList();
    QTest::newRow("debug trace") << "debug"
                                 << "traceText" << int(QAccessible::EditableText) << "Debug trace" << true << textBox;
}

void TestAccessibleTree::controls() {
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(int, role);
    QFETCH(QString, name);
    QFETCH(bool, described);
    QFETCH(QStringList, interfaces);
    UiFixture fixture;
    // Declared after the fixture, so the window is destroyed before the fixture it was built over.
    const std::unique_ptr<QWidget> shown = openWindow(fixture, window);
    QObject* object = controlOf(*shown, control);
    QVERIFY(object != nullptr);

    QAccessibleInterface* node = findInTree(*shown, object);

    // QVERIFY2 leaves the test on failure, so the lines below never use a null node.
    QVERIFY2(node != nullptr, "not reachable from its window");
    QCOMPARE(node->role(), QAccessible::Role(role));
    QCOMPARE(node->text(QAccessible::Name), name);
    // Works both ways: a missing description fails, and so does one on a row that expects none.
    QCOMPARE(!node->text(QAccessible::Description).isEmpty(), described);
    QVERIFY(!node->state().invisible);
    // Each control offers at least these; a window's own actions are Qt's affair.
    const QStringList offered = interfacesOf(*node);
    // Extra interfaces are accepted, so a row with an empty list checks nothing here.
    for (const QString& expected : interfaces) {
        QVERIFY2(offered.contains(expected),
                 qPrintable(expected + QStringLiteral(" missing from ") + offered.join(", ")));
    }
}

void TestAccessibleTree::everyVisibleControlIsNamed_data() {
    QTest::addColumn<QString>("window");
    for (const QString& window : kWindows) {
        QTest::newRow(qPrintable(window)) << window;
    }
}

void TestAccessibleTree::everyVisibleControlIsNamed() {
    QFETCH(QString, window);
    UiFixture fixture;
    const std::unique_ptr<QWidget> shown = openWindow(fixture, window);

    // Gathers every offender in the window instead of stopping at the first.
    QStringList nameless;
    walk(QAccessible::queryAccessibleInterface(shown.get()), [&](QAccessibleInterface* node) {
        // A node skipped here still has its children visited, so a named control inside a nameless
        // pane is checked as well.
        if (!node->state().invisible && !isContainer(node->role()) && node->text(QAccessible::Name).isEmpty()) {
            // The entry is the object name and the role in hexadecimal: an input box without a
            // name, whose role EditableText is 42, would give "inputBox/2a".
            nameless << node->object()->objectName() + QLatin1Char('/') + QString::number(node->role(), 16);
        }
    });

    QCOMPARE(nameless, QStringList());
}

void TestAccessibleTree::hiddenControlsStayOutOfSight() {
    UiFixture fixture;
    const std::unique_ptr<QWidget> shown = openWindow(fixture, QStringLiteral("main"));

    // These must stay in the tree but be marked invisible there; being absent from it would fail
    // too.
    for (const char* name : {"debugStrip", "convertDataButton"}) {
        QAccessibleInterface* node = findInTree(*shown, shown->findChild<QWidget*>(QLatin1String(name)));
        QVERIFY2(node != nullptr, name);
        QVERIFY2(node->state().invisible, name);
    }
    // The strip is out of sight, not out of the window: a click on it still does its work.
    QVERIFY(shown->findChild<QWidget*>(QStringLiteral("debugStrip"))->isVisible());
}

void TestAccessibleTree::picturePressShowsAnotherPicture() {
    UiFixture fixture;
    fixture.writeJpeg(QStringLiteral("vessa7.jpg"), 50, 70, Qt::red);
    auto mainWindow = fixture.makeStartedMainWindow();
    // Set once the window has started, so that starting up cannot use the number. The draw of 6 is
    // below the bound of 24 and leads to vessa7.jpg, numbered one higher.
    fixture.random.values = {6};
    QAccessibleInterface* picture = QAccessible::queryAccessibleInterface(&vessa::test::pictureOf(*mainWindow));

    picture->actionInterface()->doAction(QAccessibleActionInterface::pressAction());

    // Exactly one draw was made, among 24 possibilities.
    QCOMPARE(fixture.random.bounds, std::vector<std::uint32_t>{24});
    // The size identifies the picture as the 50 by 70 file written above.
    QCOMPARE(vessa::test::pictureOf(*mainWindow).picture().size(), QSize(50, 70));
}

// Supplies main() with the application object that widgets need. The moc include must follow
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestAccessibleTree)
#include "tst_accessibletree.moc"
