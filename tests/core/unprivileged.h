#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>

#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// Permission bits do not bind root, and CI runs as root: a test of what a user may not do runs that user's part as
// nobody, in a child process that drops to it the way `setpriv --reuid=nobody --regid=nogroup --clear-groups` does.
// Anyone else is bound by the bits already and runs it in process.
namespace vessa::test {

/// The user that permission tests act as: nobody when the tests run as root, else the user running them.
struct Unprivileged {
    uid_t uid;
    gid_t gid;
    bool separate; // whether actions run in a child process that became this user

    /// Returns the user for this run; throws when the system has no user nobody.
    static Unprivileged get() {
        if (::geteuid() != 0) {
            return {::geteuid(), ::getegid(), false};
        }
        const passwd* nobody = ::getpwnam("nobody");
        if (nobody == nullptr) {
            throw std::runtime_error("no user nobody to run permission tests as");
        }
        return {nobody->pw_uid, nobody->pw_gid, true};
    }

    /// Runs action as this user and returns its text: what it returned, or the message of what it threw.
    std::string run(const std::function<std::string()>& action) const {
        if (!separate) {
            return text_of(action);
        }
        int pipe_fds[2];
        if (::pipe(pipe_fds) != 0) {
            throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
        }
        std::fflush(nullptr); // buffered output must not be written twice
        const pid_t child = ::fork();
        if (child < 0) {
            throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
        }
        if (child == 0) {
            ::close(pipe_fds[0]);
            std::string text;
            if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0) {
                text = std::string("cannot become nobody: ") + std::strerror(errno);
            } else {
                text = text_of(action);
            }
            for (std::size_t done = 0; done < text.size();) {
                const ssize_t n = ::write(pipe_fds[1], text.data() + done, text.size() - done);
                if (n <= 0) {
                    break;
                }
                done += static_cast<std::size_t>(n);
            }
            ::_exit(0); // no test framework clean-up in the child
        }
        ::close(pipe_fds[1]);
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) != 0;) {
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                break;
            }
            text.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(pipe_fds[0]);
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            text += " (the child running as nobody did not end normally)";
        }
        return text;
    }

private:
    static std::string text_of(const std::function<std::string()>& action) {
        try {
            return action();
        } catch (const std::exception& e) {
            return e.what();
        }
    }
};

} // namespace vessa::test
