#include "platform/file_system_shell.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <unordered_set>
#include <vector>

#include "platform/windows_path.h"
#include "text/error.h"
#include "text/number.h"
#include "text/strings.h"

namespace adr {
namespace {

// A failure that ends the operation with a return code; the error, when
// there is one, names the cause for the error box.
struct Failure {
    int32_t code;
    std::optional<Error> error;
};

// The user cancelled: the operation ends with 0 and "aborted" set.
struct Cancelled {};

int32_t codeOf(const Error& e) {
    switch (e.number()) {
        case err::kFileNotFound:
            return de::kFileNotFound;
        case err::kPathNotFound:
            return de::kPathNotFound;
        case err::kPermissionDenied:
            return de::kAccessDenied;
        case err::kFileAlreadyExists:
            return de::kAlreadyExists;
        case err::kDiskFull:
            return de::kDiskFull;
        default:
            return de::kUnknown;
    }
}

bool isSeparator(char16_t c) {
    return c == u'\\' || c == u'/';
}

bool hasWildcard(TextView s) {
    return s.find_first_of(u"*?") != TextView::npos;
}

// The entries of a list; a single trailing NUL is allowed, other empty entries
// make the list invalid.
std::optional<std::vector<Text>> entries(TextView list) {
    while (!list.empty() && list.back() == u'\0') list.remove_suffix(1);
    std::vector<Text> out;
    if (list.empty()) return out;
    size_t pos = 0;
    for (;;) {
        const size_t end = list.find(u'\0', pos);
        const TextView e = list.substr(pos, end == TextView::npos ? TextView::npos : end - pos);
        if (e.empty()) return std::nullopt;
        out.emplace_back(e);
        if (end == TextView::npos) break;
        pos = end + 1;
    }
    return out;
}

// "C:\Daten\x.txt" -> "C:\Daten" and "x.txt"; a trailing separator is no part
// of the name ("C:\Daten\" is the folder Daten).
Text trimmed(TextView path) {
    while (path.size() > 1 && isSeparator(path.back()) &&
           !(path.size() == 3 && driveLetterOf(path))) {
        path.remove_suffix(1);
    }
    return Text(path);
}

Text nameOf(TextView path) {
    const Text t = trimmed(path);
    size_t cut = t.find_last_of(u"\\/");
    if (cut == Text::npos && driveLetterOf(t)) cut = 1;
    return cut == Text::npos ? t : t.substr(cut + 1);
}

Text folderOf(TextView path) {
    const Text t = trimmed(path);
    const size_t cut = t.find_last_of(u"\\/");
    if (cut == Text::npos) return driveLetterOf(t) ? t.substr(0, 2) : Text();
    // The root keeps its separator: "C:\x" lies in "C:\".
    if (cut == 0 || (cut == 2 && driveLetterOf(t))) return t.substr(0, cut + 1);
    return t.substr(0, cut);
}

Text joined(TextView folder, TextView name) {
    Text out(folder);
    if (!out.empty() && !isSeparator(out.back()) && out.back() != u':') out += u'\\';
    return out + Text(name);
}

// A drive's root ("C:", "C:\") or a share's ("\\server\share").
bool isRoot(TextView path) {
    const Text t = trimmed(path);
    if (driveLetterOf(t)) return t.size() <= 3;
    if (isUncPath(t)) {
        const size_t server = t.find_first_of(u"\\/", 2);
        return server == Text::npos || t.find_first_of(u"\\/", server + 1) == Text::npos;
    }
    return t == u"/";
}

class Operation {
  public:
    Operation(FileSystem& fs, UserInterface& ui, ShellFileRequest& r) : fs_(fs), ui_(ui), r_(r) {}

    int32_t run();

  private:
    struct Item {
        Text source, target;
    };

    bool flag(uint16_t f) const { return (r_.fFlags & f) != 0; }

    std::optional<uint32_t> attributesOf(TextView path) {
        std::optional<uint32_t> a;
        try {
            a = fs_.attributes(path);
        } catch (const Error&) {
        }
        return a;
    }
    bool isFolder(TextView path) {
        const auto a = attributesOf(path);
        return a && (*a & attr::kDirectory);
    }

    std::filesystem::path canonical(TextView path) {
        std::error_code ec;
        auto p = std::filesystem::weakly_canonical(fs_.hostPath(path), ec);
        return ec ? fs_.hostPath(path) : p;
    }
    bool sameFile(TextView a, TextView b) {
        std::error_code ec;
        return std::filesystem::equivalent(fs_.hostPath(a), fs_.hostPath(b), ec);
    }
    // Whether inner lies in (or is) outer.
    bool within(TextView inner, TextView outer) {
        const std::string i = canonical(inner).string(), o = canonical(outer).string();
        return i == o ||
               (i.size() > o.size() && i.compare(0, o.size(), o) == 0 && i[o.size()] == '/');
    }

    bool ask(const Text& text) {
        if (flag(fof::kNoConfirmation)) return true;
        if (ui_.messageBox(text, title(), mb::kYesNo + mb::kQuestion) == mb::kYes) return true;
        r_.fAnyOperationsAborted = true;
        return false;
    }

    Text title() const {
        switch (r_.wFunc) {
            case fo::kMove:
                return u"Verschieben";
            case fo::kCopy:
                return u"Kopieren";
            case fo::kDelete:
                return u"Löschen";
            default:
                return u"Umbenennen";
        }
    }

    // Moves the progress window on; a cancel ends the operation.
    void progress(int64_t done, TextView text = {}) {
        if (!window_) return;
        const int percent =
            total_ > 0 ? static_cast<int>(std::min<int64_t>(100, done * 100 / total_)) : 0;
        if (!window_->update(percent, text)) throw Cancelled{};
    }

    // Bytes (files) below a source, for the progress window.
    int64_t sizeOf(TextView path, int depth = 0) {
        const auto a = attributesOf(path);
        if (!a) return 0;
        if (!(*a & attr::kDirectory)) {
            int64_t n = 0;
            try {
                n = fs_.fileLength(path);
            } catch (const Error&) {
            }
            return std::max<int64_t>(n, 1);
        }
        if (depth > 64) return 0;
        int64_t sum = 0;
        for (const Text& name : children(path)) sum += sizeOf(joined(path, name), depth + 1);
        return sum;
    }

    std::vector<Text> children(TextView folder) {
        return fs_.list(joined(folder, u"*"), attr::kDirectory | attr::kHidden | attr::kSystem);
    }

    void makeFolders(TextView folder) {
        if (folder.empty() || isFolder(folder)) return;
        const Text parent = folderOf(folder);
        if (!parent.empty() && parent != trimmed(folder)) makeFolders(parent);
        fs_.createDirectory(trimmed(folder));
    }

    std::vector<Text> expand(const std::vector<Text>& list);
    // targetMissing: the target lies in a folder this operation made, under a
    // name not used there yet, so it need not be looked for.
    void copyItem(const Text& source, const Text& target, bool move, bool targetMissing = false);
    void copyFolder(const Text& source, const Text& target, bool move);
    void deleteItem(const Text& path);
    void deleteTree(const Text& path, int depth);
    void runCopyOrMove(const std::vector<Text>& sources, const std::vector<Text>& targets);
    void runDelete(const std::vector<Text>& sources);
    void runRename(const std::vector<Text>& sources, const std::vector<Text>& targets);
    void report(const Failure& f);

    FileSystem& fs_;
    UserInterface& ui_;
    ShellFileRequest& r_;
    std::unique_ptr<ProgressWindow> window_;
    int64_t total_ = 0, done_ = 0;
    std::vector<std::filesystem::path> copying_;  // the folders being copied, outermost first
};

std::vector<Text> Operation::expand(const std::vector<Text>& list) {
    std::vector<Text> out;
    for (const Text& entry : list) {
        const Text name = nameOf(entry);
        if (hasWildcard(folderOf(entry))) throw Failure{de::kInvalidFiles, std::nullopt};
        if (!hasWildcard(name)) {
            try {
                fs_.attributes(entry);
            } catch (const Error& e) {
                throw Failure{codeOf(e), e};
            }
            out.push_back(trimmed(entry));
            continue;
        }
        const Text folder = folderOf(entry);
        std::vector<Text> found;
        try {
            found = fs_.list(entry, attr::kDirectory | attr::kHidden | attr::kSystem);
        } catch (const Error& e) {
            throw Failure{de::kFileNotFound, e};
        }
        if (found.empty())
            throw Failure{
                de::kFileNotFound,
                Error(err::kFileNotFound, standardDescription(err::kFileNotFound), Text(entry))};
        for (const Text& n : found) out.push_back(joined(folder, n));
    }
    return out;
}

void Operation::copyItem(const Text& source, const Text& target, bool move, bool targetMissing) {
    const bool folder = (fs_.attributes(source) & attr::kDirectory) != 0;
    const auto ta = targetMissing ? std::nullopt : attributesOf(target);
    if (ta && sameFile(source, target) && trimmed(source) != trimmed(target) && move) {
        // Only the letter case differs: a rename in place.
        fs_.rename(source, target);
        return;
    }
    if (ta && sameFile(source, target))
        throw Failure{de::kSameFile, Error(err::kPermissionDenied,
                                           u"Quelle und Ziel sind dieselbe Datei", source)};
    if (folder) {
        if (ta && !(*ta & attr::kDirectory))
            throw Failure{de::kFolderDestIsFile,
                          Error(err::kPathFileAccess, u"Das Ziel ist eine Datei", target)};
        if (within(target, source))
            throw Failure{de::kDestSubtree, Error(err::kPathFileAccess,
                                                  u"Der Zielordner liegt im Quellordner", target)};
        if (move && !ta) {
            try {
                fs_.rename(source, target);
                return;
            } catch (const Error&) {
                // Another disk, say: copy, then remove.
            }
        }
        copyFolder(source, target, move);
        return;
    }
    if (ta && (*ta & attr::kDirectory))
        throw Failure{de::kFileDestIsFolder,
                      Error(err::kPathFileAccess, u"Das Ziel ist ein Ordner", target)};
    if (ta &&
        !ask(u"Die Datei \"" + target + u"\" ist bereits vorhanden.\n\nSoll sie ersetzt werden?"))
        return;
    if (move && !ta) {
        bool renamed = false;
        try {
            fs_.rename(source, target);
            renamed = true;
        } catch (const Error&) {
            // Another disk, say: copy, then remove.
        }
        if (renamed) {
            done_ += window_ ? sizeOf(target) : 1;
            progress(done_, nameOf(source));
            return;
        }
    }
    const int64_t before = done_;
    CopyProgress onBlock;
    if (window_) {
        progress(before, nameOf(source));
        onBlock = [&](int64_t done, int64_t) {
            const int percent =
                total_ > 0
                    ? static_cast<int>(std::min<int64_t>(100, (before + done) * 100 / total_))
                    : 0;
            return window_->update(percent);
        };
    }
    try {
        fs_.copyFile(source, target, /*overwrite=*/true, onBlock);
    } catch (const Error& e) {
        if (window_ && e.number() == err::kUserInterrupt) throw Cancelled{};
        throw;
    }
    int64_t length = 1;
    if (window_) {
        try {
            length = std::max<int64_t>(1, fs_.fileLength(target));
        } catch (const Error&) {
        }
    }
    done_ = before + length;
    if (move) fs_.removeFile(source);
    progress(done_);
}

void Operation::copyFolder(const Text& source, const Text& target, bool move) {
    const auto here = canonical(source);
    // A link that leads back into a folder being copied would never end.
    if (std::find(copying_.begin(), copying_.end(), here) != copying_.end())
        throw Failure{de::kUnknown,
                      Error(err::kPathFileAccess,
                            u"Der Ordner enthält sich selbst über eine Verknüpfung", source)};
    copying_.push_back(here);
    bool made = false;
    if (!isFolder(target)) {
        if (!flag(fof::kNoConfirmMkdir) &&
            !ask(u"Der Ordner \"" + target +
                 u"\" ist nicht vorhanden.\n\nSoll er erstellt werden?")) {
            copying_.pop_back();
            return;
        }
        fs_.createDirectory(target);
        made = true;
    }
    // In a folder made just now only names copied before (another letter
    // case of the same name, from a host that tells them apart) are there.
    std::unordered_set<Text> copied;
    for (const Text& name : children(source)) {
        const bool fresh = made && copied.insert(upper(name)).second;
        copyItem(joined(source, name), joined(target, name), move, fresh);
    }
    copying_.pop_back();
    if (move) fs_.removeDirectory(source);
}

void Operation::deleteTree(const Text& path, int depth) {
    const uint32_t a = fs_.attributes(path);
    // A link is removed itself, never what it leads to.
    if (!(a & attr::kDirectory) || (a & attr::kReparsePoint)) {
        fs_.removeFile(path);
        progress(++done_, nameOf(path));
        return;
    }
    if (depth > 256)
        throw Failure{de::kUnknown, Error(err::kPathFileAccess, u"Zu tief verschachtelt", path)};
    for (const Text& name : children(path)) deleteTree(joined(path, name), depth + 1);
    fs_.removeDirectory(path);
    progress(++done_, nameOf(path));
}

void Operation::deleteItem(const Text& path) {
    if (flag(fof::kAllowUndo)) {
        fs_.moveToTrash(path);
        progress(++done_, nameOf(path));
    } else {
        deleteTree(path, 0);
    }
}

void Operation::runCopyOrMove(const std::vector<Text>& sourceEntries,
                              const std::vector<Text>& targets) {
    const bool move = r_.wFunc == fo::kMove;
    const bool multi = flag(fof::kMultiDestFiles) && targets.size() > 1;
    if (multi && targets.size() > sourceEntries.size()) throw Failure{de::kManyDest, std::nullopt};
    if (multi && targets.size() < sourceEntries.size())
        throw Failure{de::kManySourcesOneDest, std::nullopt};
    // Pairs of (expanded source, the target given for its entry).
    std::vector<Item> plan;
    bool several = false;
    for (size_t i = 0; i < sourceEntries.size(); ++i) {
        const std::vector<Text> found = expand({sourceEntries[i]});
        several = several || found.size() > 1 || hasWildcard(nameOf(sourceEntries[i]));
        for (const Text& f : found) plan.push_back({f, multi ? targets[i] : targets.front()});
    }
    several = several || (!multi && plan.size() > 1);
    if (move)
        for (const Item& it : plan)
            if (isRoot(it.source)) throw Failure{de::kRootDir, std::nullopt};
    if (window_)
        for (const Item& it : plan) total_ += sizeOf(it.source);
    for (Item& it : plan) {
        const Text& t = it.target;
        const bool into =
            isFolder(t) || (!t.empty() && isSeparator(t.back())) || (several && !multi);
        if (into) {
            if (!isFolder(t)) {
                if (!flag(fof::kNoConfirmMkdir) &&
                    !ask(u"Der Ordner \"" + trimmed(t) +
                         u"\" ist nicht vorhanden.\n\nSoll er erstellt werden?"))
                    return;
                makeFolders(t);
            }
            copyItem(it.source, joined(trimmed(t), nameOf(it.source)), move);
        } else {
            const Text folder = folderOf(t);
            if (!folder.empty() && !isFolder(folder)) makeFolders(folder);
            copyItem(it.source, trimmed(t), move);
        }
    }
}

void Operation::runDelete(const std::vector<Text>& sourceEntries) {
    const std::vector<Text> found = expand(sourceEntries);
    for (const Text& f : found)
        if (isRoot(f)) throw Failure{de::kRootDir, std::nullopt};
    const Text what =
        found.size() == 1
            ? u"\"" + nameOf(found.front()) + u"\""
            : u"diese " + intToText(static_cast<int32_t>(found.size())) + u" Elemente";
    if (!ask(flag(fof::kAllowUndo) ? u"Möchten Sie " + what + u" in den Papierkorb verschieben?"
                                   : u"Möchten Sie " + what + u" endgültig löschen?"))
        return;
    total_ = static_cast<int64_t>(found.size());
    for (const Text& f : found) deleteItem(f);
}

void Operation::runRename(const std::vector<Text>& sourceEntries,
                          const std::vector<Text>& targets) {
    if (sourceEntries.size() != 1 || hasWildcard(sourceEntries.front()))
        throw Failure{de::kManySourcesOneDest, std::nullopt};
    if (targets.size() != 1) throw Failure{de::kManyDest, std::nullopt};
    const Text source = expand(sourceEntries).front();
    if (isRoot(source)) throw Failure{de::kRootDir, std::nullopt};
    Text target = trimmed(targets.front());
    const Text folder = folderOf(target);
    if (folder.empty())
        target = joined(folderOf(source), target);
    else if (canonical(folder) != canonical(folderOf(source)))
        throw Failure{de::kDifferentDir, std::nullopt};
    if (attributesOf(target) && !sameFile(source, target))
        throw Failure{
            de::kAlreadyExists,
            Error(err::kFileAlreadyExists, standardDescription(err::kFileAlreadyExists), target)};
    fs_.rename(source, target);
    progress(++done_, nameOf(source));
}

void Operation::report(const Failure& f) {
    if (flag(fof::kNoErrorUi)) return;
    Text text =
        u"Fehler beim " + title() + u" von Datei oder Ordner (Code " + intToText(f.code) + u")";
    if (f.error) {
        if (!f.error->source().empty()) text += u"\n" + f.error->source();
        if (!f.error->description().empty()) text += u"\n" + f.error->description();
    }
    try {
        ui_.messageBox(text, title(), mb::kOkOnly + mb::kCritical);
    } catch (...) {
    }
}

int32_t Operation::run() {
    r_.fAnyOperationsAborted = false;
    try {
        const auto sources = entries(r_.pFrom);
        const auto targets = entries(r_.pTo);
        if (!sources || sources->empty()) throw Failure{de::kInvalidFiles, std::nullopt};
        const bool needsTarget = r_.wFunc != fo::kDelete;
        if (r_.wFunc < fo::kMove || r_.wFunc > fo::kRename ||
            (needsTarget && (!targets || targets->empty())))
            throw Failure{de::kInvalidFiles, std::nullopt};
        if (needsTarget)
            for (const Text& t : *targets)
                if (hasWildcard(t)) throw Failure{de::kInvalidFiles, std::nullopt};
        if (!flag(fof::kSilent))
            window_ = ui_.showProgress(title() + u"...", nameOf(sources->front()));
        switch (r_.wFunc) {
            case fo::kCopy:
            case fo::kMove:
                runCopyOrMove(*sources, *targets);
                break;
            case fo::kDelete:
                runDelete(*sources);
                break;
            default:
                runRename(*sources, *targets);
                break;
        }
        if (window_) window_->update(100);
        return 0;
    } catch (const Cancelled&) {
        r_.fAnyOperationsAborted = true;
        return 0;
    } catch (const Failure& f) {
        window_.reset();
        report(f);
        return f.code;
    } catch (const Error& e) {
        window_.reset();
        const Failure f{codeOf(e), e};
        report(f);
        return f.code;
    } catch (...) {
        window_.reset();
        const Failure f{de::kUnknown, std::nullopt};
        report(f);
        return f.code;
    }
}

}  // namespace

int32_t FileSystemShell::fileOperation(ShellFileRequest& request) {
    try {
        Operation op(fs_, ui_, request);
        return op.run();
    } catch (...) {
        return de::kUnknown;
    }
}

}  // namespace adr
