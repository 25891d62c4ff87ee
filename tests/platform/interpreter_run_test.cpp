// The command interpreter run for real: a line with shell syntax in it starts the one program it names and
// nothing else, each argument arriving as text; redirections, variables and the builtins the layer does.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/win_types.h"
#include "support/file_text.h"
#include "support/test_root.h"

namespace orvo::platform {
namespace {

namespace fs = std::filesystem;

constexpr const char* kRecorder = R"(C:\Program Files\Rec Tool\rec.exe)";
constexpr const char* kWork = R"(C:\Work)";

using test::ReadLines;
using test::ReadText;

class InterpreterRunTest : public ::testing::Test {
 protected:
  InterpreterRunTest() {
    fs::create_directories(root_.Linux(R"(C:\Program Files\Rec Tool)"));
    fs::copy_file(ORVO_PLATFORM_PROBE, root_.Linux(kRecorder));
    fs::create_directories(root_.Linux(kWork));
  }

  // The line RunHiddenCommand hands the interpreter for a command.
  static std::string Hidden(const std::string& command) { return "cmd.exe /c \"" + command + "\""; }
  // The recorder started with the given argument text.
  std::string Record(const std::string& arguments) const {
    return std::string("\"") + kRecorder + "\" record " + Recording().string() + " " + arguments;
  }

  // Runs hidden in the working folder; the exit code.
  std::uint32_t Run(const std::string& line) {
    SpawnRequest request;
    request.command_line = line;
    request.working_folder = kWork;
    request.hidden = true;
    std::uint32_t error = 0;
    auto process = root_.Platform().launcher->Spawn(request, &error);
    if (!process) {
      ADD_FAILURE() << "the interpreter did not start for [" << line << "]: " << error;
      return kStillActive;
    }
    EXPECT_EQ(process->Wait(20000), kWaitObject0) << line;
    return process->ExitCode();
  }

  fs::path Recording() const { return root_.Root() / "recorded.txt"; }
  // What appeared in the working folder: a command that ran would leave its file there.
  std::vector<std::string> Left() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root_.Linux(kWork))) names.push_back(entry.path().filename());
    return names;
  }
  void WriteScript(const std::string& windows_path, const std::string& body) const {
    root_.WriteFile(windows_path, "#!/bin/sh\n" + body + "\n");
  }

  test::TestRoot root_;
};

TEST_F(InterpreterRunTest, ShellSyntaxReachesTheProgramAsText) {
  std::string long_text;
  while (long_text.size() < 60000) long_text += "$(touch pwned-z)`touch pwned-y`;|&<>^ ";
  struct Case {
    std::string arguments;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {R"x("$(touch pwned-a)" "`touch pwned-b`")x", {"$(touch pwned-a)", "`touch pwned-b`"}},
      {"$(touch pwned-c) `touch pwned-d`", {"$(touch", "pwned-c)", "`touch", "pwned-d`"}},
      {R"(x;touch pwned-e "y; touch pwned-f")", {"x;touch", "pwned-e", "y; touch pwned-f"}},
      {R"("a | touch pwned-g" "b & touch pwned-h" "c > pwned-i")",
       {"a | touch pwned-g", "b & touch pwned-h", "c > pwned-i"}},
      {R"("$HOME" '$HOME' $HOME)", {"$HOME", "'$HOME'", "$HOME"}},
      {R"(a^&b ^"c d^" "e^&f" ^|)", {"a&b", "c d", "e^&f", "|"}},
      // A quoted path that ends in a backslash closes its quote for the interpreter (the redirection after
      // it works); the program reads its text by the Windows rules, where "\"" is a quote and the quoted
      // run goes on to the end, over the blank the redirection left.
      {R"("C:\x y\" 2> "C:\after.txt")", {"C:\\x y\" "}},
  };
  for (const Case& c : cases) {
    fs::remove(Recording());
    EXPECT_EQ(Run(Hidden(Record(c.arguments))), 0u) << c.arguments;
    EXPECT_EQ(ReadLines(Recording()), c.expected) << c.arguments;
  }
  fs::remove(Recording());
  EXPECT_EQ(Run(Hidden(Record("\"" + long_text + "\""))), 0u);
  const std::vector<std::string> recorded = ReadLines(Recording());
  EXPECT_TRUE(recorded == std::vector<std::string>{long_text}) << "the long text arrived in " << recorded.size()
                                                                << " parts";
  EXPECT_TRUE(fs::exists(root_.Linux(R"(C:\after.txt)")));
  EXPECT_EQ(Left(), std::vector<std::string>{});
}

TEST_F(InterpreterRunTest, VariablesComeFromTheProcessEnvironmentAndStayText) {
  root_.Platform().environment.Set("ORVO_TEST_VALUE", "a&b>c|d");
  EXPECT_EQ(Run(Hidden(Record("%ORVO_TEST_VALUE% %orvo_test_value% %ORVO_NOT_SET% %% 100% %PATH%"))), 0u);
  const std::string path = root_.Platform().environment.Get("PATH").value_or("");
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(ReadLines(Recording()),
            (std::vector<std::string>{"a&b>c|d", "a&b>c|d", "%ORVO_NOT_SET%", "%%", "100%", path}));
  EXPECT_EQ(Left(), std::vector<std::string>{});
}

TEST_F(InterpreterRunTest, JoinedCommandsAreRefusedAndNothingRuns) {
  const std::string lines[] = {
      Record("x") + " & touch pwned-1",  Record("x") + " && touch pwned-2", Record("x") + " | touch pwned-3",
      Record("x") + " || touch pwned-4", "(touch pwned-5)",                  Record("x 3> pwned-6"),
      Record("x >"),
  };
  for (const std::string& line : lines) {
    EXPECT_EQ(Run(Hidden(line)), 255u) << line;
    EXPECT_FALSE(fs::exists(Recording())) << line;
  }
  EXPECT_EQ(Left(), std::vector<std::string>{});
}

TEST_F(InterpreterRunTest, UnknownProgramsAndBuiltinsEndWithTheUnknownCommandCode) {
  const std::string lines[] = {
      R"(C:\nowhere\tool.exe /x)",  R"(ftype Orvo.1="C:\x.exe" "%1")", "mkdir made", "start /B explorer.exe",
      "no-such-program-anywhere", R"("C:\Program Files\Rec Tool\missing.exe" /x)",
  };
  for (const std::string& line : lines) EXPECT_EQ(Run(Hidden(line)), 9009u) << line;
  EXPECT_EQ(Left(), std::vector<std::string>{}) << "no Linux program of a builtin's name ran";

  EXPECT_EQ(Run(Hidden(R"(C:\nowhere\tool.exe /x 2> "C:\err.txt")")), 9009u);
  EXPECT_EQ(ReadText(root_.Linux(R"(C:\err.txt)")),
            "'C:\\nowhere\\tool.exe' is not recognized as an internal or external command,\r\n"
            "operable program or batch file.\r\n");
}

// "/c" keeps the quotes around an existing program with a blank in its path (the recorder without
// arguments ends with 99); without them the line would name "C:\Program".
TEST_F(InterpreterRunTest, QuotesAroundAProgramWithBlanksStay) {
  EXPECT_EQ(Run(std::string("cmd.exe /c \"") + kRecorder + "\""), 99u);
  EXPECT_EQ(Run(std::string("cmd.exe /s /c \"") + kRecorder + "\""), 9009u) << "\"/s\" always strips them";
}

TEST_F(InterpreterRunTest, RedirectionsGoToTheirFiles) {
  WriteScript(R"(C:\Tools\noisy.exe)", "echo out; echo err >&2");
  WriteScript(R"(C:\Tools\copy.exe)", "cat");
  root_.WriteFile(R"(C:\in.txt)", "typed input\n");
  const std::pair<std::string, std::uint32_t> lines[] = {
      {R"(echo one> "C:\Out\echo.txt")", 0},
      {R"(echo two>>C:\Out\echo.txt)", 0},
      {R"(2> C:\Out\err.txt 1>&2 echo three)", 0},
      {R"(C:\Tools\noisy.exe > C:\Out\both.txt 2>&1)", 0},
      {R"(C:\Tools\noisy.exe 2>NUL >C:\Out\out.txt)", 0},
      {R"(C:\Tools\copy.exe < C:\in.txt > C:\Out\copy.txt)", 0},
      {R"(echo lost > C:\no\such\folder\file.txt)", 1},
      {R"(C:\Tools\copy.exe < C:\missing.txt)", 1},
  };
  fs::create_directories(root_.Linux(R"(C:\Out)"));
  for (const auto& [line, code] : lines) EXPECT_EQ(Run(Hidden(line)), code) << line;
  EXPECT_EQ(ReadText(root_.Linux(R"(C:\Out\echo.txt)")), "one\r\ntwo\r\n");
  EXPECT_EQ(ReadText(root_.Linux(R"(C:\Out\err.txt)")), "three\r\n");
  EXPECT_EQ(ReadText(root_.Linux(R"(C:\Out\both.txt)")), "out\nerr\n");
  EXPECT_EQ(ReadText(root_.Linux(R"(C:\Out\out.txt)")), "out\n");
  EXPECT_EQ(ReadText(root_.Linux(R"(C:\Out\copy.txt)")), "typed input\n");
  EXPECT_EQ(Left(), std::vector<std::string>{}) << "\"NUL\" is the null device";
}

// The deploy worker's batch script form: the script's error output goes to its error file, and its
// arguments arrive as cmd gives them to a batch script (a trailing backslash stays).
TEST_F(InterpreterRunTest, FailingBatchScriptWritesItsErrorFile) {
  const std::string script = R"(C:\Orvo\d$(touch pwned-s)\orvopack.bat)";
  WriteScript(script, R"(printf '%s\n' "$@" > "$ORVO_SYSTEM_ROOT/bat-args.txt"; echo "failed: $1" >&2; exit 3)");
  const std::string error_file = R"(C:\Temp\temporvopack-Orvo Test.log)";
  fs::create_directories(root_.Linux(R"(C:\Temp)"));
  const std::string line = "cmd.exe /c \"\"" + script + R"(" install ext "C:\x y\" 2> ")" + error_file + "\"\"";
  EXPECT_EQ(Run(line), 3u);
  EXPECT_EQ(ReadText(root_.Linux(error_file)), "failed: install\n");
  EXPECT_EQ(ReadLines(root_.Root() / "bat-args.txt"), (std::vector<std::string>{"install", "ext", R"(C:\x y\)"}));
  EXPECT_EQ(Left(), std::vector<std::string>{});
}

TEST_F(InterpreterRunTest, RemoveFolderAndDeleteFileBuiltins) {
  root_.WriteFile(R"(C:\Old Version\bin\app.exe)", "x");
  root_.WriteFile(R"(C:\Old Version\read-only.txt)", "x");
  fs::permissions(root_.Linux(R"(C:\Old Version\read-only.txt)"), fs::perms::owner_read);
  root_.WriteFile(R"(C:\Keep\precious.txt)", "x");
  fs::create_directory_symlink(root_.Linux(R"(C:\Keep)"), root_.Linux(R"(C:\Old Version)") / "link");
  fs::create_symlink(root_.Linux(R"(C:\Keep\precious.txt)"), root_.Linux(R"(C:\file-link)"));
  root_.WriteFile(R"(C:\Full\file.txt)", "x");
  for (const char* name : {"a.tmp", "B.TMP", "c.txt", "ro.txt"}) {
    root_.WriteFile(std::string(R"(C:\Junk\)") + name, "x");
  }
  fs::permissions(root_.Linux(R"(C:\Junk\ro.txt)"), fs::perms::owner_read);

  const std::pair<std::string, std::uint32_t> lines[] = {
      {R"(Cmd.exe /C rmdir /s/q "C:\Old Version")", 0},
      {R"(cmd.exe /c rd "C:\Full")", 1},
      {R"(cmd.exe /c rd /s /q C:\)", 1},
      {R"(cmd.exe /c rd /x C:\Full)", 1},
      {R"(cmd.exe /c rd C:\file-link)", 1},
      {R"(cmd.exe /c del /q "C:\Junk\*.tmp")", 0},
      {R"(cmd.exe /c del C:\Junk\ro.txt)", 1},
      {R"(cmd.exe /c erase /f C:\Junk\ro.txt)", 0},
      {R"(cmd.exe /c del C:\Junk\missing.txt)", 1},
  };
  for (const auto& [line, code] : lines) EXPECT_EQ(Run(line), code) << line;
  EXPECT_FALSE(fs::exists(root_.Linux(R"(C:\Old Version)")));
  EXPECT_TRUE(fs::exists(root_.Linux(R"(C:\Keep\precious.txt)"))) << "a link is removed, not followed";
  EXPECT_TRUE(fs::exists(root_.Linux(R"(C:\Full\file.txt)")));
  EXPECT_TRUE(fs::is_symlink(root_.Linux(R"(C:\file-link)"))) << "a link to a file is no folder";
  EXPECT_TRUE(fs::exists(root_.Linux(R"(C:\Windows)")));
  std::vector<std::string> junk;
  for (const auto& entry : fs::directory_iterator(root_.Linux(R"(C:\Junk)"))) junk.push_back(entry.path().filename());
  EXPECT_EQ(junk, std::vector<std::string>{"c.txt"});
}

}  // namespace
}  // namespace orvo::platform
