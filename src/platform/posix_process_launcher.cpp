#include "platform/posix_process_launcher.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "text/convert.h"
#include "text/error.h"

extern char** environ;

namespace adr {

void PosixProcessLauncher::start(TextView commandLine) {
    const std::vector<Text> parts = splitCommandLine(commandLine);
    if (parts.empty() || parts[0].empty()) throw Error(err::kFileNotFound);
    const std::string program = fs_.hostPath(parts[0]).string();
    struct stat st {};
    if (::stat(program.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        throw Error(err::kFileNotFound, standardDescription(err::kFileNotFound), fromUtf8(program));
    if (::access(program.c_str(), X_OK) != 0)
        throw Error(err::kPermissionDenied, standardDescription(err::kPermissionDenied),
                    fromUtf8(program));

    // Everything the child needs is prepared before fork.
    std::vector<std::string> args;
    args.push_back(program);
    for (size_t i = 1; i < parts.size(); ++i) args.push_back(toUtf8(parts[i]));
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    // The exec result travels back through a close-on-exec pipe.
    int pipefd[2];
    if (::pipe2(pipefd, O_CLOEXEC) != 0) throw Error(err::kPermissionDenied);
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipefd[0]);
        ::close(pipefd[1]);
        throw Error(err::kOutOfMemory);
    }
    if (child == 0) {
        ::close(pipefd[0]);
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild != 0) _exit(grandchild < 0 ? 1 : 0);
        const int devnull = ::open("/dev/null", O_RDONLY);
        if (devnull >= 0) {
            ::dup2(devnull, STDIN_FILENO);
            if (devnull != STDIN_FILENO) ::close(devnull);
        }
        ::execve(argv[0], argv.data(), environ);
        const int e = errno;
        const ssize_t n = ::write(pipefd[1], &e, sizeof e);
        (void)n;
        _exit(127);
    }
    ::close(pipefd[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int execErr = 0;
    ssize_t n;
    while ((n = ::read(pipefd[0], &execErr, sizeof execErr)) < 0 && errno == EINTR) {
    }
    ::close(pipefd[0]);
    if (n == static_cast<ssize_t>(sizeof execErr))
        throw Error(
            execErr == ENOENT ? err::kFileNotFound : err::kPermissionDenied,
            standardDescription(execErr == ENOENT ? err::kFileNotFound : err::kPermissionDenied),
            fromUtf8(program));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw Error(err::kOutOfMemory);
}

}  // namespace adr
