/*
 * Implements the scripted collaborators of the controller tests and the harness that wires them to
 * a real message loop. RecordingView forwards each call first to its PageModel and then, when set,
 * to a window, and records status texts and bar values on the way. FakeDialogs answers error
 * dialogs from a queue while pumping the loop, so a countdown running in the controller can press
 * Retry meanwhile. FakeWorkers records each step and posts a scripted result from a new thread.
 * ControllerHarness points the run's service addresses at the local account service, builds the
 * controller and window, and Start must run before the loop is pumped.
 */
#include "flow/controller_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>

#include "flow/controller_ids.h"
#include "flow/file_md5.h"
#include "flow/update_check_service.h"
#include "platform/copy_data.h"
#include "platform/platform.h"

namespace orvo::flow::test {

using namespace std::chrono_literals;

// Every setter below updates the model first and then the window, so the model's record holds even
// when no window is attached.
void RecordingView::SetWindowTitle(const std::string& title) {
  model.SetWindowTitle(title);
  if (window) window->SetWindowTitle(title);
}

void RecordingView::ShowWindow(bool visible) {
  model.ShowWindow(visible);
  if (window) window->ShowWindow(visible);
}

void RecordingView::ShowPage(int page_id, bool uninstall) {
  model.ShowPage(page_id, uninstall);
  if (window) window->ShowPage(page_id, uninstall);
}

void RecordingView::SetText(int control, const std::string& text) {
  // Each status text is kept before it is forwarded, so tests see every intermediate text and not
  // just the last one.
  if (control == control::kStatusLine) statusLines.push_back(text);
  model.SetText(control, text);
  if (window) window->SetText(control, text);
}

void RecordingView::Show(int control, bool shown) {
  model.Show(control, shown);
  if (window) window->Show(control, shown);
}

void RecordingView::Enable(int control, bool enabled) {
  model.Enable(control, enabled);
  if (window) window->Enable(control, enabled);
}

void RecordingView::SetCheck(int control, bool checked) {
  model.SetCheck(control, checked);
  if (window) window->SetCheck(control, checked);
}

void RecordingView::SetMessageLink(const std::string& text) {
  model.SetMessageLink(text);
  if (window) window->SetMessageLink(text);
}

void RecordingView::SetProgress(int percent) {
  progress.push_back(percent);
  model.SetProgress(percent);
  if (window) window->SetProgress(percent);
  // onProgress runs last, after the model and the window already show the new value.
  if (onProgress) onProgress(percent);
}

void RecordingView::Focus(int control) {
  model.Focus(control);
  if (window) window->Focus(control);
}

void RecordingView::ToggleSettings() {
  model.ToggleSettings();
  if (window) window->ToggleSettings();
}

void RecordingView::MarkShortOfSpace(bool short_of_space) {
  model.MarkShortOfSpace(short_of_space);
  if (window) window->MarkShortOfSpace(short_of_space);
}

void RecordingView::SetSelfUpdateMode(bool updating) {
  model.SetSelfUpdateMode(updating);
  if (window) window->SetSelfUpdateMode(updating);
}

void RecordingView::SelectLanguage(int position) {
  model.SelectLanguage(position);
  if (window) window->SelectLanguage(position);
}

void RecordingView::LoadLicenceText(std::uint16_t language) {
  model.LoadLicenceText(language);
  if (window) window->LoadLicenceText(language);
}

// Repaint changes no state the model keeps, so only the window is told.
void RecordingView::Repaint() {
  if (window) window->Repaint();
}

int FakeDialogs::ShowErrorDialog(const ErrorDialogRequest& request) {
  // The entry is recorded before pumping with Cancel as its answer. An empty script gives a
  // default ErrorAnswer, which answers Cancel without pumping at all.
  errors.push_back({request, {}, false, kAnswerCancel});
  const ErrorAnswer script = errorScript.empty() ? ErrorAnswer{} : errorScript.front();
  if (!errorScript.empty()) errorScript.pop_front();
  // While open_ is set, CurrentErrorDialog hands out this object, so a countdown pumped below can
  // call PressRetry and set pressed_.
  open_ = true;
  pressed_ = false;
  const auto start = std::chrono::steady_clock::now();
  // The pumping lasts kCountdownLimit (15 s) when waiting for the countdown, otherwise pumpFirst;
  // with a pumpFirst of 0 the loop never runs.
  const auto pump_end = start + (script.waitForCountdown ? std::chrono::milliseconds(kCountdownLimit) : script.pumpFirst);
  while (!pressed_ && std::chrono::steady_clock::now() < pump_end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(pump_end - std::chrono::steady_clock::now());
    // Slices of at most 50 ms let pressed_ be checked between messages. PumpOne returning false
    // means a quit arrived; it is left pending so RunToEnd can still collect it.
    if (!loop_.PumpOne(std::min(left, std::chrono::milliseconds(50)))) break;  // quit: stays pending
  }
  open_ = false;
  ShownError& shown = errors.back();
  shown.pressedByCountdown = pressed_;
  // A press during pumping overrides the scripted answer with Retry.
  shown.answer = pressed_ ? kAnswerRetry : script.answer;
  return shown.answer;
}

void FakeDialogs::SetRetryText(const std::string& text) {
  // Retry texts attach to the latest dialog shown; with none shown the text is dropped.
  if (!errors.empty()) errors.back().retryTexts.push_back(text);
}

int FakeDialogs::ShowConfirmDialog(const std::string& message, const std::string&, const std::string&,
                                   const std::string&) {
  confirms.push_back(message);
  return confirmAnswer;
}

std::thread FakeWorkers::StartInstall(const deploy::InstallerRunInputs& inputs, const deploy::DeployOptions& options,
                                      deploy::PostResult post) {
  {
    // The lock is needed because the test thread reads installOptions_ through InstallOptions
    // while the controller adds to it.
    std::lock_guard guard(mutex_);
    installOptions_.push_back(options);
  }
  return Start(inputs, std::move(post), false);
}

std::thread FakeWorkers::StartUninstall(const deploy::InstallerRunInputs& inputs, deploy::PostResult post) {
  return Start(inputs, std::move(post), true);
}

// Everything the thread needs is copied under the lock, so later changes to the script, hold or
// afterPost do not reach a worker already started. Once the script is used up, result keeps its
// (0, 0) default.
std::thread FakeWorkers::Start(const deploy::InstallerRunInputs& inputs, deploy::PostResult post, bool uninstall) {
  WorkerResult result;
  platform::MessageLoop* loop = nullptr;
  platform::WindowHandle window = platform::kNoWindow;
  std::shared_future<void> held;
  std::function<void()> after_post;
  {
    std::lock_guard guard(mutex_);
    (uninstall ? uninstalls_ : installs_).push_back(inputs);
    if (!script_.empty()) {
      result = script_.front();
      script_.pop_front();
    }
    // The 96 post needs both skipAnimation and an earlier Attach; until then loop_ is null and the
    // worker posts only its result.
    if (skipAnimation) {
      loop = loop_;
      window = window_;
    }
    held = hold;
    after_post = afterPost;
  }
  // The returned std::thread is joinable, and whoever receives it must join or detach it. The
  // order inside is: wait for hold, raise the bar to 96, post the result, then run afterPost.
  return std::thread([post = std::move(post), result, loop, window, held, after_post] {
    if (held.valid()) held.wait();
    if (loop != nullptr) loop->Post(window, msg::kSetProgress, 96);
    post(result.status, result.code);
    if (after_post) after_post();
  });
}

void FakeWorkers::Script(std::vector<WorkerResult> results) {
  std::lock_guard guard(mutex_);
  // Replaces whatever remains of the earlier script.
  script_.assign(results.begin(), results.end());
}

std::vector<deploy::InstallerRunInputs> FakeWorkers::Installs() const {
  std::lock_guard guard(mutex_);
  // A copy is returned so the caller can look through it without holding the lock.
  return installs_;
}

std::vector<deploy::InstallerRunInputs> FakeWorkers::Uninstalls() const {
  std::lock_guard guard(mutex_);
  return uninstalls_;
}

std::vector<deploy::DeployOptions> FakeWorkers::InstallOptions() const {
  std::lock_guard guard(mutex_);
  return installOptions_;
}

void FakeWorkers::Attach(platform::MessageLoop& loop, platform::WindowHandle window) {
  std::lock_guard guard(mutex_);
  loop_ = &loop;
  // Called by Start once the window exists, since the handle is only known after creation.
  window_ = window;
}

// Members are built in declaration order, so the root, launcher, service, tools folder and
// environment all exist before the controller and window.
ControllerHarness::ControllerHarness(const HarnessOptions& options_in)
    : root(options_in.profile),
      launches(orvo::test::RecordingLauncher::Install()),
      service(orvo::test::AccountService::Start({.tls = true})),
      harness_(options_in) {
  if (!service) throw std::runtime_error("the account service did not start");
  // The served retry numbers (7 and 9) are what Start waits to see reach the controller.
  service->AddFile("settings.json", nlohmann::json{{"download_retry_numbers", kServedRetryNumbers},
                                                   {"download_retry_interval", kServedRetryInterval}}
                                        .dump());
  const std::string base = service->BaseUrl();
  // Every address of the run leads to the local service; nothing leaves the machine.
  for (const char* name : {"ORVO_ACCOUNT_SERVICE", "ORVO_HELPDESK", "ORVO_REDIRECT_SERVICE"}) {
    env_.push_back(std::make_unique<orvo::test::ScopedEnv>(name, base));
  }
  // Every ScopedEnv stays in env_ for the harness's lifetime, so the settings last until the
  // harness is destroyed.
  env_.push_back(std::make_unique<orvo::test::ScopedEnv>("ORVO_CA_BUNDLE", service->CaFile().string()));
  // ORVO_CONNECT_TO and, below, every proxy variable are given no value, so requests go straight
  // to the local service.
  env_.push_back(std::make_unique<orvo::test::ScopedEnv>("ORVO_CONNECT_TO", std::nullopt));
  // Web pages go to the desktop's opener, found on PATH; the recording launcher only notes its start.
  const std::filesystem::path opener = tools_.Path() / "xdg-open";
  std::ofstream(opener) << "#!/bin/sh\nexit 0\n";
  std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  const char* path = std::getenv("PATH");
  env_.push_back(std::make_unique<orvo::test::ScopedEnv>(
      "PATH", tools_.Path().string() + (path != nullptr ? std::string(":") + path : std::string())));
  for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    env_.push_back(std::make_unique<orvo::test::ScopedEnv>(name, std::nullopt));
  }

  options.installId = harness_.installId;
  // Host mode implies silent and also sets daemon, acceptEula and the host's window.
  options.silent = harness_.silent || harness_.host;
  if (harness_.host) {
    host_ = std::make_unique<orvo::test::FakeHost>();
    options.daemon = true;
    options.acceptEula = true;
    options.hostWindow = host_->Window();
  }
  RunServices services;
  services.workers = workers;
  if (harness_.report) services.report = harness_.report;
  if (harness_.updateCheck) services.selfUpdate = std::make_shared<UpdateCheckService>(base);
  // HarnessOptions::dialogs replaces the scripted dialogs only for the controller's questions;
  // `dialogs` still exists.
  Dialogs& questions = harness_.dialogs != nullptr ? *harness_.dialogs : dialogs;
  controller_ = std::make_unique<CMainDlg>(options, view, questions, services);
  // A silent run's pauses between download attempts are the pause tests' business.
  controller_->SetRetryPauses([](int) { return std::chrono::milliseconds(0); });
  // The window is only constructed here; Create runs in Start.
  window_ = std::make_unique<MainWindow>(loop, *controller_);
}

ControllerHarness::~ControllerHarness() { EndController(); }

void ControllerHarness::EndController() {
  // The window goes first: its shutdown still asks the controller.
  window_.reset();
  controller_.reset();
}

std::string ControllerHarness::Publish(const std::string& name, const std::string& bytes) const {
  // The bytes are served under "files/", and the full address is returned, ready to go into a
  // configuration.
  service->AddFile("files/" + name, bytes);
  return service->BaseUrl() + "/files/" + name;
}

std::string ControllerHarness::PutLocal(const std::string& windows_path, const std::string& bytes) const {
  root.WriteFile(windows_path, bytes);
  return windows_path;
}

void ControllerHarness::Start() {
  ASSERT_TRUE(window_->Create());
  // Workers can raise the bar to 96 only after this, since Attach needs the created window's
  // handle.
  workers->Attach(loop, window_->Handle());
  // Managed-deployment ids and harnesses that opt out skip the wait for the served retry settings.
  if (InstallerIdTraits(options.installId).managedDeployment || !harness_.waitForRetrySettings) return;
  SharedRetrySettings& retry = controller_->RetryNumbers();
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // The settings are polled every 5 ms for up to 10 s; the ASSERT_EQ checks then fail the test if
  // they never arrived.
  while ((retry.numbers != kServedRetryNumbers || retry.interval != kServedRetryInterval) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_EQ(retry.numbers.load(), kServedRetryNumbers);
  ASSERT_EQ(retry.interval.load(), kServedRetryInterval);
}

void ControllerHarness::PressInstallNow() {
  // Post only queues the command; it takes effect when the loop is next pumped.
  loop.Post(window_->Handle(), platform::kWmCommand, control::kInstallNow);
}

void ControllerHarness::SendHostCommand(std::uint64_t kind, const std::string& text) {
  const platform::CopyData data{kind, text};
  // Send runs the handler before it returns, so a pointer to the CopyData on the stack stays valid
  // for the handler's whole use; wParam carries the host window's handle.
  loop.Send(window_->Handle(), platform::kWmCopyData, static_cast<std::uintptr_t>(host_->Window()),
            reinterpret_cast<std::intptr_t>(&data));
}

bool ControllerHarness::PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    // A false from PumpOne means a quit arrived; the loop stops and done() is checked one last
    // time.
    if (!loop.PumpOne(20ms)) break;
  }
  return done();
}

std::optional<int> ControllerHarness::RunToEnd(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    // When the quit is already pending, Run returns its value at once instead of pumping on.
    if (!loop.PumpOne(20ms)) return loop.Run();  // the quit is pending: Run returns its value at once
  }
  return std::nullopt;
}

std::string ControllerHarness::WorkPath(const std::string& name) const {
  return platform::JoinPath(controller_->WorkFolder(), name);
}

std::vector<nlohmann::json> ControllerHarness::FileRequests(const std::string& name) const {
  return service->RequestsTo("/files/" + name);
}

std::vector<std::string> ControllerHarness::Started() const {
  // Starts are recorded under the launcher's mutex, which is held while the command lines are
  // copied out.
  std::lock_guard guard(launches->mutex);
  std::vector<std::string> lines;
  for (const platform::SpawnRequest& request : launches->requests) lines.push_back(request.command_line);
  return lines;
}

nlohmann::json SetupProgramItem(const std::string& id, const std::string& file, const std::string& url) {
  // mainfile is the downloaded file itself here, while ZipItem names "<id>.exe" as the file inside
  // the package.
  return {{"id", id},           {"filename", file},           {"url", url},
          {"uninstallid", id},  {"displayname", "Product " + id}, {"mainfile", file}};
}

nlohmann::json ZipItem(const std::string& id, const std::string& file, const std::string& url) {
  return {{"id", id},          {"filename", file},           {"url", url},
          {"uninstallid", id}, {"displayname", "Package " + id}, {"mainfile", id + ".exe"}};
}

nlohmann::json VcRuntimeItem(const std::string& file, const std::string& url) {
  // The registry key does not exist on a fresh root, so the runtime counts as missing.
  return {{"uninstallid", "vcredist"},
          {"filename", file},
          {"url", url},
          {"parameter", "/install /quiet /norestart"},
          {"displayname", "Visual C++ Runtime"},
          {"minversion", "14.36.32532.0"},
          {"checkreg", "SOFTWARE\\Microsoft\\VisualStudio\\14.0\\VC\\Runtimes\\x86"}};
}

std::string Md5Of(const orvo::test::TestRoot& root, const std::string& bytes) {
  // Each call overwrites the one probe file; a failed hash yields an empty string.
  const std::string path = "C:\\md5-probe.bin";
  root.WriteFile(path, bytes);
  return FileMd5Text(path).value_or("");
}

}  // namespace orvo::flow::test
