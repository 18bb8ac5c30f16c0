#include "platform/posix_progress.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "text/convert.h"

extern char** environ;

namespace adr {
namespace {

constexpr int kBarWidth = 30;
constexpr size_t kTextWidth = 48;

int clampPercent(int percent) {
    return std::clamp(percent, 0, 100);
}

bool isTerminal(std::FILE* f) {
    return f && ::isatty(::fileno(f));
}

class TerminalProgress : public ProgressWindow {
  public:
    TerminalProgress(std::FILE* in, std::FILE* out, TextView title, TextView text)
        : in_(isTerminal(in) ? in : nullptr),
          out_(out),
          title_(toUtf8(title)),
          text_(toUtf8(text)) {
        if (in_) std::fputs("(a + Eingabetaste bricht ab)\n", out_);
        draw();
    }
    ~TerminalProgress() override {
        std::fputs("\n", out_);
        std::fflush(out_);
    }

    bool update(int percent, TextView text) override {
        if (!cancelled_ && cancelAsked()) cancelled_ = true;
        if (cancelled_) return false;
        percent = clampPercent(percent);
        std::string t = text.empty() ? text_ : toUtf8(text);
        if (percent == percent_ && t == text_) return true;
        percent_ = percent;
        text_ = std::move(t);
        draw();
        return true;
    }

  private:
    bool cancelAsked() {
        if (!in_) return false;
        pollfd p{::fileno(in_), POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) return false;
        char buf[64];
        if (!std::fgets(buf, sizeof buf, in_)) {
            in_ = nullptr;  // end of input: nobody can cancel any more
            return false;
        }
        return buf[0] == 'a' || buf[0] == 'A' || buf[0] == 'c' || buf[0] == 'C';
    }

    void draw() {
        const int filled = percent_ * kBarWidth / 100;
        std::string line = "\r\033[K" + title_ + " [" + std::string(filled, '#') +
                           std::string(kBarWidth - filled, '-') + "] " + std::to_string(percent_) +
                           "%";
        if (!text_.empty()) {
            // Cut on a character boundary, never inside a UTF-8 sequence.
            size_t cut = std::min(text_.size(), kTextWidth);
            while (cut < text_.size() && cut > 0 && (text_[cut] & 0xC0) == 0x80) --cut;
            line += "  " + text_.substr(0, cut);
        }
        std::fputs(line.c_str(), out_);
        std::fflush(out_);
    }

    std::FILE* in_;
    std::FILE* out_;
    std::string title_, text_;
    int percent_ = 0;
    bool cancelled_ = false;
};

class ZenityProgress : public ProgressWindow {
  public:
    ZenityProgress(pid_t pid, int fd) : pid_(pid), fd_(fd) {}
    ~ZenityProgress() override {
        // The end of its input lets the dialog close; one that lingers is ended.
        ::close(fd_);
        for (int i = 0; i < 20 && running(); ++i) ::usleep(10000);
        if (running()) ::kill(pid_, SIGTERM);
        reap(0);
    }

    bool update(int percent, TextView text) override {
        if (cancelled_) return false;
        if (!running()) return true;
        percent = clampPercent(percent);
        std::string t = toUtf8(text);
        std::string msg;
        if (!t.empty() && t != text_) {
            for (char& c : t)
                if (c == '\n' || c == '\r') c = ' ';
            msg += "# " + t + "\n";
            text_ = std::move(t);
        }
        // Below 100: zenity closes itself at 100 and would read it as the end.
        const int shown = std::min(percent, 99);
        if (shown != percent_) {
            msg += std::to_string(shown) + "\n";
            percent_ = shown;
        }
        if (!msg.empty()) (void)::send(fd_, msg.data(), msg.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        return !cancelled_;
    }

  private:
    bool running() {
        if (pid_ > 0) reap(WNOHANG);
        return pid_ > 0;
    }
    void reap(int options) {
        if (pid_ <= 0) return;
        int status = 0;
        pid_t r;
        while ((r = ::waitpid(pid_, &status, options)) < 0 && errno == EINTR) {
        }
        if (r == 0) return;
        // zenity answers its Cancel button with 1; anything else is no answer.
        if (r == pid_ && WIFEXITED(status) && WEXITSTATUS(status) == 1) cancelled_ = true;
        pid_ = -1;
    }

    pid_t pid_;
    int fd_;
    std::string text_;
    int percent_ = 0;
    bool cancelled_ = false;
};

}  // namespace

std::unique_ptr<ProgressWindow> terminalProgress(std::FILE* in, std::FILE* out, TextView title,
                                                 TextView text) {
    return std::make_unique<TerminalProgress>(in, out, title, text);
}

std::unique_ptr<ProgressWindow> zenityProgress(const std::string& zenity, TextView title,
                                               TextView text) {
    // A socket rather than a pipe: a send to a dialog that has gone never
    // raises SIGPIPE.
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return nullptr;
    std::vector<std::string> args = {zenity,
                                     "--progress",
                                     "--auto-close",
                                     "--percentage=0",
                                     "--title=" + toUtf8(title),
                                     "--text=" + toUtf8(text)};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, sv[1], 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(sv[1]);
    if (rc != 0) {
        ::close(sv[0]);
        return nullptr;
    }
    return std::make_unique<ZenityProgress>(pid, sv[0]);
}

}  // namespace adr
