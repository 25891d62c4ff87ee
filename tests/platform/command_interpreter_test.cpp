// The reader of command interpreter lines: what it makes of the installer's own lines, of variables,
// escapes and redirections, and which lines it refuses.
#include "platform/command_interpreter.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/text.h"

namespace orvo::platform {
namespace {

InterpreterLookups Lookups(bool names_program = false) {
  InterpreterLookups lookups;
  lookups.variable = [](std::string_view name) -> std::optional<std::string> {
    static const std::map<std::string, std::string> kVariables = {
        {"A", "1&2"}, {"DIR", R"(C:\Program Files)"}, {"BLANK", " "}, {"BIG", std::string(1 << 16, 'x')}};
    auto it = kVariables.find(FoldCase(name));
    if (it == kVariables.end()) return std::nullopt;
    return it->second;
  };
  lookups.names_program = [names_program](std::string_view) { return names_program; };
  return lookups;
}

// The command as one text: name | builtin | arguments | redirections.
std::string Describe(const InterpreterCommand& command) {
  std::string text = command.name + "|" + command.builtin + "|" + command.arguments + "|";
  for (const Redirection& r : command.redirections) {
    text += std::to_string(r.stream);
    switch (r.kind) {
      case Redirection::Kind::kRead: text += "<" + r.target; break;
      case Redirection::Kind::kWrite: text += ">" + r.target; break;
      case Redirection::Kind::kAppend: text += ">>" + r.target; break;
      case Redirection::Kind::kDuplicate: text += ">&" + std::to_string(r.source); break;
    }
    text += ";";
  }
  return text;
}

TEST(CommandInterpreterLine, ReadsTheLinesOfTheInstallerAndCmdsRules) {
  const std::pair<const char*, const char*> cases[] = {
      // The installer's own lines.
      {R"(cmd.exe /c "sc create Svc binPath= "C:\x y\"")", R"(sc|| create Svc binPath= "C:\x y\"|)"},
      {R"(/c ""C:\Pkg\orvopack.bat" install ext 2> "C:\Temp\err log.txt"")",
       R"(C:\Pkg\orvopack.bat|| install ext |2>C:\Temp\err log.txt;)"},
      {R"(Cmd.exe /C rmdir /s/q "C:\Old")", R"(rmdir|rmdir| /s/q "C:\Old"|)"},
      {"cmd /d /s /c \"exit 4\"", "exit|exit| 4|"},
      // Builtins written against their switches or with a dot; a quoted word is never a builtin.
      {"cmd /c rd/s/q x", "rd|rd|/s/q x|"},
      {"cmd /c @echo.hi>>f.txt", "echo|echo|.hi|1>>f.txt;"},
      {"cmd /c echoes x", "echoes|| x|"},
      {"cmd /s /c \"\"echo\" x\"", "echo|| x|"},
      // Redirections anywhere, in the order written; a digit is a stream only at the start of a word.
      {"cmd /c tool.exe <in.txt 2>&1 1>out.txt x", "tool.exe||    x|0<in.txt;2>&1;1>out.txt;"},
      {"cmd /c a2>b", "a2|||1>b;"},
      {"cmd /c x > NUL 2>&1", "x||  |1>NUL;2>&1;"},
      // Carets escape outside quotes only; a caret at the end goes.
      {R"(cmd /c echo "a & b" ^& c^|d ^"e^)", R"(echo|echo| "a & b" & c|d "e|)"},
      // Variables: defined ones (any case) become their value as text, undefined ones stay, "%%" is not
      // special, and an undefined name's closing percent may open the next reference.
      {"cmd /c echo %A% %a% %B% %%A%% %b %A% 100%", "echo|echo| 1&2 1&2 %B% %1&2% %b 1&2 100%|"},
      {"cmd /c echo %A:~1% %A:1=x%", "echo|echo| %A:~1% %A:1=x%|"},
      {"cmd /c %DIR%\\tool.exe /x", R"(C:\Program|| Files\tool.exe /x|)"},
      {"cmd /c %BLANK%tool.exe", "tool.exe|||"},
      // Nothing to run.
      {"cmd.exe /c", "|||"},
      {"cmd.exe /c \"\"", "|||"},
      {"cmd.exe /c \"exit 3", "exit|exit| 3|"},
      {"cmd /c > out.txt", "|||1>out.txt;"},
  };
  for (const auto& [line, expected] : cases) {
    InterpreterLine read = ParseCommandInterpreterLine(line, Lookups());
    ASSERT_EQ(read.status, InterpreterLine::Status::kCommand) << line << ": " << read.problem;
    EXPECT_EQ(Describe(read.command), expected) << line;
  }
}

TEST(CommandInterpreterLine, QuotesAroundAProgramWithBlanksStayOnlyWhenItExists) {
  const char* line = R"(cmd.exe /c "C:\Program Files\x.exe")";
  InterpreterLine kept = ParseCommandInterpreterLine(line, Lookups(true));
  EXPECT_EQ(Describe(kept.command), R"(C:\Program Files\x.exe|||)");
  EXPECT_TRUE(kept.command.name_quoted);
  EXPECT_EQ(Describe(ParseCommandInterpreterLine(line, Lookups(false)).command), R"(C:\Program|| Files\x.exe|)");
  EXPECT_EQ(Describe(ParseCommandInterpreterLine(R"(cmd /s /c "C:\Program Files\x.exe")", Lookups(true)).command),
            R"(C:\Program|| Files\x.exe|)");
  // More than two quotes: the first and the last go, whatever the program.
  EXPECT_EQ(Describe(ParseCommandInterpreterLine(R"(cmd /c ""C:\a b\x.exe" "y z"")", Lookups(true)).command),
            R"(C:\a b\x.exe|| "y z"|)");
}

TEST(CommandInterpreterLine, RefusesJoinedCommandsBlocksAndOtherStreams) {
  const char* lines[] = {
      "cmd /c a & b",     "cmd /c a && b",  "cmd /c a | b",  "cmd /c a || b",   "cmd /c (a)",
      "cmd /c @ (a)",     "cmd /c a 3> f",  "cmd /c a >",    "cmd /c a 2> \"\"", "cmd /c a 2>&3",
      "cmd /c a <&1",     "cmd /c a >>&1",  "cmd /c a 0> f", "cmd /c a 2< f",    "cmd /c \"a\" & b",
  };
  for (const char* line : lines) {
    InterpreterLine read = ParseCommandInterpreterLine(line, Lookups());
    EXPECT_EQ(read.status, InterpreterLine::Status::kRefused) << line;
    EXPECT_FALSE(read.problem.empty()) << line;
  }
}

// References to long values cannot make a line of any length: past 1 MiB it could not be started anyway.
TEST(CommandInterpreterLine, ALineLongerThanOneMiBAfterExpansionIsRefused) {
  std::string line = "cmd /c echo ";
  for (int i = 0; i < 15; ++i) line += "%BIG%";
  InterpreterLine read = ParseCommandInterpreterLine(line, Lookups());
  ASSERT_EQ(read.status, InterpreterLine::Status::kCommand);
  EXPECT_EQ(read.command.arguments.size(), 1u + 15 * (1 << 16));
  line += "%BIG%%BIG%";
  EXPECT_EQ(ParseCommandInterpreterLine(line, Lookups()).status, InterpreterLine::Status::kRefused);
  EXPECT_EQ(ParseCommandInterpreterLine("cmd /c echo " + std::string((1 << 20) + 1, 'x'), Lookups()).status,
            InterpreterLine::Status::kRefused);
}

TEST(CommandInterpreterLine, ALineWithoutCOrKIsNoInterpreterLine) {
  for (const char* line : {"cmd.exe", "cmd.exe /q", "cmd.exe x /c y", "", "\"C:\\Windows\\cmd.exe\" /d"}) {
    EXPECT_EQ(ParseCommandInterpreterLine(line, Lookups()).status, InterpreterLine::Status::kNotInterpreterLine)
        << line;
  }
  EXPECT_EQ(ParseCommandInterpreterLine("cmd /K exit 2", Lookups()).command.builtin, "exit");
}

TEST(CommandInterpreterLine, BatchAndProgramArgumentsSplitByTheirOwnRules) {
  EXPECT_EQ(SplitBatchArguments(R"( install ext "C:\x y\" "" a"b c"d)"),
            (std::vector<std::string>{"install", "ext", R"(C:\x y\)", "", "ab cd"}));
  EXPECT_EQ(SplitProgramArguments(R"( install ext "C:\x y\" "a\"b")"),
            (std::vector<std::string>{"install", "ext", R"(C:\x y" a"b)"}));
  EXPECT_EQ(SplitProgramArguments(""), std::vector<std::string>{});
}

}  // namespace
}  // namespace orvo::platform
