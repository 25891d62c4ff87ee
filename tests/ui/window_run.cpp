/*
 * Ties a window's view to a flow test harness: the harness uses the view as its window, any
 * address the view would open is recorded, and once started every command the view sends is posted
 * to the harness's message loop.
 */
#include "ui/window_run.h"

#include <nlohmann/json.hpp>

namespace orvo::test {

WindowRun::WindowRun(const flow::test::HarnessOptions& options) : h(options) {
  h.view.window = &view;
  view.SetAddressOpener([this](const std::string& address) { opened.push_back(address); });
}

void WindowRun::Start() {
  h.Start();
  view.SetCommandSink([this](std::uint32_t message, int command) {
    // The command goes through the loop as the message's parameter, to be handled once the loop
    // pumps it.
    h.loop.Post(h.Window(), message, static_cast<std::uintptr_t>(command));
  });
  view.show();
  h.loop.PumpPending();
}

bool WindowRun::OnPage(int page_id) {
  // Waits until both the controller and the view have reached the page.
  return h.PumpUntil([&] { return h.Controller().PageId() == page_id && view.Page() == page_id; });
}

std::string SetupProduct(WindowRun& run, const std::string& name) {
  const std::string file = "C:\\Packages\\" + name + ".exe";
  nlohmann::json item = flow::test::SetupProgramItem(name, name + ".exe", run.h.PutLocal(file, "MZ"));
  item["displayname"] = name;
  return nlohmann::json::array({item}).dump();
}

}  // namespace orvo::test
