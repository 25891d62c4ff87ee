// The install statistic: its record and event names, its bytes against the openssl command line, when it is
// sent, and its request to the local account service, which decrypts and records it.
#include "telemetry/install_statistic.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/process.h"
#include "platform/win_types.h"
#include "support/account_service.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "support/test_root.h"
#include "system/service_addresses.h"

namespace orvo::telemetry {
namespace {

namespace stdfs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using test::ScopedEnv;

constexpr const char* kBuiltInPassphrase = "qmwtpzo82kdle7ugnvat51cwx#9pbraymhez";

StatisticRecord Installing(const std::string& install_id, bool stub, bool download_ok, bool succeeded) {
  StatisticRecord record;
  record.installId = install_id;
  record.stubMode = stub;
  record.lastDownloadOk = download_ok;
  record.succeeded = succeeded;
  return record;
}

TEST(StatisticRecordTest, EventNamesAndOutcomes) {
  struct Case {
    StatisticRecord record;
    const char* prefix;
    const char* outcome;
  };
  StatisticRecord cancelled = Installing("uqe9137", true, false, false);
  cancelled.cancelled = true;
  StatisticRecord removal;
  removal.installMode = false;
  removal.installId = "uqe9137";
  removal.productId = "Orvo Photo";
  removal.succeeded = true;
  const std::vector<Case> cases = {
      {Installing("abc_def", true, false, false), "orvo.installer.abcstub.def", "downloadfailed"},
      {Installing("abc_def", true, true, true), "orvo.installer.abcstub.def", "success"},
      {Installing("abc_def", false, false, true), "orvo.installer.abc.def", "success"},  // no download needed
      {Installing("abc_def", false, false, false), "orvo.installer.abc.def", "failed"},
      {Installing("uqe9137", false, true, true), "orvo.installer.uqe9137.orvo", "success"},
      {Installing("a_b_c", false, true, true), "orvo.installer.a.b_c", "success"},  // split at the first "_"
      {Installing("_x", false, true, false), "orvo.installer..x", "failed"},
      {cancelled, "orvo.installer.uqe9137stub.orvo", "cancel"},
      {removal, "orvo.installer.uninstall.Orvo Photo", "success"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StatisticEventPrefix(c.record), c.prefix) << c.record.installId;
    EXPECT_EQ(StatisticOutcome(c.record), c.outcome) << c.record.installId;
  }
  EXPECT_EQ(StatisticEventJson(cases[0].record),
            R"({"event":{"orvo.installer.abcstub.def.start":1,"orvo.installer.abcstub.def.downloadfailed":1}})");
}

TEST(StatisticRecordTest, AnIdWithQuotesStaysOneWellFormedRecord) {
  const std::string json = StatisticEventJson(Installing(R"(x","evil":1,"y\)", false, true, true));
  const nlohmann::json parsed = nlohmann::json::parse(json);
  ASSERT_EQ(parsed.size(), 1u);
  ASSERT_EQ(parsed["event"].size(), 2u);
  EXPECT_EQ(parsed["event"][R"(orvo.installer.x","evil":1,"y\.orvo.start)"], 1);
}

TEST(StatisticRecordTest, KeyAndIvAreDerivedFromThePassphrase) {
  const StatisticKey derived = DeriveStatisticKey(kBuiltInPassphrase);
  ASSERT_EQ(derived.key.size(), 32u);
  EXPECT_EQ(derived.key.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(derived.iv, DeriveStatisticKey(derived.key).key.substr(0, 16));
  EXPECT_NE(DeriveStatisticKey("another phrase").key, derived.key);
}

TEST(StatisticRecordTest, ZeroPaddingAddsNothingToWholeBlocks) {
  const std::string exact(48, 'x');
  const std::string base64 = EncryptStatistic(exact, kBuiltInPassphrase);
  EXPECT_EQ(base64.size(), 88u);  // 64 bytes: three blocks of text and the cipher's own padding block
  EXPECT_EQ(EncryptStatistic(std::string(47, 'x'), kBuiltInPassphrase).size(), 88u);
  EXPECT_EQ(EncryptStatistic(std::string(49, 'x'), kBuiltInPassphrase).size(), 108u);  // 80 bytes
  EXPECT_EQ(StatisticBody("AB+/=="), R"({"stat":"AB+/=="})");
}

class StatisticCommandLineTest : public ::testing::Test {
 protected:
  // Runs a shell script and returns its standard output.
  std::string Shell(const std::string& script) {
    const stdfs::path out = root_.Root() / "shell.out";
    platform::SpawnRequest request;
    request.application = "Z:\\bin\\sh";
    request.command_line = platform::JoinCommandLine({"sh", "-c", script + " > '" + out.string() + "'"});
    std::uint32_t error = 0;
    auto process = root_.Platform().launcher->Spawn(request, &error);
    EXPECT_NE(process, nullptr) << error;
    if (!process) return {};
    EXPECT_EQ(process->Wait(60000), platform::kWaitObject0);
    EXPECT_EQ(process->ExitCode(), 0u) << script;
    std::ifstream in(out, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // The statistic of the event text made by the command line alone: MD5 key and IV, zero padding, openssl enc.
  std::string Reference(const std::string& event, const std::string& passphrase) {
    const stdfs::path plain = root_.Root() / "event.json";
    std::ofstream(plain, std::ios::binary) << event;
    const std::string file = "'" + plain.string() + "'";
    return Shell("key=$(printf '%s' '" + passphrase + "' | openssl dgst -md5 -r | cut -c1-32) && "
                 "iv=$(printf '%s' \"$key\" | openssl dgst -md5 -r | cut -c1-16) && "
                 "size=$(wc -c < " + file + ") && truncate -s $(( (size + 15) / 16 * 16 )) " + file + " && "
                 "openssl enc -aes-256-cbc -base64 -A -in " + file +
                 " -K $(printf '%s' \"$key\" | od -An -tx1 | tr -d ' \\n')"
                 " -iv $(printf '%s' \"$iv\" | od -An -tx1 | tr -d ' \\n')");
  }

  test::TestRoot root_;
};

TEST_F(StatisticCommandLineTest, BytesEqualTheOpensslReference) {
  const std::string event = StatisticEventJson(Installing("uqe9137", true, true, true));
  EXPECT_EQ(EncryptStatistic(event, kBuiltInPassphrase), Reference(event, kBuiltInPassphrase));
  const std::string exact(48, '{');
  EXPECT_EQ(EncryptStatistic(exact, kBuiltInPassphrase), Reference(exact, kBuiltInPassphrase));
  EXPECT_EQ(EncryptStatistic(event, "another deployment phrase"), Reference(event, "another deployment phrase"));
}

TEST(StatisticPassphraseTest, TheBuildsUnlessTheEnvironmentNamesAnother) {
  {
    const ScopedEnv unset("ORVO_STAT_PASSPHRASE", std::nullopt);
    EXPECT_EQ(sys::StatisticPassphrase(), kBuiltInPassphrase);
  }
  const ScopedEnv set("ORVO_STAT_PASSPHRASE", "test phrase/");
  EXPECT_EQ(sys::StatisticPassphrase(), "test phrase/");  // taken as it is
}

// The statistic against the local account service, reached as https://127.0.0.1 (port 443 led to the
// service) and, for the hub's own setting, as https://localhost.
class InstallStatisticTest : public ::testing::Test {
 protected:
  void SetUp() override { StartService({.tls = true}); }

  void StartService(const test::AccountServiceOptions& options) {
    // Gone before the new ones are made: each restores the environment it found.
    trust_.reset();
    route_.reset();
    service_ = test::AccountService::Start(options);
    ASSERT_NE(service_, nullptr);
    trust_ = std::make_unique<ScopedEnv>("ORVO_CA_BUNDLE", service_->CaFile().string());
    const std::string port = std::to_string(service_->Port());
    route_ = std::make_unique<ScopedEnv>("ORVO_CONNECT_TO",
                                         "127.0.0.1:443:127.0.0.1:" + port + ",localhost:443:127.0.0.1:" + port);
  }

  std::vector<nlohmann::json> Statistics() const { return service_->RequestsTo("/api/stat"); }

  void WriteHubSettings(const std::string& text) {
    root_.WriteFile("C:\\Users\\" + root_.Platform().drive.UserName() +
                        "\\AppData\\Roaming\\Orvo\\Orvo Start\\OrvoStartSettings.json",
                    text);
  }

  // A finished install run of the default id whose configuration came from the service.
  InstallStatisticSender Finished(const std::string& passphrase = kBuiltInPassphrase) {
    InstallStatisticSender sender(options_, passphrase);
    sender.Begin(true, "uqe9137", "");
    sender.Note(flow::StatisticNote::kConfigurationFromWeb);
    sender.Note(flow::StatisticNote::kDownloadSucceeded);
    sender.Note(flow::StatisticNote::kStepFinished);
    return sender;
  }

  static constexpr const char* kSuccessEvent =
      R"({"event":{"orvo.installer.uqe9137stub.orvo.start":1,"orvo.installer.uqe9137stub.orvo.success":1}})";

  test::TestRoot root_;
  flow::RunOptions options_;
  std::unique_ptr<test::AccountService> service_;
  std::unique_ptr<ScopedEnv> trust_;
  std::unique_ptr<ScopedEnv> route_;
  const ScopedEnv account_{"ORVO_ACCOUNT_SERVICE", "https://127.0.0.1"};
  log::ScopedCapture log_;
};

TEST_F(InstallStatisticTest, OneStatisticPerRunThatTheServiceDecrypts) {
  InstallStatisticSender sender = Finished();
  EXPECT_TRUE(sender.SendStatistic());
  EXPECT_FALSE(sender.SendStatistic());  // a second close or the finish step again: nothing more

  const std::vector<nlohmann::json> seen = Statistics();
  ASSERT_THAT(seen, SizeIs(1));
  EXPECT_EQ(seen[0].value("method", ""), "POST");
  EXPECT_EQ(seen[0].value("status", 0), 200);
  EXPECT_EQ(seen[0].value("stat_event", ""), kSuccessEvent);
  EXPECT_EQ(seen[0]["headers"].value("content-type", ""), "application/json");
  EXPECT_TRUE(log_.Contains(log::Level::kDebug, "Data for send, InstallId: uqe9137"));
  EXPECT_TRUE(log_.Contains(log::Level::kDebug, R"(HTTP -Succeed to send stat request, response: {"code":0})"));
  // The secret and what is derived from it never reach the log.
  const StatisticKey derived = DeriveStatisticKey(kBuiltInPassphrase);
  for (const log::ScopedCapture::Entry& entry : log_.Entries()) {
    for (const std::string& secret : {std::string(kBuiltInPassphrase), derived.key, derived.iv}) {
      EXPECT_THAT(entry.message, ::testing::Not(HasSubstr(secret)));
    }
  }
}

TEST_F(InstallStatisticTest, SilentHostAndManagedRunsNeverSend) {
  struct Case {
    bool silent;
    bool daemon;
    const char* id;
  };
  for (const Case& c : {Case{true, false, "uqe9137"}, Case{true, true, "uqe9137"}, Case{false, false, "abcVLx"},
                        Case{false, false, "x_vl"}}) {
    options_.silent = c.silent;
    options_.daemon = c.daemon;
    InstallStatisticSender sender(options_, kBuiltInPassphrase);
    sender.Begin(true, c.id, "");
    sender.Note(flow::StatisticNote::kStepFinished);
    EXPECT_FALSE(sender.SendStatistic()) << c.id;
  }
  options_ = {};
  InstallStatisticSender not_begun(options_, kBuiltInPassphrase);  // cancelled before Install Now
  not_begun.Note(flow::StatisticNote::kCancelled);
  EXPECT_FALSE(not_begun.SendStatistic());
  EXPECT_THAT(Statistics(), IsEmpty());
}

TEST_F(InstallStatisticTest, TheHubsAccountServerIsUsedWhenItNamesOne) {
  WriteHubSettings(R"({"installPath": "C:\\x", "accountServer": "https://localhost/"})");
  Finished().Send();
  const std::vector<nlohmann::json> seen = Statistics();
  ASSERT_THAT(seen, SizeIs(1));
  EXPECT_EQ(seen[0]["headers"].value("host", ""), "localhost");
  EXPECT_EQ(seen[0].value("path", ""), "/api/stat");
  EXPECT_EQ(seen[0].value("stat_event", ""), kSuccessEvent);
}

TEST_F(InstallStatisticTest, SettingsWithoutAStringServerLeaveTheDefault) {
  for (const char* text : {"{not json", R"(["https://localhost"])", R"({"accountServer": 7})", R"({})"}) {
    WriteHubSettings(text);
    Finished().Send();
  }
  for (const nlohmann::json& request : Statistics()) {
    EXPECT_EQ(request["headers"].value("host", ""), "127.0.0.1");
  }
  EXPECT_THAT(Statistics(), SizeIs(4));
}

TEST_F(InstallStatisticTest, ARefusedOrUnreachableStatisticIsLoggedAndNotRetried) {
  service_->AddFault({{"path", "/api/stat"}, {"status", 400}});
  InstallStatisticSender refused = Finished();
  EXPECT_TRUE(refused.SendStatistic());
  EXPECT_THAT(Statistics(), SizeIs(1));
  EXPECT_TRUE(log_.Contains(log::Level::kError, "HTTP - Failed to send stat request, response: Injected status 400\n"));

  // A service that is not there: the connection is refused at once and the run goes on.
  const ScopedEnv nowhere("ORVO_CONNECT_TO", "127.0.0.1:443:127.0.0.1:1");
  InstallStatisticSender unreachable = Finished();
  EXPECT_TRUE(unreachable.SendStatistic());
  EXPECT_FALSE(unreachable.SendStatistic());
  EXPECT_TRUE(log_.Contains(log::Level::kError, "HTTP - Failed to send stat request, response: "));
  EXPECT_THAT(Statistics(), SizeIs(1));
}

TEST_F(InstallStatisticTest, AnotherDeploymentsPassphraseOnBothSides) {
  StartService({.tls = true, .stat_passphrase = "deployment phrase #2"});
  Finished("deployment phrase #2").Send();
  Finished().Send();  // the built-in phrase does not open it
  const std::vector<nlohmann::json> seen = Statistics();
  ASSERT_THAT(seen, SizeIs(2));
  EXPECT_EQ(seen[0].value("stat_event", ""), kSuccessEvent);
  EXPECT_EQ(seen[1].value("status", 0), 400);
}

}  // namespace
}  // namespace orvo::telemetry
