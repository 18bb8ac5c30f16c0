#pragma once
// A real file system whose copies and block writes can fail, lie or fill
// the disk on request, and which counts what it is asked; and a test
// platform that works through such a file system (its shell too).
//
//   test::TestPlatform tp;
//   test::FaultyDisk disk(tp.fs);
//   test::PlatformOver over(tp, disk);
//   disk.failingCopies = 1;  // the next copy finds the disk full

#include <memory>
#include <vector>

#include "platform/file_system_shell.h"
#include "platform/file_system_wrapper.h"
#include "support/test_platform.h"
#include "text/error.h"

namespace adr::test {

class FaultyDisk : public FileSystemWrapper {
  public:
    using FileSystemWrapper::FileSystemWrapper;

    void copyFile(TextView from, TextView to, bool overwrite,
                  const CopyProgress& progress = {}) override {
        ++copies;
        if (lies > 0) {
            --lies;  // says done, nothing arrives
            return;
        }
        if (failingCopies > 0 || copiesUntilFull == 0) {
            if (failingCopies > 0) --failingCopies;
            throw Error(err::kDiskFull, standardDescription(err::kDiskFull), Text(to));
        }
        if (copiesUntilFull > 0) --copiesUntilFull;
        FileSystemWrapper::copyFile(from, to, overwrite, progress);
        if (failAfterCopy) throw Error(err::kPathFileAccess, u"failed after the copy", Text(to));
    }

    std::unique_ptr<OutputFile> createOutput(TextView path, bool overwrite) override {
        ++outputs;
        return std::make_unique<Output>(FileSystemWrapper::createOutput(path, overwrite), *this);
    }

    int lies = 0;              // copies that report success and copy nothing
    int failingCopies = 0;     // the next copies fail with a full disk
    int copiesUntilFull = -1;  // copies that still work before the disk is full for good
    int writesUntilFull = -1;  // block writes that still work before the disk is full
    bool failAfterCopy = false;
    int copies = 0, outputs = 0;
    std::vector<size_t> writes;  // the sizes of the block writes, in order

  private:
    class Output : public OutputFile {
      public:
        Output(std::unique_ptr<OutputFile> o, FaultyDisk& d) : o_(std::move(o)), d_(d) {}
        void write(const char* data, size_t n) override {
            if (d_.writesUntilFull == 0)
                throw Error(err::kDiskFull, standardDescription(err::kDiskFull));
            if (d_.writesUntilFull > 0) --d_.writesUntilFull;
            d_.writes.push_back(n);
            o_->write(data, n);
        }
        int64_t length() override { return o_->length(); }
        void commit() override { o_->commit(); }

      private:
        std::unique_ptr<OutputFile> o_;
        FaultyDisk& d_;
    };
};

// The test platform with another file system in place of its own.
class PlatformOver {
  public:
    PlatformOver(TestPlatform& tp, FileSystem& fs)
        : shell(fs, tp.ui),
          platform{tp.env,  fs,        tp.profile,   tp.ui,        tp.clock, tp.launcher,
                   tp.loop, tp.screen, tp.clipboard, tp.urlOpener, shell},
          state(platform, tp.settings) {
        state.executablePath = tp.state().executablePath;
    }
    PlatformOver(const PlatformOver&) = delete;
    PlatformOver& operator=(const PlatformOver&) = delete;

    FileSystemShell shell;  // works through that file system
    Platform platform;
    ProcessState state;
};

}  // namespace adr::test
