// Start-up to the greeting: the program started afresh, offscreen, in a folder with a large memory.txt and in one
// with an empty memory.txt, timed from before the process is started to the moment the greeting is in the
// transcript. The figure is the difference over one memchr pass over the memory's bytes, measured in pairs with it
// so that both see the same load from other programs; the last line of output is the ratio. The program is the real
// one (the same window set, the same activation), except that it speaks through a silent voice: making the voice
// costs the same in both starts and would only add the noise of a speech service.
#include "bench_sizes.h"
#include "synthetic_memory.h"

#include "media/speech.h"
#include "ui/window_set.h"

#include <QPlainTextEdit>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

class SilentSpeaker final : public vessa::Speaker {
public:
    void speak(const std::string&) override {}
};

// The child: runs the program in the current folder and prints the steady clock's reading, in nanoseconds, when the
// greeting appears; ends there.
int start_until_greeting(int& argc, char** argv) {
    vessa::ui::MainWindowDeps deps;
    deps.makeSpeaker = [] { return std::make_unique<SilentSpeaker>(); };
    return vessa::ui::runWindowSet(argc, argv, std::move(deps), [](vessa::ui::MainWindow& window) {
        // A start that never greets (an error box waiting for a click) must not hold the benchmark up for ever.
        QTimer::singleShot(120000, [] { std::_Exit(1); });
        auto* transcript = window.findChild<QPlainTextEdit*>(QStringLiteral("transcript"));
        QObject::connect(transcript, &QPlainTextEdit::textChanged, transcript, [transcript] {
            if (!transcript->toPlainText().isEmpty()) {
                std::printf("%lld\n", static_cast<long long>(Clock::now().time_since_epoch().count()));
                std::fflush(stdout);
                std::_Exit(0);
            }
        });
    });
}

void write_file(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Seconds from just before the program is started in folder to its greeting, or -1 when it did not greet.
double seconds_to_greeting(const fs::path& folder) {
    std::string command = "cd '" + folder.string() + "' && QT_QPA_PLATFORM=offscreen '";
    command += fs::read_symlink("/proc/self/exe").string();
    command += "' --start";
    const auto start = Clock::now();
    std::FILE* child = ::popen(command.c_str(), "r");
    long long greeted = 0;
    if (child == nullptr) {
        return -1;
    }
    const bool read = std::fscanf(child, "%lld", &greeted) == 1;
    ::pclose(child);
    if (!read) {
        return -1;
    }
    return std::chrono::duration<double>(Clock::duration(greeted) - start.time_since_epoch()).count();
}

volatile std::size_t g_lines = 0;

double memchr_seconds(const std::string& bytes) {
    const auto start = Clock::now();
    std::size_t count = 0;
    const char* at = bytes.data();
    const char* const end = at + bytes.size();
    while ((at = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)))) != nullptr) {
        ++count;
        ++at;
    }
    g_lines = count;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.empty() ? -1 : values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct Size {
    std::size_t lines;
    std::string label;
};

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--start") {
        return start_until_greeting(argc, argv);
    }
    // The figure is defined at ten million lines; the test command's quick run picks a small memory instead.
    std::vector<Size> sizes = {{100'000, "100k"}, {1'000'000, "1M"}, {10'000'000, "10M"}};
    if (std::getenv("VESSA_BENCH_SIZES") == nullptr) {
        sizes = {sizes.back()};
    }
    vessa::bench::keep_chosen_sizes(sizes, [](const Size& size) { return size.label; });

    const fs::path root = fs::temp_directory_path() / ("vessa-bench-startup-" + std::to_string(::getpid()));
    const fs::path empty = root / "empty";
    const fs::path full = root / "full";
    // Both folders are data folders as the launcher prepares them: the shipped files, then the memories.
    for (const fs::path& folder : {empty, full}) {
        fs::create_directories(folder);
        for (const auto& shipped : fs::directory_iterator(VESSA_DATA_DIR)) {
            fs::copy_file(shipped.path(), folder / shipped.path().filename(), fs::copy_options::overwrite_existing);
        }
        write_file(folder / "memory.txt", "");
        write_file(folder / "memory2.txt", "");
    }
    std::vector<std::string> lines;
    for (const Size& size : sizes) {
        const std::string bytes = vessa::bench::synthetic_memory(size.lines);
        write_file(full / "memory.txt", bytes);
        // A first start of each warms what every start shares, such as the libraries.
        seconds_to_greeting(empty);
        seconds_to_greeting(full);
        std::vector<double> pairs;
        const int rounds = size.lines >= 10'000'000 ? 5 : 7;
        for (int round = 0; round < rounds; ++round) {
            const double baseline = memchr_seconds(bytes);
            const double without = seconds_to_greeting(empty);
            const double with = seconds_to_greeting(full);
            std::printf("startup/%s: %.3f s to the greeting, %.3f s with an empty memory, memchr %.3f s\n",
                        size.label.c_str(), with, without, baseline);
            if (with > 0 && without > 0) {
                pairs.push_back((with - without) / baseline);
            }
        }
        char line[160];
        std::snprintf(line, sizeof line, "ratio startup %s %.3f target<=2", size.label.c_str(), median(pairs));
        lines.emplace_back(line);
    }
    fs::remove_all(root);
    std::printf("\n");
    for (const std::string& line : lines) {
        std::printf("%s\n", line.c_str());
    }
    return 0;
}
