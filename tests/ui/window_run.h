// The main window driven by the install controller: a controller harness (tests/flow) whose view calls reach
// the window, and whose window's clicks and close reach the controller's loop as commands, as in a run.
#pragma once

#include <string>
#include <vector>

#include "flow/controller_fixture.h"
#include "ui/main_window_view.h"

namespace orvo::test {

struct WindowRun {
  explicit WindowRun(const flow::test::HarnessOptions& options = {});
  // Creates the controller's window, connects the Qt window's commands and waits until the welcome page is
  // usable (the self-update check has answered).
  void Start();
  // Pumps until the controller and the window are on the page.
  bool OnPage(int page_id);

  ui::MainWindowView view;  // outlives the controller, which calls it
  flow::test::ControllerHarness h;
  std::vector<std::string> opened;  // addresses of the links clicked
};

// An "/install" list of one setup program named <name>.
std::string SetupProduct(WindowRun& run, const std::string& name = "a");

}  // namespace orvo::test
