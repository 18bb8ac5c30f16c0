#pragma once
// URLs handed to the desktop's default handler through xdg-open; the setting
// ADRBRIDGE_URL_OPENER=PROGRAM names another program, which is started with
// the URL as its one argument. The program is started detached and never
// waited for.

#include "platform/environment.h"
#include "platform/url_opener.h"

namespace adr {

class PosixUrlOpener : public UrlOpener {
  public:
    explicit PosixUrlOpener(const Environment& env) : env_(env) {}
    void open(TextView url) override;

  private:
    const Environment& env_;
};

}  // namespace adr
