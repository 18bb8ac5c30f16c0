#pragma once
// The arguments of the post office's PostSend (15) and PostReceive (14) as
// IDispatch passes them: each by reference, in the order of the message.
// No Windows header here: the COM types are only declared.

#include <memory>

#include "runtime/post_office.h"

struct tagDISPPARAMS;

namespace adr::com {

// The message under a name <windows.h> leaves alone (it makes PostMessage a
// macro): files that include it after this header say Message.
using Message = adr::PostMessage;

// A call's arguments made from a message; the answer (argument 14) is read
// back after the call.
class PostArgs {
  public:
    // count: 15 for PostSend, 14 for PostReceive.
    PostArgs(const PostMessage& m, unsigned count);
    ~PostArgs();
    PostArgs(const PostArgs&) = delete;
    PostArgs& operator=(const PostArgs&) = delete;

    tagDISPPARAMS* params();
    bool answer() const;

  private:
    struct Values;
    std::unique_ptr<Values> v_;
};

// The message an Invoke of PostSend or PostReceive carries (14 or 15
// arguments, by reference or by value); throws DispatchFault when the
// arguments do not fit.
PostMessage readPostArgs(tagDISPPARAMS* params, unsigned count);
// Writes the answer back into argument 14 when it was passed by reference.
void writePostAnswer(tagDISPPARAMS* params, unsigned count, bool answer);

}  // namespace adr::com
