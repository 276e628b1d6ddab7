/*
 * Runs a speech-dispatcher, and on request a PulseAudio server, as child processes for the tests,
 * and reads the daemon's log back as messages and settings. The environment object comes first: it
 * makes the folder and points this process's variables at a socket path there, the same path the
 * daemon later listens on. PulseAudio is started before the daemon, and each start waits until its
 * socket takes a connection. The two process ids are the shared state: -1 means nothing to stop,
 * and killing a child sets its id back to that. Messages, settings and the playing check are
 * worked out afresh from the log's text on each call.
 */
#include "speech_daemon.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vessa::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char* const Variables[] = {"SPEECHD_ADDRESS", "XDG_CONFIG_HOME"};

void set_variable(const std::string& name, const std::string& value) {
    setenv(name.c_str(), value.c_str(), 1);
}

// Started in a process group of its own, so that a signal reaches the daemon and the synthesizer it starts.
pid_t spawn(const std::vector<std::string>& args, const std::map<std::string, std::string>& variables,
            const fs::path& output) {
    // A map, so that a variable given by the caller replaces the inherited one instead of standing
    // beside it: with HOME in both, the child gets a single HOME entry.
    std::map<std::string, std::string> merged;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const auto equals = text.find('=');
        merged[text.substr(0, equals)] = equals == std::string::npos ? "" : text.substr(equals + 1);
    }
    for (const auto& [name, value] : variables) {
        merged[name] = value;
    }
    std::vector<std::string> env_text;
    for (const auto& [name, value] : merged) {
        env_text.push_back(name + "=" + value);
    }
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    // The pointers are taken once env_text is complete, because a growing vector moves its strings
    // and would leave earlier pointers dangling.
    std::vector<char*> envp;
    for (std::string& entry : env_text) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Comes after the open of descriptor 1, so that errors land in the same output file; the other
    // way round they would go to this process's own standard output.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 gives the child a group numbered like its pid, which is what kill(-pid, ...) relies
    // on later.
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // posix_spawnp returns the error number itself, so the text is made from that and not from
    // errno.
    if (failed != 0) {
        throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(failed));
    }
    return pid;
}

// Tries a real connection, since a socket file exists from bind on, before the program listens.
bool accepts_connections(const fs::path& socket_path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
    const bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

// Looks every 50 ms, up to 1200 times. A child that has ended is noticed by the waitpid that does
// not block, so a bad start fails at once, with the program's output in the error, and not after
// the full minute.
void wait_for_socket(pid_t pid, const fs::path& socket_path, const fs::path& output) {
    for (auto waited = 0ms; waited < 60s; waited += 50ms) {
        if (accepts_connections(socket_path)) {
            return;
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            throw std::runtime_error("ended before it listened on " + socket_path.string() + ": " + read_bytes(output));
        }
        std::this_thread::sleep_for(50ms);
    }
    throw std::runtime_error("nothing listens on " + socket_path.string() + ": " + read_bytes(output));
}

// The negative pid addresses the whole group. waitpid reaps the child, and the id is reset through
// the reference so that a second call does nothing.
void stop(pid_t& pid) {
    if (pid > 0) {
        kill(-pid, SIGCONT);
        kill(-pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
}

// Gives an empty string both when the marker is missing and when nothing follows it; callers take
// either as no match.
std::string after(const std::string& line, const std::string& marker) {
    const auto at = line.find(marker);
    return at == std::string::npos ? std::string() : line.substr(at + marker.size());
}

} // namespace

SpeechEnvironment::SpeechEnvironment() {
    for (const char* name : Variables) {
        if (const char* value = std::getenv(name)) {
            saved_[name] = value;
        }
    }
    fs::create_directories(dir_ / "config/speech-dispatcher");
    write_bytes(dir_ / "config/speech-dispatcher/speechd.conf", "DisableAutoSpawn\n");
    set_variable("XDG_CONFIG_HOME", (dir_ / "config").string());
    set_variable("SPEECHD_ADDRESS", "unix_socket:" + (dir_ / "speechd.sock").string());
}

SpeechEnvironment::~SpeechEnvironment() {
    for (const char* name : Variables) {
        const auto saved = saved_.find(name);
        // A variable that was not set before has no entry in saved_, so it is removed again and
        // not left behind empty.
        if (saved == saved_.end()) {
            unsetenv(name);
        } else {
            set_variable(name, saved->second);
        }
    }
}

SpeechDaemon::SpeechDaemon(const std::string& extra_config, DaemonSound sound) {
    const TempFolder& dir = environment_.dir();
    fs::create_directories(dir / "home");
    fs::create_directories(dir / "log");
    fs::create_directory(dir / "run");
    fs::permissions(dir / "run", fs::perms::owner_all);
    // Without the server the daemon is still given the pulse.sock path, where nothing listens.
    if (sound == DaemonSound::RealTime) {
        start_pulseaudio();
    }
    fs::copy("/etc/speech-dispatcher", dir / "conf", fs::copy_options::recursive);
    std::string config = read_bytes(dir / "conf/speechd.conf");
    config += "\nAudioOutputMethod \"pulse\"\n"
              "AddModule \"espeak-ng\" \"sd_espeak-ng\" \"espeak-ng.conf\"\n"
              "DefaultModule espeak-ng\n" +
              extra_config + "\n";
    write_bytes(dir / "conf/speechd.conf", config);
    start_daemon();
}

// With -n the default startup script is skipped, so the null sink and the socket are what gets
// loaded; the idle time of -1 keeps the server running between clients.
void SpeechDaemon::start_pulseaudio() {
    const TempFolder& dir = environment_.dir();
    pulse_ =
        spawn({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
               "--load=module-null-sink sink_name=silence",
               "--load=module-native-protocol-unix auth-anonymous=1 socket=" + (dir / "pulse.sock").string()},
              {{"HOME", (dir / "home").string()}, {"XDG_RUNTIME_DIR", (dir / "run").string()}}, dir / "pulseaudio.out");
    wait_for_socket(pulse_, dir / "pulse.sock", dir / "pulseaudio.out");
}

SpeechDaemon::~SpeechDaemon() {
    stop(daemon_);
    stop(pulse_);
}

void SpeechDaemon::start_daemon() {
    const TempFolder& dir = environment_.dir();
    std::error_code ignored;
    // A killed daemon leaves its socket file behind, and binding to an existing path fails.
    fs::remove(dir / "speechd.sock", ignored);
    daemon_ = spawn({"speech-dispatcher", "-s", "-c", "unix_socket", "-S", (dir / "speechd.sock").string(), "-L",
                     (dir / "log").string(), "-l", "5", "-t", "0", "-C", (dir / "conf").string()},
                    {{"HOME", (dir / "home").string()},
                     {"XDG_RUNTIME_DIR", (dir / "run").string()},
                     {"PULSE_SERVER", "unix:" + (dir / "pulse.sock").string()}},
                    dir / "speech-dispatcher.out");
    wait_for_socket(daemon_, dir / "speechd.sock", dir / "speech-dispatcher.out");
}

void SpeechDaemon::restart() {
    stop(daemon_);
    start_daemon();
}

void SpeechDaemon::signal(int number) {
    // SIGKILL goes through stop, so the child is reaped and its id reset before restart or the
    // destructor looks at it.
    if (number == SIGKILL) {
        stop(daemon_);
    } else if (daemon_ > 0) {
        kill(-daemon_, number);
    }
}

void SpeechDaemon::signal_synthesizer(int number) {
    // The synthesizer is the process started with a module configuration from this daemon's folder.
    const std::string marker = (environment_.dir() / "conf/modules/").string();
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::error_code gone;
        const std::string command =
            fs::exists(entry.path() / "cmdline", gone) ? read_bytes(entry.path() / "cmdline") : "";
        // The daemon's own command line names the conf folder but not conf/modules/, so it is not
        // hit, nor is a synthesizer running from another folder.
        if (command.find("sd_") != std::string::npos && command.find(marker) != std::string::npos) {
            kill(std::stoi(name), number);
        }
    }
}

bool SpeechDaemon::wait_until_playing(const std::string& text) const {
    for (auto waited = 0ms; waited < 30s; waited += 20ms) {
        const std::string all = log();
        // The closing bar makes the text match whole: "One" does not find "One.". Sound counts
        // only if logged after this entry, so an earlier message's playback is not mistaken for
        // it.
        const auto queued = all.find("Queueing message |" + text + "|");
        if (queued != std::string::npos && all.find("samples to audio", queued) != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

std::string SpeechDaemon::log() const {
    std::error_code missing;
    const fs::path path = environment_.dir() / "log/speech-dispatcher.log";
    return fs::exists(path, missing) ? read_bytes(path) : std::string();
}

// Each message is logged as it is queued; the settings and the sound the synthesizer makes for it follow before
// the next one, since the daemon says one message at a time.
std::vector<LoggedMessage> SpeechDaemon::messages() const {
    std::vector<LoggedMessage> found;
    std::istringstream lines(log());
    std::string line;
    // Kept across messages, so a later one still has a rate if the log does not repeat it.
    double sample_rate = 0;
    bool in_settings = false;
    while (std::getline(lines, line)) {
        if (const std::string queued = after(line, "Queueing message |"); !queued.empty()) {
            // Searched from the end because the text may hold bars itself; if the suffix is not on
            // this line, the rest is kept whole.
            std::string text = queued.substr(0, queued.rfind("| with priority"));
            // An empty message is logged as the line break that ends its data.
            if (text == "\r") {
                text.clear();
            }
            found.push_back({text, 0, {}});
            continue;
        }
        if (found.empty()) {
            continue;
        }
        if (const std::string rate = after(line, "Got audio parameter sample_rate "); !rate.empty()) {
            sample_rate = std::stod(rate);
        } else if (const std::string samples = after(line, "Got audio parameter num_samples "); !samples.empty()) {
            // Sound arrives in pieces that add up: 11025 samples at a rate of 22050 add 0.5 s.
            // Samples before a known rate add nothing.
            found.back().audio_seconds += sample_rate > 0 ? std::stod(samples) / sample_rate : 0;
        }
        // "Command sent to output module: |pitch=0", then one "name=value" line each, then "| (0)".
        std::string setting = after(line, "Command sent to output module: |");
        // Other commands go to the module under the same marker, so a block opens only where
        // pitch= comes first, and stays open over the following lines.
        in_settings = in_settings || (!setting.empty() && setting.find("pitch=") == 0);
        if (setting.empty()) {
            setting = line;
        }
        if (in_settings) {
            if (line.find('|') == 0) {
                in_settings = false;
            } else if (const auto equals = setting.find('='); equals != std::string::npos) {
                // A line "rate=40" stores "40" under "rate"; a setting repeated for the same
                // message replaces the earlier value.
                found.back().settings[setting.substr(0, equals)] = setting.substr(equals + 1);
            }
        }
    }
    return found;
}

std::vector<std::string> SpeechDaemon::client_settings() const {
    std::vector<std::string> found;
    std::istringstream lines(log());
    std::string line;
    while (std::getline(lines, line)) {
        // rfind from position 0 tests the prefix alone, so message text with "SET " further in is
        // not taken for a command.
        if (const std::string data = after(line, ":DATA:|"); data.rfind("SET ", 0) == 0) {
            found.push_back(data);
        }
    }
    return found;
}

} // namespace vessa::test
