#pragma once
// The suite's settings object: tells the server kind. 1 is a local
// installation; a value above 1 means the data lives on a database server.

#include <cstdint>

#include "platform/environment.h"

namespace adr {

class SuiteSettings {
  public:
    virtual ~SuiteSettings() = default;
    // Throws Error when the settings cannot be read.
    virtual int32_t serverKind() = 0;
};

// Reads ADRBRIDGE_SERVER_KIND; 1 when unset. A value that is not a whole
// number is an error (13), as reading a broken setting would be.
class EnvSuiteSettings : public SuiteSettings {
  public:
    explicit EnvSuiteSettings(const Environment& env) : env_(env) {}
    int32_t serverKind() override;

  private:
    const Environment& env_;
};

}  // namespace adr
