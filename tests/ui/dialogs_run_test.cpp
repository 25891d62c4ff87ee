// The controller's questions in the Qt dialogs while the run goes on: the loop runs on Qt's event loop, so the
// controller's timers reach a dialog that is up.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "flow/controller_ids.h"
#include "ui/error_dialog.h"
#include "ui/qt_dialogs.h"
#include "ui/qt_loop_host.h"
#include "ui/widget_harness.h"
#include "ui/window_run.h"

namespace orvo::ui {
namespace {

using ::testing::ElementsAre;
using namespace std::chrono_literals;

// Watches the error dialogs that come up: the texts each one's OK button showed, in order. A dialog whose
// OK text has not changed for `give_up_after` is cancelled, as a user who gives up would.
class ErrorDialogWatch {
 public:
  explicit ErrorDialogWatch(std::chrono::milliseconds give_up_after) : give_up_after_(give_up_after) {
    QObject::connect(&poll_, &QTimer::timeout, [this] { Look(); });
    poll_.start(10);
  }

  struct Seen {
    std::vector<std::string> okTexts;
    std::chrono::steady_clock::time_point lastChange;
  };
  std::vector<Seen> dialogs;

 private:
  void Look() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<CErrorDlg*>(widget);
      if (dialog == nullptr || !dialog->isVisible() || dialog->Answered()) continue;
      auto [it, added] = index_.try_emplace(dialog, dialogs.size());
      if (added) dialogs.push_back({});
      Seen& seen = dialogs[it->second];
      const std::string text = dialog->OkButton().text().toStdString();
      const auto now = std::chrono::steady_clock::now();
      if (seen.okTexts.empty() || seen.okTexts.back() != text) {
        seen.okTexts.push_back(text);
        seen.lastChange = now;
      } else if (now - seen.lastChange > give_up_after_) {
        test::Click(dialog->CancelButton());
      }
    }
  }

  std::chrono::milliseconds give_up_after_;
  QTimer poll_;
  std::map<const QObject*, std::size_t> index_;  // a dialog's entry in `dialogs`
};

// A download that fails with Retry offered: the first failure counts down "Retry (1s)", "Retry (0s)" on the
// open dialog and then presses Retry itself; the second (its retries past the retry numbers) waits for the
// user, who cancels, and the failure page follows.
TEST(DialogsOnTheRun, TheRetryCountdownReachesTheOpenErrorDialogAndPressesRetry) {
  QtDialogs dialogs(nullptr, "uqe9137", [](const plan::ReportData&) { return true; });
  test::WindowRun run({.dialogs = &dialogs});
  dialogs.SetOwner(&run.view);
  QtLoopHost host(run.h.loop);
  run.h.service->AddFault({{"path", "/files/a.exe"}, {"drop_after", 2}});
  const std::string url = run.h.Publish("a.exe", std::string(5000, 'x'));
  run.h.options.product = nlohmann::json::array({flow::test::SetupProgramItem("a", "a.exe", url)}).dump();
  run.Start();
  run.h.Controller().RetryNumbers().numbers = 0;
  run.h.Controller().RetryNumbers().interval = 1;
  ErrorDialogWatch watch(1500ms);

  run.h.PressInstallNow();
  ASSERT_TRUE(run.OnPage(flow::page::kFailureOrReport));

  ASSERT_EQ(watch.dialogs.size(), 2u);
  EXPECT_THAT(watch.dialogs[0].okTexts, ElementsAre("Retry", "Retry (1s)", "Retry (0s)"));
  EXPECT_THAT(watch.dialogs[1].okTexts, ElementsAre("Retry"));
  EXPECT_EQ(run.h.FileRequests("a.exe").size(), 2u);
  EXPECT_EQ(dialogs.CurrentErrorDialog(), nullptr);
}

}  // namespace
}  // namespace orvo::ui
