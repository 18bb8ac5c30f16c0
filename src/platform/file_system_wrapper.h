#pragma once
// Forwards every call to another file system, so that a test overrides just
// the call it wants to fail (a full disk, a failed rename, a locked file).

#include "platform/file_system.h"

namespace adr {

class FileSystemWrapper : public FileSystem {
  public:
    explicit FileSystemWrapper(FileSystem& target) : t_(target) {}
    FileSystem& target() { return t_; }

    std::filesystem::path hostPath(TextView path) const override { return t_.hostPath(path); }
    int64_t fileLength(TextView path) override { return t_.fileLength(path); }
    uint32_t attributes(TextView path) override { return t_.attributes(path); }
    FileStamp stamp(TextView path) override { return t_.stamp(path); }
    std::vector<Text> list(TextView pattern, uint32_t mask = 0) override {
        return t_.list(pattern, mask);
    }
    DriveType driveType(TextView root) override { return t_.driveType(root); }
    Text currentDirectory() override { return t_.currentDirectory(); }
    std::string readFile(TextView path) override { return t_.readFile(path); }
    void writeFileAtomic(TextView path, std::string_view bytes) override {
        t_.writeFileAtomic(path, bytes);
    }
    void writeReplacement(TextView path, TextView scratch, std::string_view bytes) override {
        t_.writeReplacement(path, scratch, bytes);
    }
    void replaceFile(TextView path, TextView scratch) override { t_.replaceFile(path, scratch); }
    void appendFile(TextView path, std::string_view bytes, bool truncate = false) override {
        t_.appendFile(path, bytes, truncate);
    }
    void copyFile(TextView from, TextView to, bool overwrite,
                  const CopyProgress& progress = {}) override {
        t_.copyFile(from, to, overwrite, progress);
    }
    std::unique_ptr<InputFile> openInput(TextView path) override { return t_.openInput(path); }
    std::unique_ptr<OutputFile> createOutput(TextView path, bool overwrite) override {
        return t_.createOutput(path, overwrite);
    }
    void removeFile(TextView path) override { t_.removeFile(path); }
    void rename(TextView from, TextView to) override { t_.rename(from, to); }
    void createDirectory(TextView path) override { t_.createDirectory(path); }
    void removeDirectory(TextView path) override { t_.removeDirectory(path); }
    void moveToTrash(TextView path) override { t_.moveToTrash(path); }
    std::unique_ptr<FileLock> lockFile(TextView path, LockMode mode,
                                       LockWait wait = LockWait::No) override {
        return t_.lockFile(path, mode, wait);
    }

  private:
    FileSystem& t_;
};

}  // namespace adr
