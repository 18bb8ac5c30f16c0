#include "support/scripted_ui.h"

namespace adr::test {

namespace {

class RecordedProgress : public ProgressWindow {
  public:
    RecordedProgress(std::shared_ptr<ShownProgress> p, int cancelAt)
        : p_(std::move(p)), cancelAt_(cancelAt) {}
    ~RecordedProgress() override { p_->closed = true; }
    bool update(int percent, TextView text) override {
        p_->percents.push_back(percent);
        if (!text.empty()) p_->texts.emplace_back(text);
        if (cancelAt_ > 0 && static_cast<int>(p_->percents.size()) >= cancelAt_) cancelled_ = true;
        return !cancelled_;
    }

  private:
    std::shared_ptr<ShownProgress> p_;
    int cancelAt_;
    bool cancelled_ = false;
};

}  // namespace

std::unique_ptr<ProgressWindow> ScriptedUi::showProgress(TextView title, TextView text) {
    if (!visible_) return nullptr;
    auto p = std::make_shared<ShownProgress>();
    p->title = Text(title);
    p->text = Text(text);
    progress_.push_back(p);
    const int cancelAt = cancelAt_;
    cancelAt_ = 0;
    return std::make_unique<RecordedProgress>(p, cancelAt);
}

int ScriptedUi::messageBox(TextView text, TextView title, int style) {
    int a;
    if (!script_.empty()) {
        a = script_.front();
        script_.pop_front();
    } else {
        switch (mb::buttons(style)) {
            case mb::kYesNo:
                a = mb::kNo;
                break;
            case mb::kRetryCancel:
            case mb::kOkCancel:
                a = mb::kCancel;
                break;
            default:
                a = mb::kOk;
        }
    }
    shown_.push_back({Text(text), Text(title), style, a});
    return a;
}

}  // namespace adr::test
