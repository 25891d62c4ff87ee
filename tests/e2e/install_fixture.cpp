/*
 * Runs the built installer under a shell against a local account service and gathers what each run
 * left behind. A Component pairs configuration keys with a shell-script setup program. Publish
 * serves the program's bytes and adds url, md5 and size keys; ServeConfiguration or ItemList then
 * turns those keys into the installer's input, so Publish must come first. Run builds an
 * environment-prefixed exec command, spawns it through sh, waits, reads the exit code from a file,
 * and collects this run's new UTF-16 logs, stderr, "report" lines from stdout and the service's
 * requests. Each setup program appends its arguments to a record file under the system root, which
 * Runs reads back.
 */
#include "e2e/install_fixture.h"

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "platform/platform.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/win_types.h"

namespace orvo::test {

namespace stdfs = std::filesystem;

namespace {

// Used by Run, FinishRun and RunHost; when it expires, FinishScript terminates the run.
constexpr int kRunLimitSeconds = 120;  // generous: a run takes seconds
constexpr const char* kRunRecordFolder = "e2e-runs";
constexpr const char* kOpenerFolder = "e2e-bin";

// A missing file yields an empty text, because the unopened buffer gives no characters; Runs
// relies on this for programs that never ran.
std::string Slurp(const stdfs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Reads little-endian UTF-16 byte pairs; an odd trailing byte is dropped by the halving. For
// example, the bytes "A\0B\0" become "AB".
std::string DecodeUtf16(const std::string& bytes) {
  std::u16string units(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
  }
  return platform::Utf16ToUtf8(units);
}

// Gives the digest as lowercase hex, 32 characters for MD5, in the form written to the
// configuration's md5 key.
std::string Md5Hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
  static const char* const kHex = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 0xF];
  }
  return text;
}

// A text as one single-quoted shell word.
std::string ShellWord(const std::string& text) {
  // Each quote closes the word, adds an escaped quote and reopens it. For example, it's becomes
  // 'it'\''s'.
  std::string word = "'";
  for (char c : text) {
    if (c == '\'') {
      word += "'\\''";
    } else {
      word += c;
    }
  }
  return word + "'";
}

// The record line of one run: the arguments, each followed by a tab.
std::vector<std::string> SplitRecordLine(const std::string& line) {
  std::vector<std::string> arguments;
  std::size_t start = 0;
  // Only text ending in a tab becomes an argument, so the empty rest after the last tab is
  // ignored. For example, "a\tb\t" gives {"a","b"}, and a run with no arguments gives an empty
  // list.
  for (std::size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', start)) {
    arguments.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
  return arguments;
}

Component MakeComponent(std::string section, std::vector<std::pair<std::string, std::string>> keys,
                        const std::string& program) {
  // The brace-initialised bytes start empty and are then set to the program text.
  Component component{std::move(section), std::move(keys), {}};
  component.bytes = program;
  return component;
}

}  // namespace

// Returns the first matching value, or an empty text when the key is absent.
std::string Component::Key(const std::string& name) const {
  for (const auto& [key, value] : keys) {
    if (key == name) return value;
  }
  return {};
}

// Replacing in place keeps the key order, which ConfigurationText and ItemList write out; new keys
// go at the end.
void Component::Set(const std::string& name, const std::string& value) {
  for (auto& [key, existing] : keys) {
    if (key == name) {
      existing = value;
      return;
    }
  }
  keys.emplace_back(name, value);
}

std::size_t Count(const std::string& text, const std::string& needle) {
  std::size_t count = 0;
  // The search resumes after the end of each match, so matches never overlap. For example, "aaaa"
  // contains "aa" twice.
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) {
    ++count;
  }
  return count;
}

// A failed ASSERT here ends SetUp, and the test body does not run.
void InstallFixture::SetUp() {
  user_name_ = root_.Platform().drive.UserName();
  service_ = AccountService::Start({.tls = true});
  ASSERT_NE(service_, nullptr);
  // A run with a user opens a product page when its window closes: the desktop's opener is a stand-in.
  const stdfs::path opener = root_.Root() / kOpenerFolder / "xdg-open";
  stdfs::create_directories(opener.parent_path());
  std::ofstream(opener) << "#!/bin/sh\nexit 0\n";
  stdfs::permissions(opener, stdfs::perms::owner_all);
}

std::string InstallFixture::SetupProgram(const std::string& name, int exit_code, const std::string& extra_lines) {
  std::ostringstream script;
  // ORVO_SYSTEM_ROOT is set by Environment, so the record file lands under root_, where Runs reads
  // it. Each run appends one line with each argument followed by a tab, before extra_lines run.
  script << "#!/bin/sh\n"
         << "# " << name << ": notes this run and its arguments, then ends with " << exit_code << ".\n"
         << "runs=\"$ORVO_SYSTEM_ROOT/" << kRunRecordFolder << "\"\n"
         << "mkdir -p \"$runs\"\n"
         << "{ for argument in \"$@\"; do printf '%s\\t' \"$argument\"; done; printf '\\n'; } >> \"$runs/" << name
         << "\"\n"
         << extra_lines
         // Linux keeps 8 bits of an exit status; a launcher that offers ORVO_EXIT_CODE_FILE gets the whole code.
         << "[ -n \"$ORVO_EXIT_CODE_FILE\" ] && echo " << exit_code << " > \"$ORVO_EXIT_CODE_FILE\"\n"
         << "exit " << exit_code << "\n";
  return script.str();
}

Component InstallFixture::VcRuntime(int exit_code) {
  return MakeComponent("vcredist2019",
                       {{"id", "vcx86"},
                        {"filename", "vc_redist.x86.exe"},
                        {"parameter", "/install /quiet /norestart"},
                        {"displayname", "Microsoft Visual C++ Redistributable (x86)"},
                        {"minversion", "14.29.30133.0"},
                        {"checkreg", "SOFTWARE\\Microsoft\\VisualStudio\\14.0\\VC\\Runtimes\\x86"},
                        {"checkfile", "msvcp140.dll"}},
                       SetupProgram("vc_redist.x86.exe", exit_code));
}

Component InstallFixture::DotNetRuntime(int exit_code) {
  return MakeComponent("dotnet48",
                       {{"id", "ndp48"},
                        {"filename", "ndp48-x86-x64-allos-enu.exe"},
                        {"parameter", "/q /norestart"},
                        {"displayname", "Microsoft .NET Framework 4.8"},
                        {"minversion", "528040"},
                        {"checkreg", "SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v4\\Full"}},
                       SetupProgram("ndp48-x86-x64-allos-enu.exe", exit_code));
}

Component InstallFixture::PhotoSetup(int exit_code) {
  // The heredoc delimiter is quoted, so the inner script's $ signs are written literally rather
  // than expanded by the setup script. The result is the OrvoPhoto.exe named as launchfile in
  // ConfigurationText, whose runs LaunchedProductRuns counts.
  const std::string launch_file =
      "app=\"$ORVO_SYSTEM_ROOT/Program Files (x86)/Orvo/Suite/Orvo Photo\"\n"
      "mkdir -p \"$app\"\n"
      "cat > \"$app/OrvoPhoto.exe\" <<'APP'\n" +
      SetupProgram("OrvoPhoto.exe", 0) + "APP\n";
  return MakeComponent("action1",
                       {{"id", "photo"},
                        {"filename", "OrvoPhotoSetup.exe"},
                        {"uninstallid", "Orvo Photo"},
                        {"displayname", "Orvo Photo"},
                        {"mainfile", "OrvoPhoto.exe"},
                        {"parameter", "/S"}},
                       SetupProgram("OrvoPhotoSetup.exe", exit_code, launch_file));
}

Component InstallFixture::VideoSetup(int exit_code) {
  return MakeComponent("action2",
                       {{"id", "video"},
                        {"filename", "OrvoVideoSetup.exe"},
                        {"uninstallid", "Orvo Video"},
                        {"displayname", "Orvo Video"},
                        {"mainfile", "OrvoVideo.exe"},
                        {"parameter", "/S /lang=en"}},
                       SetupProgram("OrvoVideoSetup.exe", exit_code));
}

// Tests index this order: 0 is the VC runtime, 1 .NET, 2 the photo setup, 3 the video setup.
std::vector<Component> InstallFixture::StandardComponents() const {
  return {VcRuntime(), DotNetRuntime(), PhotoSetup(), VideoSetup()};
}

// The MD5 and size describe the bytes at this moment, so a file served later under the same name
// no longer matches its configuration.
void InstallFixture::Publish(std::vector<Component>& components) const {
  for (Component& component : components) {
    service_->AddFile("files/" + component.FileName(), component.bytes);
    component.Set("url", service_->BaseUrl() + "/files/" + component.FileName());
    component.Set("md5", Md5Hex(component.bytes));
    component.Set("size", std::to_string(component.bytes.size()));
  }
}

std::string InstallFixture::ConfigurationText(const std::vector<Component>& components) {
  // Uses CRLF line ends, with the [setup] section first and then one section per component in
  // vector order.
  std::string text = "[setup]\r\nproductionname=Orvo Suite\r\ninstallfolder=Suite\r\nlaunchfile=OrvoPhoto.exe\r\n";
  for (const Component& component : components) {
    text += "\r\n[" + component.section + "]\r\n";
    for (const auto& [key, value] : component.keys) text += key + "=" + value + "\r\n";
  }
  return text;
}

void InstallFixture::ServeConfiguration(const std::vector<Component>& components) const {
  // Served under the fixture's install id, the same id WorkFolder uses.
  service_->AddFile("configs/" + installId_ + ".ini", ConfigurationText(components));
}

// Each component becomes one JSON object of its keys. Runtimes have no uninstallid key, so they
// get "vcredist" or "dotnet" from their section name.
std::string InstallFixture::ItemList(const std::vector<Component>& components) {
  nlohmann::json items = nlohmann::json::array();
  for (const Component& component : components) {
    nlohmann::json item = nlohmann::json::object();
    for (const auto& [key, value] : component.keys) item[key] = value;
    if (!item.contains("uninstallid")) {
      if (component.section.find("vcredist") != std::string::npos) item["uninstallid"] = "vcredist";
      if (component.section.find("dotnet") != std::string::npos) item["uninstallid"] = "dotnet";
    }
    items.push_back(item);
  }
  return items.dump();
}

// root_.Linux maps the Windows-style path into the test's root folder.
stdfs::path InstallFixture::TempFolder() const {
  return root_.Linux("C:\\Users\\" + user_name_ + "\\AppData\\Local\\Temp");
}

stdfs::path InstallFixture::WorkFolder() const { return TempFolder() / "OrvoInstaller" / installId_; }

// The error_code overload makes a missing work folder give an empty list instead of throwing.
// Sorting fixes the order in which logs are concatenated, and the extension match is
// case-sensitive.
std::vector<stdfs::path> InstallFixture::LogFiles() const {
  std::vector<stdfs::path> logs;
  std::error_code error;
  for (const auto& entry : stdfs::directory_iterator(WorkFolder(), error)) {
    if (entry.path().extension() == ".Log") logs.push_back(entry.path());
  }
  std::sort(logs.begin(), logs.end());
  return logs;
}

std::string InstallFixture::AllLogs() const {
  std::string text;
  for (const stdfs::path& log : LogFiles()) text += DecodeUtf16(Slurp(log));
  return text;
}

// The assignments precede exec, so they reach only the started program; extraEnvironment_ is
// appended last.
std::string InstallFixture::Environment() const {
  // A proxy of the machine must not stand between the installer and the local service.
  std::string line = "unset http_proxy https_proxy all_proxy no_proxy HTTP_PROXY HTTPS_PROXY ALL_PROXY NO_PROXY "
                     "ORVO_DEBUG_OUTPUT ORVO_CONNECT_TO; ";
  // Runs have no display unless a test gives them one.
  line += "unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM; ";
  line += "ORVO_SYSTEM_ROOT=" + ShellWord(root_.Root().string()) + " ";
  line += "ORVO_ACCOUNT_SERVICE=" + ShellWord(service_->BaseUrl()) + " ";
  line += "ORVO_CA_BUNDLE=" + ShellWord(service_->CaFile().string()) + " ";
  // Product pages lead to the local service too, and reach the stand-in opener.
  line += "ORVO_REDIRECT_SERVICE=" + ShellWord(service_->BaseUrl()) + " ";
  line += "PATH=" + ShellWord((root_.Root() / kOpenerFolder).string()) + ":\"$PATH\" ";
  return line + extraEnvironment_;
}

// The log list is taken before the run so that FinishScript keeps only logs whose paths are new. A
// log file that existed before and grew is not collected.
InstallFixture::StartedRun InstallFixture::StartScript(const std::string& command) {
  StartedRun run;
  run.logsBefore = LogFiles();
  const stdfs::path out = root_.Root() / "run.out", err = root_.Root() / "run.err";
  const std::string script = command + " >" + ShellWord(out.string()) + " 2>" + ShellWord(err.string());
  platform::SpawnRequest request;
  request.application = "Z:\\bin\\sh";
  request.command_line = platform::JoinCommandLine({"sh", "-c", script});
  std::uint32_t error = 0;
  run.process = root_.Platform().launcher->Spawn(request, &error);
  EXPECT_NE(run.process, nullptr) << "cannot start the run, error " << error;
  return run;
}

RunResult InstallFixture::FinishScript(StartedRun& run, int limit_seconds) {
  RunResult result;
  if (!run.process) return result;
  // The limit is converted to milliseconds, for example 120 s to 120000 ms.
  result.ended = run.process->Wait(static_cast<std::uint32_t>(limit_seconds) * 1000) == platform::kWaitObject0;
  EXPECT_TRUE(result.ended) << "the run did not end within " << limit_seconds << " s";
  if (!result.ended) (void)run.process->Terminate(1);  // the run has failed already; the exit code says how
  // With exec this is the installer's own status, which is limited to 8 bits; Run and FinishRun
  // replace it with the code read from run.code.
  result.exit_code = static_cast<int>(run.process->ExitCode());
  for (const stdfs::path& log : LogFiles()) {
    if (std::find(run.logsBefore.begin(), run.logsBefore.end(), log) == run.logsBefore.end()) {
      result.log += DecodeUtf16(Slurp(log));
    }
  }
  result.errors = Slurp(root_.Root() / "run.err");
  // In the sanitizer build a fault of the installer shows here, also when the run otherwise succeeds.
  EXPECT_EQ(result.errors.find("Sanitizer"), std::string::npos) << result.errors;
  EXPECT_EQ(result.errors.find("runtime error:"), std::string::npos) << result.errors;
  std::istringstream lines(Slurp(root_.Root() / "run.out"));
  for (std::string line; std::getline(lines, line);) {
    // Lines have the form "report <number> <text>", and 7 is the length of "report ". For example,
    // "report 4 {"id":"photo"}" gives (4, {"id":"photo"}), and "report 1" gives (1, "").
    if (!line.starts_with("report ")) continue;
    const std::size_t blank = line.find(' ', 7);
    result.reports.emplace_back(std::stoi(line.substr(7, blank - 7)),
                                blank == std::string::npos ? std::string() : line.substr(blank + 1));
  }
  result.requests = service_->Requests();
  return result;
}

RunResult InstallFixture::RunScript(const std::string& command, int limit_seconds) {
  StartedRun run = StartScript(command);
  return FinishScript(run, limit_seconds);
}

std::string InstallFixture::InstallerCommand(const std::string& arguments, const stdfs::path& installer) const {
  const stdfs::path code = root_.Root() / "run.code";
  // Removing the previous code keeps a stale value from being read; if this run writes none,
  // ReadExitCode's expectation fails.
  stdfs::remove(code);
  // An empty installer path selects the built OrvoInstaller.exe.
  const stdfs::path program = installer.empty() ? BinaryDir() / "OrvoInstaller.exe" : installer;
  return Environment() + "ORVO_EXIT_CODE_FILE=" + ShellWord(code.string()) + " exec " + ShellWord(program.string()) +
         " " + arguments;
}

void InstallFixture::ReadExitCode(RunResult& result) const {
  std::ifstream in(root_.Root() / "run.code");
  EXPECT_TRUE(static_cast<bool>(in >> result.exit_code)) << "no exit code was written: " << result.errors;
}

RunResult InstallFixture::Run(const std::string& arguments, const stdfs::path& installer) {
  RunResult result = RunScript(InstallerCommand(arguments, installer), kRunLimitSeconds);
  ReadExitCode(result);
  return result;
}

InstallFixture::StartedRun InstallFixture::StartRun(const std::string& arguments) {
  return StartScript(InstallerCommand(arguments, {}));
}

RunResult InstallFixture::FinishRun(StartedRun& run) {
  RunResult result = FinishScript(run, kRunLimitSeconds);
  // A run cut off at the limit wrote no code file, so the code from the process is kept.
  if (result.ended) ReadExitCode(result);
  return result;
}

stdfs::path InstallFixture::TemporaryInstallerCopy() const {
  // The copy is overwritten on each call, so every host run uses the current build.
  const stdfs::path copy = TempFolder() / "OrvoUnInstaller" / "OrvoInstaller.exe";
  stdfs::create_directories(copy.parent_path());
  stdfs::copy_file(BinaryDir() / "OrvoInstaller.exe", copy, stdfs::copy_options::overwrite_existing);
  return copy;
}

RunResult InstallFixture::RunHost(const std::string& install_list) {
  // orvo-host ends with the exit code of the process it started. Started from its usual place, the
  // installer hands the run to its temporary copy and ends with 0 at once; so orvo-host starts the copy
  // itself, which runs the whole install and ends with the run's own code.
  const stdfs::path copy = TemporaryInstallerCopy();
  // This run does not read run.code, so its exit code comes from the process and reports come from
  // orvo-host's stdout.
  RunResult result = RunScript(Environment() + "exec " + ShellWord(ORVO_HOST_TOOL) + " --installer " +
                                   ShellWord(copy.string()) + " --install " + ShellWord(install_list),
                               kRunLimitSeconds);
  return result;
}

std::vector<std::vector<std::string>> InstallFixture::Runs(const std::string& name) const {
  std::vector<std::vector<std::string>> runs;
  // Each line is one run of that program; a program that never ran has no file and yields no runs.
  std::istringstream lines(Slurp(root_.Root() / kRunRecordFolder / name));
  for (std::string line; std::getline(lines, line);) runs.push_back(SplitRecordLine(line));
  return runs;
}

std::size_t InstallFixture::LaunchedProductRuns() const {
  // Polls every 50 ms for up to 10 s; it returns 0 if the product records no run by then.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (Runs("OrvoPhoto.exe").empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return Runs("OrvoPhoto.exe").size();
}

// Compares the path field exactly; the query is kept in a separate field and plays no part.
std::vector<nlohmann::json> InstallFixture::RequestsFor(const RunResult& result, const std::string& path) {
  std::vector<nlohmann::json> matching;
  for (const nlohmann::json& request : result.requests) {
    if (request.value("path", "") == path) matching.push_back(request);
  }
  return matching;
}

}  // namespace orvo::test
