// Package script fields and folders that carry shell syntax reach the system tools as text, through the
// real command interpreter: only the programs the command lines name are started.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/platform.h"
#include "platform/system_drive.h"
#include "script/package_script.h"
#include "script/script_context.h"
#include "support/file_text.h"
#include "support/test_root.h"

namespace orvo::script {
namespace {

namespace fs = std::filesystem;

class HostileFieldsTest : public ::testing::Test {
 protected:
  // A stand-in for a system tool: appends its arguments, one per line, to args.txt in the system root.
  void Tool(const std::string& windows_path) const {
    root_.WriteFile(windows_path, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$ORVO_SYSTEM_ROOT/args.txt\"\n");
  }
  std::vector<std::string> Arguments() const { return test::ReadLines(root_.Root() / "args.txt"); }
  std::string Mark(const std::string& name) const { return (root_.Root() / name).string(); }

  test::TestRoot root_;
};

TEST_F(HostileFieldsTest, ServiceFieldsReachTheServiceToolAsText) {
  {
    platform::ScopedFsRedirectionOff real_system32;
    Tool(R"(C:\Windows\System32\sc.exe)");
    Tool(R"(C:\Windows\System32\net.exe)");
  }
  const std::string description =
      "`touch " + Mark("tick") + "` $(touch " + Mark("dollar") + ") & x | y > " + Mark("greater");
  const nlohmann::json items = {{{"servicename", "OrvoSync"},
                                 {"binpath", R"(C:\x y\)"},
                                 {"displayname", "Orvo; Sync"},
                                 {"starttype", "auto"},
                                 {"description", description}}};
  RunServiceSection(items, ScriptContext{});
  // "binPath= "C:\x y\"" reaches the tool as the Windows rules read it: the backslash escapes the quote.
  EXPECT_EQ(Arguments(), (std::vector<std::string>{"create", "OrvoSync", "binPath=", R"(C:\x y")", "config",
                                                   "OrvoSync", "DisplayName=", "Orvo; Sync", "config", "OrvoSync",
                                                   "start=", "auto", "description", "OrvoSync", description, "Start",
                                                   "OrvoSync"}));
  for (const char* mark : {"tick", "dollar", "greater"}) EXPECT_FALSE(fs::exists(Mark(mark))) << mark;
}

// The folder of a package is the user's choice: a "cmd" action naming "%~dp0" starts the package's tool
// whatever the folder is called.
TEST_F(HostileFieldsTest, CmdActionInAFolderWithShellSyntaxStartsItsTool) {
  const std::string folder = R"(C:\Orvo\d$(cd $ORVO_SYSTEM_ROOT;touch pwned)`touch pwned2`\)";
  Tool(folder + "tool.exe");
  root_.WriteFile(folder + "orvopack.json",
                  R"({"afterinstall": [{"name": "cmd", "data": ["\"%~dp0tool.exe\" /x"]}]})");
  EXPECT_TRUE(RunPackageScript(folder + "orvopack.json", false, false));
  EXPECT_EQ(Arguments(), std::vector<std::string>{"/x"});
  EXPECT_FALSE(fs::exists(Mark("pwned")));
  EXPECT_FALSE(fs::exists(fs::current_path() / "pwned2"));
}

}  // namespace
}  // namespace orvo::script
