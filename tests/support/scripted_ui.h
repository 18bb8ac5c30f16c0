#pragma once
// The user interface of tests: answers come from a script, every box shown is
// recorded so tests can read back text, title and style.

#include <deque>
#include <vector>

#include "platform/user_interface.h"

namespace adr::test {

struct ShownBox {
    Text text, title;
    int style = 0;
    int answer = 0;
};

class ScriptedUi : public UserInterface {
  public:
    // Answers consumed in order; when the script is empty a box answers OK,
    // Yes/No answers No and Retry/Cancel answers Cancel.
    void answer(int code) { script_.push_back(code); }
    int messageBox(TextView text, TextView title, int style) override;
    bool visible() const override { return visible_; }
    void setVisible(bool v) { visible_ = v; }

    const std::vector<ShownBox>& shown() const { return shown_; }
    void clear() { shown_.clear(); }

  private:
    std::deque<int> script_;
    std::vector<ShownBox> shown_;
    bool visible_ = false;
};

}  // namespace adr::test
