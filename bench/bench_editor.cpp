// The memory editor on large memories: opening (its activation), Sort and Save and Exit, each against the
// engine's own load of the same memory.txt in the same run. Runs offscreen; no display is needed.
#include "bench_sizes.h"
#include "ratio_reporter.h"
#include "synthetic_memory.h"

#include "core/memory_store.h"
#include "ui/memory_editor.h"

#include <QAction>
#include <QApplication>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

namespace fs = std::filesystem;

namespace {

void write_memory(std::size_t lines) {
    const std::string bytes = vessa::bench::synthetic_memory(lines);
    std::ofstream("memory.txt", std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

QAction* item(TForm2& form, const char* name) {
    return form.findChild<QAction*>(QString::fromLatin1(name));
}

void register_size(std::size_t lines, const std::string& label) {
    benchmark::RegisterBenchmark(("engine_load/" + label).c_str(), [lines](benchmark::State& state) {
        write_memory(lines);
        for (auto _ : state) {
            vessa::MemoryStore store; // a new store each time: a real read, never the unchanged-file shortcut
            store.load("memory.txt");
            benchmark::DoNotOptimize(store.size());
        }
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("editor_open/" + label).c_str(), [lines](benchmark::State& state) {
        write_memory(lines);
        TForm2 form;
        form.show();
        for (auto _ : state) {
            form.FormActivate();
        }
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("editor_sort/" + label).c_str(), [lines](benchmark::State& state) {
        TForm2 form;
        form.show();
        for (auto _ : state) {
            state.PauseTiming();
            write_memory(lines); // every Sort starts from the unsorted memory
            form.FormActivate();
            state.ResumeTiming();
            item(form, "MenuItem1")->trigger();
        }
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("editor_save/" + label).c_str(), [lines](benchmark::State& state) {
        write_memory(lines);
        TForm2 form;
        form.show();
        form.FormActivate();
        for (auto _ : state) {
            item(form, "MenuItem2")->trigger();
        }
    })->Unit(benchmark::kMillisecond);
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
    vessa::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // The ratio to the engine's load of the same file is what stays put on a slower or busier machine; seconds are
    // what a user feels. The targets are set for a million lines: at 100k lines the engine reads a file that fits the
    // memory its last load freed, so its load is too quick a yardstick there, and those ratios are only shown.
    const std::map<std::string, const char*> targets = {
        {"editor_open", "10"}, {"editor_sort", "10"}, {"editor_save", "5"}};
    std::printf("\n");
    for (const auto& [lines, label] : sizes) {
        const std::string base = "engine_load/" + label;
        for (const char* figure : {"editor_open", "editor_sort", "editor_save"}) {
            const std::string name = std::string(figure) + "/" + label;
            if (reporter.seconds.count(name) && reporter.seconds.count(base)) {
                const double ratio = reporter.seconds[name] / reporter.seconds[base];
                std::printf("seconds %s %s %.3f (the engine's load: %.3f)\n", figure, label.c_str(),
                            reporter.seconds[name], reporter.seconds[base]);
                if (lines >= 1'000'000) {
                    std::printf("ratio %s %s %.2f target<=%s\n", figure, label.c_str(), ratio, targets.at(figure));
                } else {
                    std::printf("ratio %s %s %.2f (no target at this size)\n", figure, label.c_str(), ratio);
                }
            }
        }
    }
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(folder);
    return 0;
}
