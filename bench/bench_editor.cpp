// The memory editor on large memories: opening (its activation), Sort and Save and Exit, each against the
// engine's own load of the same memory.txt in the same run. Runs offscreen; no display is needed.
#include "bench_sizes.h"
#include "synthetic_memory.h"

#include "core/memory_store.h"
#include "ui/memory_editor.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using vessa::ui::MemoryEditor;

namespace {

void write_memory(std::size_t lines) {
    const std::string bytes = vessa::bench::synthetic_memory(lines);
    std::ofstream("memory.txt", std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

QAction* item(MemoryEditor& editor, const char* name) {
    return editor.findChild<QAction*>(QString::fromLatin1(name));
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Returns how long the engine takes to load memory.txt: a new store each time, so the file is really read, never
// taken from the shortcut for an unchanged file.
double engine_load_seconds() {
    const auto start = std::chrono::steady_clock::now();
    vessa::MemoryStore store;
    store.load("memory.txt");
    benchmark::DoNotOptimize(store.size());
    return seconds_since(start);
}

// Each editor step paired with an engine load of the same file just before it, so that both see the same load on
// a shared machine.
struct Pairs {
    std::vector<double> editor;
    std::vector<double> engine;
};
std::map<std::string, Pairs> pairs;

// What the user does between opening the editor and the step.
enum class Pause {
    Look,   // looks at the text: the work that opening started on other cores is over
    AtOnce, // nothing: the step comes the moment the editor has opened
};

// Runs step once per iteration, timed, after prepare and an engine load, both untimed. The work that opening the
// editor leaves to other cores never runs during the engine's load, which it would slow: for a step at once, the
// editor is opened again after the load.
template <class Prepare, class Step>
void measure(benchmark::State& state, MemoryEditor& editor, const std::string& name, Prepare prepare, Step step,
             Pause pause = Pause::Look) {
    for (auto _ : state) {
        state.PauseTiming();
        prepare();
        editor.waitForIdleWork();
        pairs[name].engine.push_back(engine_load_seconds());
        if (pause == Pause::AtOnce) {
            editor.activate();
        }
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        step();
        pairs[name].editor.push_back(seconds_since(start));
        state.PauseTiming();
        editor.waitForIdleWork();
        state.ResumeTiming();
    }
}

// Opening the editor with no screen reader and with one listening, paired in each round.
struct Listening {
    std::vector<double> quiet;
    std::vector<double> heard;
};
std::map<std::string, Listening> listening;

// Stands for a screen reader's bridge: takes in what each event carries.
std::size_t unitsHeard = 0;
void hearEvent(QAccessibleEvent* event) {
    if (event->type() == QAccessible::TextInserted) {
        unitsHeard += static_cast<std::size_t>(static_cast<QAccessibleTextInsertEvent*>(event)->textInserted().size());
    } else if (event->type() == QAccessible::TextUpdated) {
        unitsHeard += static_cast<std::size_t>(static_cast<QAccessibleTextUpdateEvent*>(event)->textInserted().size());
    }
}

// Qt's accessibility switched on as the desktop does when a screen reader starts, its events taken in here.
void setScreenReader(bool on) {
    QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(on);
    QAccessible::installUpdateHandler(on ? hearEvent : nullptr);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void register_size(std::size_t lines, const std::string& label) {
    // A few rounds each: one slow round on a busy machine must not decide a figure.
    const int rounds = lines >= 1'000'000 ? 3 : 5;
    benchmark::RegisterBenchmark(("engine_load/" + label).c_str(), [lines](benchmark::State& state) {
        write_memory(lines);
        for (auto _ : state) {
            benchmark::DoNotOptimize(engine_load_seconds());
        }
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("editor_open/" + label).c_str(),
                                 [lines, label](benchmark::State& state) {
                                     write_memory(lines);
                                     MemoryEditor editor;
                                     editor.show();
                                     measure(
                                         state, editor, "editor_open/" + label, [] {}, [&] { editor.activate(); });
                                 })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(rounds);
    // Sort as a user sorts, having looked at the text, and Sort the moment the editor has opened, before the order
    // that opening began on other cores is ready.
    for (const auto& [figure, pause] :
         {std::pair{"editor_sort/", Pause::Look}, {"editor_sort_at_once/", Pause::AtOnce}}) {
        benchmark::RegisterBenchmark((figure + label).c_str(),
                                     [lines, name = figure + label, pause = pause](benchmark::State& state) {
                                         MemoryEditor editor;
                                         editor.show();
                                         measure(
                                             state, editor, name,
                                             [&] {
                                                 write_memory(lines); // every Sort starts from the unsorted memory
                                                 editor.activate();
                                             },
                                             [&] { item(editor, "sortAction")->trigger(); }, pause);
                                     })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(rounds);
    }
    benchmark::RegisterBenchmark(("editor_save/" + label).c_str(),
                                 [lines, label](benchmark::State& state) {
                                     write_memory(lines);
                                     MemoryEditor editor;
                                     editor.show();
                                     measure(
                                         state, editor, "editor_save/" + label,
                                         [&] { editor.activate(); }, // as the user saves: right after opening
                                         [&] { item(editor, "saveAndExitAction")->trigger(); });
                                 })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(rounds);
    // Opening with a screen reader listening, against opening without one just before, onto the memory opened before
    // as a user opens it again. A screen reader listens for a whole session: the editor is opened once with it
    // listening, untimed, before the timed opening, so that what starting to listen costs once is not counted.
    benchmark::RegisterBenchmark(("editor_open_accessible/" + label).c_str(),
                                 [lines, label](benchmark::State& state) {
                                     write_memory(lines);
                                     MemoryEditor editor;
                                     editor.show();
                                     editor.activate();
                                     Listening& figures = listening["editor_open_accessible/" + label];
                                     const auto open = [&editor] {
                                         editor.waitForIdleWork();
                                         const auto start = std::chrono::steady_clock::now();
                                         editor.activate();
                                         return seconds_since(start);
                                     };
                                     for (auto _ : state) {
                                         figures.quiet.push_back(open());
                                         setScreenReader(true);
                                         open();
                                         figures.heard.push_back(open());
                                         setScreenReader(false);
                                         editor.waitForIdleWork();
                                     }
                                 })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(rounds);
    // The longest a search takes: Enter for a text that is nowhere, read from the top to the end.
    benchmark::RegisterBenchmark(("editor_search/" + label).c_str(),
                                 [lines, label](benchmark::State& state) {
                                     write_memory(lines);
                                     MemoryEditor editor;
                                     editor.show();
                                     editor.activate();
                                     auto* box = editor.findChild<QPlainTextEdit*>(QStringLiteral("searchBox"));
                                     box->setPlainText(QStringLiteral("nowhere to be found"));
                                     measure(
                                         state, editor, "editor_search/" + label, [] {},
                                         [box] {
                                             QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier,
                                                             QStringLiteral("\r"));
                                             QApplication::sendEvent(box, &enter);
                                         });
                                 })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(rounds);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const fs::path folder = fs::temp_directory_path() / ("vessa-bench-editor-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    fs::current_path(folder);

    std::vector<std::pair<std::size_t, std::string>> sizes = {{100'000, "100k"}, {1'000'000, "1M"}};
    vessa::bench::keep_chosen_sizes(sizes, [](const auto& size) { return size.second; });
    for (const auto& [lines, label] : sizes) {
        register_size(lines, label);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    // The ratio to the engine's load of the same file is what stays put on a slower or busier machine; seconds are
    // what a user feels. Each figure is the median of its rounds' ratios. The targets are set for a million lines: at
    // 100k lines the engine reads a file that fits the memory its last load freed, so its load is too quick a
    // yardstick there, and those ratios are only shown. The search has no target: an Enter that finds nothing is the
    // longest a user waits for one.
    const std::map<std::string, const char*> targets = {
        {"editor_open", "10"}, {"editor_sort", "10"}, {"editor_save", "5"}};
    std::printf("\n");
    for (const auto& [lines, label] : sizes) {
        for (const char* figure :
             {"editor_open", "editor_sort", "editor_sort_at_once", "editor_save", "editor_search"}) {
            const auto found = pairs.find(std::string(figure) + "/" + label);
            if (found == pairs.end() || found->second.editor.empty()) {
                continue;
            }
            const Pairs& measured = found->second;
            std::vector<double> ratios;
            for (std::size_t i = 0; i < measured.editor.size(); ++i) {
                ratios.push_back(measured.editor[i] / measured.engine[i]);
            }
            std::printf("seconds %s %s %.3f (the engine's load: %.3f)\n", figure, label.c_str(),
                        median(measured.editor), median(measured.engine));
            if (lines >= 1'000'000 && targets.contains(figure)) {
                std::printf("ratio %s %s %.2f target<=%s\n", figure, label.c_str(), median(ratios), targets.at(figure));
            } else {
                std::printf("ratio %s %s %.2f (no target%s)\n", figure, label.c_str(), median(ratios),
                            targets.contains(figure) ? " at this size" : "");
            }
        }
    }
    // A screen reader must not make the memory slow to open: at most twice the time without one.
    for (const auto& [lines, label] : sizes) {
        const auto found = listening.find("editor_open_accessible/" + label);
        if (found == listening.end() || found->second.heard.empty()) {
            continue;
        }
        const Listening& measured = found->second;
        std::vector<double> ratios;
        for (std::size_t i = 0; i < measured.heard.size(); ++i) {
            ratios.push_back(measured.heard[i] / measured.quiet[i]);
        }
        std::printf("seconds editor_open_accessible %s %.3f (without a screen reader: %.3f)\n", label.c_str(),
                    median(measured.heard), median(measured.quiet));
        if (lines >= 1'000'000) {
            std::printf("ratio editor_open_accessible %s %.2f target<=2\n", label.c_str(), median(ratios));
        } else {
            std::printf("ratio editor_open_accessible %s %.2f (no target at this size)\n", label.c_str(),
                        median(ratios));
        }
    }
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(folder);
    return 0;
}
