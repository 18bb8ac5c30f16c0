#pragma once
// A real file system whose length and attribute reads can fail the first few
// times or report other bits, and which counts what it is asked.

#include <optional>

#include "platform/file_system_wrapper.h"
#include "support/faulty_disk.h"
#include "support/test_platform.h"
#include "text/error.h"

namespace adr::test {

class FlakyFileSystem : public FileSystemWrapper {
  public:
    using FileSystemWrapper::FileSystemWrapper;

    int64_t fileLength(TextView path) override {
        ++lengthReads;
        if (lengthFailures > 0) {
            --lengthFailures;
            throw Error(err::kFileNotFound);
        }
        return FileSystemWrapper::fileLength(path);
    }
    uint32_t attributes(TextView path) override {
        ++attributeReads;
        attributePaths.push_back(Text(path));
        if (attributeFailures > 0) {
            --attributeFailures;
            throw Error(err::kFileNotFound);
        }
        const uint32_t a = FileSystemWrapper::attributes(path);
        return attributesAre ? *attributesAre : a;
    }
    std::vector<Text> list(TextView pattern, uint32_t mask = 0) override {
        ++listings;
        return FileSystemWrapper::list(pattern, mask);
    }

    int lengthFailures = 0;
    int attributeFailures = 0;
    std::optional<uint32_t> attributesAre;
    int lengthReads = 0, attributeReads = 0, listings = 0;
    std::vector<Text> attributePaths;
};

// A test platform whose file system is the flaky one.
class FlakyPlatform {
  public:
    FlakyPlatform() : fs(tp.fs), over(tp, fs), state(over.state) {}

    TestPlatform tp;
    FlakyFileSystem fs;
    PlatformOver over;
    ProcessState& state;
};

}  // namespace adr::test
