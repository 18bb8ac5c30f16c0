#pragma once
// The user interface of tests: answers come from a script, every box shown is
// recorded so tests can read back text, title and style.

#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "platform/user_interface.h"

namespace adr::test {

struct ShownBox {
    Text text, title;
    int style = 0;
    int answer = 0;
};

// One progress window that was opened: what it showed, in order.
struct ShownProgress {
    Text title, text;
    std::vector<int> percents;
    std::vector<Text> texts;  // the non-empty texts of the updates
    bool closed = false;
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

    // Progress windows open only while visible, as on a desktop.
    std::unique_ptr<ProgressWindow> showProgress(TextView title, TextView text) override;
    // The next progress window's user cancels at its n-th update (1 = the first).
    void cancelProgressAt(int n) { cancelAt_ = n; }
    const std::vector<std::shared_ptr<ShownProgress>>& progress() const { return progress_; }

    void beep(int hz, int ms) override { beeps_.emplace_back(hz, ms); }
    const std::vector<std::pair<int, int>>& beeps() const { return beeps_; }

  private:
    std::deque<int> script_;
    std::vector<ShownBox> shown_;
    bool visible_ = false;
    int cancelAt_ = 0;
    std::vector<std::shared_ptr<ShownProgress>> progress_;
    std::vector<std::pair<int, int>> beeps_;
};

}  // namespace adr::test
