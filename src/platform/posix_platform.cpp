#include "platform/posix_platform.h"

namespace adr {

PosixPlatform::PosixPlatform(Environment& env, MessageLoop* loop)
    : env_(env),
      fs_(env),
      profile_(fs_, env),
      ui_(env),
      launcher_(fs_),
      platform_{env_, fs_, profile_, ui_, clock_, launcher_, loop ? *loop : nullLoop_, screen_} {}

}  // namespace adr
