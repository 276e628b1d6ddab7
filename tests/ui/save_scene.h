#pragma once

// The windows of a test that runs the handlers that save: a fresh folder and windows for each run, and the main
// window started the way every such run starts it.

#include "ui/memory_editor.h"
#include "ui_test_support.h"

#include <QStringList>

#include <memory>

namespace vessa::test {

/// Everything one run of a handler needs: the test folder and the windows, built afresh for each run.
struct Scene {
    UiFixture fixture;
    std::unique_ptr<ui::MainWindow> main;
    std::unique_ptr<ui::MemoryEditor> editor;
};

/// Makes the main window over a folder with her picture and, unless empty, the memory; its greeting timer is off.
inline void startMainWindow(Scene& scene, const QStringList& memory) {
    scene.fixture.writeJpeg(QStringLiteral("vessa0.jpg"), 20, 30, Qt::blue);
    if (!memory.isEmpty()) {
        writeMemory(scene.fixture, memory);
    }
    scene.main = scene.fixture.makeMainWindow();
    timerOf(*scene.main, "greetingTimer").setEnabled(false);
}

} // namespace vessa::test
