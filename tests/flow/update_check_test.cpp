// The update check's answer and address: which entry of an answer leads to an update, and where the check
// asks.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "flow/update_check.h"
#include "support/log_capture.h"
#include "support/test_root.h"

namespace orvo::flow {
namespace {

using Json = nlohmann::json;
using Kind = UpdateAnswer::Kind;

// The version passed as the installer's own to every ReadUpdateAnswer call; the cases' versions
// and minversions sit just below, at or above it.
constexpr const char* kCurrent = "2.0.1.46";
// An https address, since the table shows that an http one is refused; Entry gives it to every
// entry unless a case overrides url.
constexpr const char* kUrl = "https://updates.example/OrvoInstaller.zip";

// Starts each entry as the installer's own, with appid the string "0" and kUrl; update() then adds
// or replaces members from the case.
Json Entry(Json members) {
  Json entry = {{"appid", "0"}, {"url", kUrl}};
  entry.update(members);
  return entry;
}

// Wraps the entries in an envelope with code 0, the shape of a successful answer.
std::string Answer(Json entries) { return Json{{"code", 0}, {"result", std::move(entries)}}.dump(); }

TEST(UpdateAnswerTest, WhichEntryLeadsToAnUpdate) {
  struct Case {
    const char* name;
    std::string body;
    Kind kind;
    const char* version = "";  // the offered version, for kUpdate
  };
  // Traced from the table: force counts only as true or a non-zero number, and not when the
  // offered version is lower; a current version below minversion updates even to an equal version;
  // an appid other than the string "0" is skipped; a body that is not the expected object gives
  // kNotNeeded; only a numeric non-zero code gives kFailed.
  const Case cases[] = {
      {"force with a lower version is passed over", Answer({Entry({{"isForce", true}, {"version", "2.0.1.45"}})}),
       Kind::kNotNeeded},
      {"minversion equal to the current one", Answer({Entry({{"minversion", kCurrent}, {"version", "2.0.2"}})}),
       Kind::kNotNeeded},
      {"below minversion, the offered version equal to the current one",
       Answer({Entry({{"minversion", "2.0.1.47"}, {"version", kCurrent}})}), Kind::kUpdate, kCurrent},
      {"force as a non-zero number", Answer({Entry({{"isForce", 2}, {"version", "2.1"}})}), Kind::kUpdate, "2.1"},
      {"force as 0 and no minversion", Answer({Entry({{"isForce", 0}, {"version", "3.0"}})}), Kind::kNotNeeded},
      {"force as a text is no force", Answer({Entry({{"isForce", "true"}, {"version", "3.0"}})}), Kind::kNotNeeded},
      {"only the installer's own entry counts",
       Answer({Entry({{"appid", "7"}, {"isForce", true}, {"version", "9.0"}}),
               Entry({{"appid", 0}, {"isForce", true}, {"version", "8.0"}}),
               Entry({{"isForce", true}, {"version", "3.0"}})}),
       Kind::kUpdate, "3.0"},
      {"an entry without a package or version lets the next one decide",
       Answer({Entry({{"isForce", true}, {"version", "4.0"}, {"url", ""}}), Entry({{"isForce", true}}),
               Entry({{"isForce", true}, {"version", "3.5"}})}),
       Kind::kUpdate, "3.5"},
      {"a package address that is not https", Answer({Entry({{"isForce", true}, {"version", "3.0"},
                                                            {"url", "http://updates.example/OrvoInstaller.zip"}})}),
       Kind::kNotNeeded},
      {"a non-zero code", Json{{"code", 5}, {"result", Json::array()}}.dump(), Kind::kFailed},
      {"a code that is no number is no failure", R"({"code":"5","result":[]})", Kind::kNotNeeded},
      {"no result array", R"({"code":0,"result":{"appid":"0"}})", Kind::kNotNeeded},
      {"not an object", R"([{"appid":"0","isForce":true}])", Kind::kNotNeeded},
      {"not JSON", "<html>502 Bad Gateway</html>", Kind::kNotNeeded},
      {"empty", "", Kind::kNotNeeded},
  };
  for (const Case& c : cases) {
    const UpdateAnswer answer = ReadUpdateAnswer(c.body, kCurrent);
    EXPECT_EQ(answer.kind, c.kind) << c.name;
    // Only kUpdate carries an offer; its url is kUrl in each updating case, since no winning entry
    // overrides it.
    if (c.kind == Kind::kUpdate) {
      EXPECT_EQ(answer.offer.version, c.version) << c.name;
      EXPECT_EQ(answer.offer.url, kUrl) << c.name;
    }
  }
}

TEST(UpdateAnswerTest, TheOfferCarriesTheMd5AndEachDecisionIsLogged) {
  log::ScopedCapture capture;
  const UpdateAnswer answer = ReadUpdateAnswer(
      Answer({Entry({{"version", "1.0"}}), Entry({{"minversion", "2.0.2"}, {"version", "2.0.2"}, {"md5", "ab12"}})}),
      kCurrent);
  ASSERT_EQ(answer.kind, Kind::kUpdate);
  EXPECT_EQ(answer.offer.md5, "ab12");
  EXPECT_TRUE(capture.Contains(log::Level::kInfo, "Update Check Done, no need to update it."));
  EXPECT_TRUE(
      capture.Contains(log::Level::kInfo, "Update Check Done, the current version is lower than minversion, update it."));

  // The expected log line quotes this whole body after the message, keeping the double space.
  const std::string failing = R"({"code":3})";
  ReadUpdateAnswer(failing, kCurrent);
  EXPECT_TRUE(capture.Contains(log::Level::kInfo, "Request update check, the code is not 0,  response: " + failing));
}

// With no settings file, the account base gets /api/update/check appended; a versionServer string
// in the hub settings file is used whole, including its path and query.
TEST(UpdateCheckAddressTest, TheHubsVersionServerReplacesTheWholeAddress) {
  test::TestRoot root;
  // Built from the test drive's user name, so the file lands in that user's roaming folder.
  const std::string settings = "C:\\Users\\" + root.Platform().drive.UserName() +
                               "\\AppData\\Roaming\\Orvo\\Orvo Start\\OrvoStartSettings.json";
  EXPECT_EQ(UpdateCheckAddress("https://account.example"), "https://account.example/api/update/check");
  root.WriteFile(settings, R"({"versionServer":"https://versions.example/v2/check?x=1"})");
  EXPECT_EQ(UpdateCheckAddress("https://account.example"), "https://versions.example/v2/check?x=1");
  // A settings file that says nothing usable leaves the default.
  for (const char* text : {R"({"versionServer":17})", "[]", "not json"}) {
    // A numeric versionServer, a JSON array and non-JSON text each leave the default.
    root.WriteFile(settings, text);
    EXPECT_EQ(UpdateCheckAddress("https://account.example"), "https://account.example/api/update/check") << text;
  }
}

}  // namespace
}  // namespace orvo::flow
