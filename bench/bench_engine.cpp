// Engine figures measured against a baseline in the same run, so the ratios hold on a busy or slow machine:
// the load of a changed memory with the first turn after it, and a later turn, against one memchr pass over the
// memory's bytes, load against reading lines into std::vector<std::string>,
// reload of an unchanged file against the memchr pass, save against a plain write + fsync, and the peak resident
// memory of a load and ten turns against the file size. The last lines of output are the ratios, one per line, for
// scripts.
#include "bench_sizes.h"
#include "ratio_reporter.h"
#include "synthetic_memory.h"

#include "core/chat_engine.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

namespace fs = std::filesystem;
using namespace vessa;

namespace {

struct Size {
    std::size_t lines;
    std::string label;
};

struct Fixture {
    std::string bytes;
    fs::path file;
    fs::path copy; // the same bytes under another name: loading the two in turn reads the memory afresh each time
};

fs::path g_folder;
std::map<std::string, std::unique_ptr<Fixture>> g_fixtures;

Fixture& fixture(const Size& size) {
    auto& slot = g_fixtures[size.label];
    if (!slot) {
        slot = std::make_unique<Fixture>();
        slot->bytes = bench::synthetic_memory(size.lines);
        slot->file = g_folder / ("memory-" + size.label + ".txt");
        slot->copy = g_folder / ("memory-" + size.label + "-copy.txt");
        for (const fs::path& file : {slot->file, slot->copy}) {
            std::ofstream(file, std::ios::binary)
                .write(slot->bytes.data(), static_cast<std::streamsize>(slot->bytes.size()));
        }
    }
    return *slot;
}

// A turn's three steps with nothing shown between them.
void run_turn(ChatEngine& engine, std::string_view typed, Random& random) {
    const TurnInput input = engine.read_input(typed);
    const TurnReply reply = engine.answer(input, random);
    benchmark::DoNotOptimize(reply.shown.data());
    benchmark::DoNotOptimize(reply.trace.data());
    engine.learn(input, reply);
}

constexpr std::size_t kTurnsPerSession = 10;

// Sessions of the turn benchmark: each needs a load and an index, untimed but not free, so the larger memories get
// fewer of them.
std::size_t sessions_for(const Size& size) {
    return size.lines >= 10'000'000 ? 3 : size.lines >= 1'000'000 ? 10 : 30;
}

// An engine that has just read memory.txt, as the window's activation leaves it.
std::unique_ptr<ChatEngine> loaded_engine(const fs::path& file) {
    auto engine = std::make_unique<ChatEngine>();
    engine->load_memory(file);
    return engine;
}

std::size_t count_newlines(const std::string& bytes) {
    std::size_t count = 0;
    const char* at = bytes.data();
    const char* end = at + bytes.size();
    while ((at = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)))) != nullptr) {
        ++count;
        ++at;
    }
    return count;
}

// Turns as a conversation has them: each session of ten starts right after the memory was read from the file, and
// after the fifth the user comes back from another window, which reloads the unchanged file. The word index is built
// before each session, untimed, as the window builds it while it waits for the user.
void turns_after_loads(benchmark::State& state, const Size& size) {
    const Fixture& f = fixture(size);
    const auto inputs = bench::synthetic_inputs(256);
    SeededRandom random;
    ChatEngine engine;
    std::size_t next = 0;
    const fs::path* file = &f.copy;
    // What the window's activation does with the memory; the other knowledge files play no part in a turn.
    const auto load = [&] {
        engine.forget_subject();
        engine.load_memory(*file);
    };
    for (auto _ : state) {
        const std::size_t in_session = next % kTurnsPerSession;
        if (in_session == 0) {
            state.PauseTiming();
            file = file == &f.file ? &f.copy : &f.file;
            load();
            engine.build_index();
            state.ResumeTiming();
        } else if (in_session == kTurnsPerSession / 2) {
            load();
        }
        run_turn(engine, inputs[next++ % inputs.size()], random);
    }
    state.counters["index_MB"] = static_cast<double>(engine.scorer().index_bytes()) / 1e6;
}

void register_size(const Size& size) {
    const std::string s = size.label;
    benchmark::RegisterBenchmark(("memchr/" + s).c_str(), [size](benchmark::State& state) {
        const Fixture& f = fixture(size);
        for (auto _ : state) {
            benchmark::DoNotOptimize(count_newlines(f.bytes));
        }
    })->Unit(benchmark::kMillisecond);

    benchmark::RegisterBenchmark(("turn/" + s).c_str(),
                                 [size](benchmark::State& state) { turns_after_loads(state, size); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(static_cast<benchmark::IterationCount>(kTurnsPerSession * sessions_for(size)));

    // What a user waits for after a start or after the memory editor changed the file: the read of memory.txt at the
    // window's activation and the first turn, which cannot use a word index yet.
    benchmark::RegisterBenchmark(("first_turn/" + s).c_str(), [size](benchmark::State& state) {
        const Fixture& f = fixture(size);
        const auto inputs = bench::synthetic_inputs(1);
        SeededRandom random;
        for (auto _ : state) {
            auto engine = loaded_engine(f.file);
            run_turn(*engine, inputs[0], random);
            state.PauseTiming();
            engine.reset();
            state.ResumeTiming();
        }
    })->Unit(benchmark::kMillisecond);

    benchmark::RegisterBenchmark(("load/" + s).c_str(), [size](benchmark::State& state) {
        const Fixture& f = fixture(size);
        for (auto _ : state) {
            auto store = std::make_unique<MemoryStore>();
            store->load(f.file);
            benchmark::DoNotOptimize(store->size());
            state.PauseTiming();
            store.reset();
            state.ResumeTiming();
        }
    })->Unit(benchmark::kMillisecond);

    benchmark::RegisterBenchmark(("vector_read/" + s).c_str(), [size](benchmark::State& state) {
        const Fixture& f = fixture(size);
        for (auto _ : state) {
            auto lines = std::make_unique<std::vector<std::string>>();
            std::ifstream in(f.file, std::ios::binary);
            std::string line;
            while (std::getline(in, line)) {
                lines->push_back(line);
            }
            benchmark::DoNotOptimize(lines->size());
            state.PauseTiming();
            lines.reset();
            state.ResumeTiming();
        }
    })->Unit(benchmark::kMillisecond);

    benchmark::RegisterBenchmark(("reload/" + s).c_str(), [size](benchmark::State& state) {
        const Fixture& f = fixture(size);
        MemoryStore store;
        store.load(f.file);
        for (auto _ : state) {
            store.append("learned since the load ~ dropped by the reload");
            store.clear();
            store.load(f.file);
            benchmark::DoNotOptimize(store.size());
        }
    })->Unit(benchmark::kMillisecond);

    // A write of 700 MB that finds the page cache full of the files written before it can take twice as long
    // as the next one; at that size the library would time a single write, so save and write_fsync take three each.
    const auto at_least_three = [&size](benchmark::internal::Benchmark* b) {
        if (size.lines >= 10'000'000) {
            b->Iterations(3);
        }
    };
    auto* save = benchmark::RegisterBenchmark(("save/" + s).c_str(), [size](benchmark::State& state) {
        const Fixture& f = fixture(size);
        MemoryStore store;
        store.load(f.file);
        const fs::path target = g_folder / ("saved-" + size.label + ".txt");
        for (auto _ : state) {
            store.save(target);
        }
    });
    save->Unit(benchmark::kMillisecond);
    at_least_three(save);

    auto* plain = benchmark::RegisterBenchmark(("write_fsync/" + s).c_str(), [size](benchmark::State& state) {
        const Fixture& f = fixture(size);
        const fs::path target = g_folder / ("plain-" + size.label + ".txt");
        for (auto _ : state) {
            const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            std::size_t done = 0;
            while (done < f.bytes.size()) {
                const ssize_t n = ::write(fd, f.bytes.data() + done, f.bytes.size() - done);
                if (n <= 0) {
                    break;
                }
                done += static_cast<std::size_t>(n);
            }
            ::fsync(fd);
            ::close(fd);
        }
    });
    plain->Unit(benchmark::kMillisecond);
    at_least_three(plain);
}

// Returns a field of /proc/self/status in KiB: VmRSS (resident now) or VmHWM (the most ever resident).
long status_kib(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == field + ":") {
            long kib = 0;
            status >> kib;
            return kib;
        }
        status.ignore(1 << 16, '\n');
    }
    return 0;
}

// The most memory ever resident while a memory is loaded, indexed and extended by ten learned lines, over the file's
// size. Measured in a fresh process, so that nothing else of this run counts.
double resident_ratio_here(const fs::path& file) {
    const long before = status_kib("VmRSS");
    auto engine = loaded_engine(file);
    // The window builds the word index while it waits for the user; it counts here as it does there.
    engine->build_index();
    const auto inputs = bench::synthetic_inputs(kTurnsPerSession);
    SeededRandom random;
    for (const std::string& input : inputs) {
        run_turn(*engine, input, random);
    }
    return static_cast<double>(status_kib("VmHWM") - before) * 1024.0 / static_cast<double>(fs::file_size(file));
}

double resident_ratio(const Size& size) {
    // Appended piece by piece: GCC 12 at -O3 takes "literal" + std::string for an overlapping copy (-Wrestrict).
    std::string command = "'";
    command += fs::read_symlink("/proc/self/exe").string();
    command += "' --resident '";
    command += fixture(size).file.string();
    command += "'";
    std::FILE* child = ::popen(command.c_str(), "r");
    double ratio = -1;
    if (child != nullptr) {
        if (std::fscanf(child, "%lf", &ratio) != 1) {
            ratio = -1;
        }
        ::pclose(child);
    }
    return ratio;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--resident") {
        std::printf("%.6f\n", resident_ratio_here(argv[2]));
        return 0;
    }
    g_folder = fs::temp_directory_path() / ("vessa-bench-" + std::to_string(::getpid()));
    fs::create_directories(g_folder);
    const fs::path previous = fs::current_path();
    fs::current_path(g_folder); // turns append their log lines here

    std::vector<Size> sizes = {{100'000, "100k"}, {1'000'000, "1M"}, {10'000'000, "10M"}};
    bench::keep_chosen_sizes(sizes, [](const Size& size) { return size.label; });
    for (const Size& size : sizes) {
        register_size(size);
    }
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n");
    const auto ratio = [&reporter](const char* figure, const std::string& size, const std::string& a,
                                   const std::string& b, const char* target) {
        if (reporter.seconds.count(a) && reporter.seconds.count(b)) {
            std::printf("ratio %s %s %.3f target<=%s\n", figure, size.c_str(),
                        reporter.seconds[a] / reporter.seconds[b], target);
        }
    };
    for (const Size& size : sizes) {
        const std::string& s = size.label;
        ratio("first_turn", s, "first_turn/" + s, "memchr/" + s, "2");
        ratio("turn", s, "turn/" + s, "memchr/" + s, "0.25");
        ratio("load", s, "load/" + s, "vector_read/" + s, "1");
        ratio("reload", s, "reload/" + s, "memchr/" + s, "1");
        ratio("save", s, "save/" + s, "write_fsync/" + s, "3");
    }
    // Below a million lines the process's own few megabytes would count for more than the memory.
    for (const Size& size : sizes) {
        if (size.lines >= 1'000'000) {
            std::printf("ratio rss %s %.3f target<=1.4\n", size.label.c_str(), resident_ratio(size));
        }
    }
    fs::current_path(previous);
    fs::remove_all(g_folder);
    return 0;
}
