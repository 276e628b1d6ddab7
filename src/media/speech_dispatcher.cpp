#include "media/speech_dispatcher.h"

#include "core/error.h"

#include <libspeechd.h>

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vessa {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// The daemon may close the connection at any moment, and writing to it then raises SIGPIPE, which would end the
// whole program. The signal is held back on this thread while it talks to the daemon and dropped if it came.
class SigpipeGuard {
public:
    SigpipeGuard() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
        sigset_t pending;
        sigpending(&pending);
        was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    }
    ~SigpipeGuard() {
        sigset_t pending;
        sigpending(&pending);
        if (!was_pending_ && sigismember(&pending, SIGPIPE) == 1) {
            const timespec immediately{};
            sigtimedwait(&pipe_, nullptr, &immediately);
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    SigpipeGuard(const SigpipeGuard&) = delete;
    SigpipeGuard& operator=(const SigpipeGuard&) = delete;

private:
    sigset_t pipe_{};
    sigset_t previous_{};
    bool was_pending_ = false;
};

// libspeechd calls its begin, end and cancel callbacks on its own reader thread with nothing but the message and
// client numbers, so the connections that wait are found here by their client number.
struct Progress {
    // Messages of the client that have begun, and that have ended or were cancelled, since the last one was queued.
    std::vector<std::size_t> begun;
    std::vector<std::size_t> finished;

    void clear() {
        begun.clear();
        finished.clear();
    }
};

struct Listener {
    int client_id;
    Progress* progress;
};

struct Registry {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Listener> waiting;
};

// Never destroyed: a reader thread may still call in while static objects are torn down at exit.
Registry& registry() {
    static auto* instance = new Registry;
    return *instance;
}

void on_message_event(std::size_t msg_id, std::size_t client_id, SPDNotificationType state) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    for (const Listener& entry : r.waiting) {
        if (static_cast<std::size_t>(entry.client_id) == client_id) {
            (state == SPD_EVENT_BEGIN ? entry.progress->begun : entry.progress->finished).push_back(msg_id);
        }
    }
    r.changed.notify_all();
}

bool holds(const std::vector<std::size_t>& messages, std::size_t msg_id) {
    return std::find(messages.begin(), messages.end(), msg_id) != messages.end();
}

std::string whole_seconds(steady_clock::duration limit) {
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count());
}

struct FreeC {
    void operator()(char* text) const { std::free(text); }
};
using CText = std::unique_ptr<char, FreeC>;

// A reply of several lines ("225-12", "225 OK MESSAGE QUEUED") as one line for a message box.
std::string one_line(const char* reply) {
    std::string text;
    for (const char* c = reply; *c != '\0'; ++c) {
        if (*c == '\r' || *c == '\n') {
            if (!text.empty() && text.back() != ' ') {
                text += "; ";
            }
        } else {
            text += *c;
        }
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == ';')) {
        text.pop_back();
    }
    return text;
}

// A line of the message that starts with a dot could end the data early; the protocol doubles such dots.
std::string message_data(const std::string& utf8) {
    std::string data;
    data.reserve(utf8.size() + 8);
    if (!utf8.empty() && utf8.front() == '.') {
        data += '.';
    }
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        data += utf8[i];
        if (utf8[i] == '\n' && i > 0 && utf8[i - 1] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '.') {
            data += '.';
        }
    }
    data += "\r\n.\r\n";
    return data;
}

// "225-12\r\n225 OK MESSAGE QUEUED\r\n": the number after the first dash is the message's.
std::size_t message_id(const char* reply) {
    char* end = nullptr;
    const bool numbered = std::strlen(reply) > 4 && reply[3] == '-';
    const unsigned long long id = numbered ? std::strtoull(reply + 4, &end, 10) : 0;
    if (!numbered || end == reply + 4) {
        throw Error("Speech Dispatcher gave no number for the message: " + one_line(reply));
    }
    return static_cast<std::size_t>(id);
}

const char* const kLostConnection = "The connection to Speech Dispatcher was lost";

} // namespace

class SpeechDispatcherSpeaker::Connection {
public:
    Connection() {
        SigpipeGuard guard;
        char* error = nullptr;
        spd_.reset(spd_open2("vessa", "main", nullptr, SPD_MODE_THREADED, nullptr, 1, &error));
        const CText reason(error);
        if (!spd_) {
            throw Error("Cannot reach Speech Dispatcher: " + one_line(reason ? reason.get() : "no reason given"));
        }
        // A copy of the socket shows when the daemon hangs up, without taking anything the reader thread reads.
        watch_fd_ = fcntl(spd_->socket, F_DUPFD_CLOEXEC, 0);
        client_id_ = spd_get_client_id(spd_.get());
        if (watch_fd_ < 0 || client_id_ <= 0) {
            close_watch();
            throw Error(kLostConnection);
        }
        spd_->callback_begin = &on_message_event;
        spd_->callback_end = &on_message_event;
        spd_->callback_cancel = &on_message_event;
        if (spd_set_notification_on(spd_.get(), SPD_BEGIN) != 0 || spd_set_notification_on(spd_.get(), SPD_END) != 0 ||
            spd_set_notification_on(spd_.get(), SPD_CANCEL) != 0) {
            close_watch();
            throw Error("Speech Dispatcher refused to report the end of messages");
        }
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        r.waiting.push_back({client_id_, &progress_});
    }

    ~Connection() {
        {
            Registry& r = registry();
            std::lock_guard lock(r.mutex);
            std::erase_if(r.waiting, [this](const Listener& entry) { return entry.progress == &progress_; });
        }
        spd_.reset();
        close_watch();
    }

    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    /// Cancels what is left of the client's messages, waiting for the daemon's answer; a message left in its queue
    /// would still be said later.
    void cancel() {
        SigpipeGuard guard;
        spd_cancel(spd_.get());
    }

    /// Returns true once the daemon has closed its end, e.g. because it was stopped or restarted.
    bool hung_up() const {
        pollfd watch{watch_fd_, POLLRDHUP, 0};
        return poll(&watch, 1, 0) > 0 && (watch.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
    }

    /// Hands the text to the daemon and returns the message's number; throws Error with the daemon's answer.
    std::size_t queue(const std::string& utf8) {
        {
            std::lock_guard lock(registry().mutex);
            progress_.clear();
        }
        SigpipeGuard guard;
        char* raw = nullptr;
        const int refused = spd_execute_command_with_reply(spd_.get(), "SPEAK", &raw);
        const CText start(raw);
        if (!start) {
            throw Error(kLostConnection);
        }
        if (refused != 0) {
            throw Error("Speech Dispatcher refused the message: " + one_line(start.get()));
        }
        const CText answer(spd_send_data(spd_.get(), message_data(utf8).c_str(), SPD_WAIT_REPLY));
        if (!answer) {
            throw Error(kLostConnection);
        }
        if (answer.get()[0] != '2') {
            throw Error("Speech Dispatcher refused the message: " + one_line(answer.get()));
        }
        return message_id(answer.get());
    }

    /// Returns once the message has been spoken or cancelled. Throws SpeechServiceSilent when it has not begun
    /// within the limit's fixed part or has not ended within the time its sound can take after it began; Error
    /// when the daemon goes away.
    void wait_until_finished(std::size_t msg_id, const SpeechWaitLimit& limit, std::size_t bytes) {
        const auto start = steady_clock::now();
        const auto last_chance = start + limit.for_text(bytes);
        std::optional<steady_clock::time_point> begun_at;
        Registry& r = registry();
        std::unique_lock lock(r.mutex);
        const auto finished = [&] { return holds(progress_.finished, msg_id); };
        // The daemon's hanging up raises no event, so the socket is looked at a few times a second.
        while (!finished()) {
            if (!begun_at && holds(progress_.begun, msg_id)) {
                begun_at = steady_clock::now();
            }
            // Once begun, the synthesizer has started and nothing is queued ahead: what is left is the sound.
            const auto deadline =
                begun_at
                    ? std::min(last_chance, *begun_at + limit.after_begin + limit.per_byte * static_cast<long>(bytes))
                    : start + limit.fixed;
            const auto now = steady_clock::now();
            if (now >= deadline) {
                throw SpeechServiceSilent("Speech Dispatcher did not " + std::string(begun_at ? "finish" : "begin") +
                                          " the message within " + whole_seconds(deadline - start) + " seconds");
            }
            r.changed.wait_for(lock, std::min<steady_clock::duration>(milliseconds(100), deadline - now));
            if (!finished() && hung_up()) {
                // An end the daemon sent just before closing may still be on its way through the reader thread.
                if (r.changed.wait_for(lock, milliseconds(500), finished)) {
                    return;
                }
                throw Error(std::string(kLostConnection) + " while she was speaking");
            }
        }
    }

private:
    struct Close {
        void operator()(SPDConnection* connection) const { spd_close(connection); }
    };

    void close_watch() {
        if (watch_fd_ >= 0) {
            ::close(watch_fd_);
            watch_fd_ = -1;
        }
    }

    std::unique_ptr<SPDConnection, Close> spd_;
    int watch_fd_ = -1;
    int client_id_ = 0;
    Progress progress_;
};

SpeechDispatcherSpeaker::SpeechDispatcherSpeaker(SpeechWaitLimit limit)
    : limit_(limit), connection_(std::make_unique<Connection>()) {}

SpeechDispatcherSpeaker::~SpeechDispatcherSpeaker() = default;

void SpeechDispatcherSpeaker::speak(const std::string& utf8) {
    // A daemon restarted since the last message is simply connected to again (and started when needed).
    if (connection_ && connection_->hung_up()) {
        connection_.reset();
    }
    if (!connection_) {
        connection_ = std::make_unique<Connection>();
    }
    try {
        connection_->wait_until_finished(connection_->queue(utf8), limit_, utf8.size());
    } catch (const SpeechServiceSilent&) {
        // What is left in the daemon's queue is cancelled through libspeechd, which takes the answer: an answer to
        // a command sent past it is never taken, and its reader thread then waits for it for ever, and with it the
        // close that joins that thread. A daemon given up on may be slow to answer, or answer nothing, so this is
        // done on a thread of its own: the window never waits for it.
        std::thread([connection = std::move(connection_)]() mutable {
            connection->cancel();
            connection.reset();
        }).detach();
        throw;
    } catch (const Error&) {
        // Whatever went wrong may have left the connection in any state: the next message starts afresh.
        connection_.reset();
        throw;
    }
}

DesktopSpeaker::DesktopSpeaker(std::unique_ptr<SpeechDispatcherSpeaker> service, Fallback fallback)
    : service_(std::move(service)), make_fallback_(std::move(fallback)) {}

void DesktopSpeaker::speak(const std::string& utf8) {
    if (service_) {
        try {
            service_->speak(utf8);
            return;
        } catch (const SpeechServiceSilent& e) {
            // A daemon that cannot play one message (its sound server is gone, say) plays none: waiting on it
            // again would freeze the window at every message. The rest of the session speaks without it.
            service_.reset();
            throw Error(std::string(e.what()) + ", so Vessa speaks with eSpeak NG from now on");
        }
    }
    // Made on first use, so a fallback that cannot start reports it at each message, like any voice's failure.
    if (!fallback_) {
        fallback_ = make_fallback_();
    }
    fallback_->speak(utf8);
}

std::unique_ptr<Speaker> make_desktop_speaker() {
    try {
        return std::make_unique<DesktopSpeaker>(std::make_unique<SpeechDispatcherSpeaker>());
    } catch (const Error&) {
        return std::make_unique<EspeakSpeaker>();
    }
}

} // namespace vessa
