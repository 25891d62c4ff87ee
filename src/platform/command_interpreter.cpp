// Reads a command interpreter line the way cmd reads it, in its order: the switches, the quote rule of
// "/c", the percent expansion, then the special characters (quotes, carets, redirections, operators), then
// the command word. See command_interpreter.h for what is read and what is refused.
#include "platform/command_interpreter.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "platform/process.h"
#include "platform/text.h"

namespace orvo::platform {

namespace {

using Status = InterpreterLine::Status;

// cmd's own commands. A word that names one is never looked up as a program, even when the layer does not
// do that command itself (then it fails as an unknown command).
constexpr std::string_view kInternalCommands[] = {
    "assoc", "break", "call",  "cd",    "chdir",  "cls",   "color",    "copy",     "date",  "del",
    "dir",   "dpath", "echo",  "endlocal", "erase", "exit", "for",     "ftype",    "goto",  "if",
    "keys",  "md",    "mkdir", "mklink", "move",  "path",  "pause",    "popd",     "prompt", "pushd",
    "rd",    "rem",   "ren",   "rename", "rmdir", "set",   "setlocal", "shift",    "start", "time",
    "title", "type",  "ver",   "verify", "vol"};

// A line longer than this after expansion is refused: no program could be started with it (Linux takes
// at most 2 MiB of arguments and environment), and references to long values must not fill the memory.
constexpr std::size_t kMaxExpandedLine = 1 << 20;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
// The characters that end the command word.
bool IsDelimiter(char c) { return IsBlank(c) || c == ',' || c == ';' || c == '=' || c == '\v' || c == '\f'; }

// Text with a mark on each character that is plain text whatever it is: a variable's value, or a character
// escaped with "^".
struct Marked {
  std::string text;
  std::vector<bool> plain;
  void Add(char c, bool is_plain) {
    text.push_back(c);
    plain.push_back(is_plain);
  }
  std::size_t size() const { return text.size(); }
  // The character at i when it may be syntax, else 0.
  char Syntax(std::size_t i) const { return i < text.size() && !plain[i] ? text[i] : '\0'; }
};

// ---- switches and the quote rule of "/c" ---------------------------------------------------------------

std::size_t SkipBlanks(std::string_view text, std::size_t i) {
  while (i < text.size() && IsBlank(text[i])) ++i;
  return i;
}

// Where the switches start: after the program name when the line names its program first.
std::size_t AfterProgramName(std::string_view line) {
  std::size_t i = SkipBlanks(line, 0);
  if (i < line.size() && line[i] == '/') return i;
  if (i < line.size() && line[i] == '"') {
    std::size_t close = line.find('"', i + 1);
    return close == std::string_view::npos ? line.size() : close + 1;
  }
  while (i < line.size() && !IsBlank(line[i])) ++i;
  return i;
}

// The text after "/c" (or "/k"), and whether "/s" came before it; false when there is no such switch.
bool CommandText(std::string_view line, std::string_view* text, bool* strip_quotes) {
  std::size_t i = AfterProgramName(line);
  *strip_quotes = false;
  while (true) {
    i = SkipBlanks(line, i);
    std::size_t end = i;
    while (end < line.size() && !IsBlank(line[end]) && line[end] != '"') ++end;
    std::string_view token = line.substr(i, end - i);
    if (token.empty() || token[0] != '/') return false;
    if (EqualsNoCase(token, "/c") || EqualsNoCase(token, "/k")) {
      *text = line.substr(SkipBlanks(line, end));
      return true;
    }
    if (EqualsNoCase(token, "/s")) *strip_quotes = true;
    i = end;
  }
}

std::optional<Marked> ExpandVariables(std::string_view text, const InterpreterLookups& lookups);

// cmd keeps the quotes of `"program with blanks"` only when the text holds exactly those two, with a blank
// and no special character between them, around a program file; otherwise a leading quote goes, and with it
// the last quote of the text.
std::string ApplyQuoteRule(std::string_view text, bool strip_quotes, const InterpreterLookups& lookups) {
  if (text.empty() || text[0] != '"') return std::string(text);
  std::size_t second = text.find('"', 1);
  if (!strip_quotes && second != std::string_view::npos && std::count(text.begin(), text.end(), '"') == 2) {
    std::string_view inner = text.substr(1, second - 1);
    bool plain = inner.find_first_of("&<>()@^|") == std::string_view::npos;
    bool blank = inner.find_first_of(" \t") != std::string_view::npos;
    if (plain && blank && lookups.names_program) {
      const std::optional<Marked> name = ExpandVariables(inner, lookups);
      if (name && lookups.names_program(name->text)) return std::string(text);
    }
  }
  std::string result(text);
  const std::size_t last = result.rfind('"');
  if (last > 0) result.erase(last, 1);  // a lone leading quote is the last one too: it goes once
  result.erase(0, 1);
  return result;
}

// ---- percent expansion -----------------------------------------------------------------------------

// "%name%" of a defined variable becomes its value, marked plain. An undefined name stays as written and its
// closing percent may open the next reference ("%a %b%" with only b set gives "%a " and b's value).
// Nothing when the result would be longer than kMaxExpandedLine.
std::optional<Marked> ExpandVariables(std::string_view text, const InterpreterLookups& lookups) {
  Marked out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '%' && lookups.variable) {
      std::size_t close = text.find('%', i + 1);
      if (close != std::string_view::npos && close > i + 1) {
        std::string_view name = text.substr(i + 1, close - i - 1);
        // "%name:~1,2%" and "%name:a=b%" are not read: they stay as written.
        std::optional<std::string> value;
        if (name.find(':') == std::string_view::npos) value = lookups.variable(name);
        if (value && out.size() + value->size() > kMaxExpandedLine) return std::nullopt;
        if (value) {
          for (char c : *value) out.Add(c, true);
          i = close + 1;
          continue;
        }
      }
    }
    out.Add(text[i], false);
    ++i;
  }
  if (out.size() > kMaxExpandedLine) return std::nullopt;
  return out;
}

// ---- special characters ----------------------------------------------------------------------------

class LineReader {
 public:
  explicit LineReader(const Marked& in) : in_(in) {}

  // Removes the redirections and the escapes, keeping everything else; false with problem() set when the
  // line must be refused.
  bool Read() {
    bool quoted = false;
    for (i_ = 0; i_ < in_.size(); ++i_) {
      const char c = in_.Syntax(i_);
      if (c == '\0' || (quoted && c != '"')) {
        out_.Add(in_.text[i_], in_.plain[i_]);
        continue;
      }
      if (c == '"') {
        quoted = !quoted;
        out_.Add(c, false);
      } else if (c == '^') {
        if (i_ + 1 < in_.size()) out_.Add(in_.text[++i_], true);  // a caret at the very end is dropped
      } else if (c == '&' || c == '|') {
        return Refuse(std::string("the operator \"") + c + "\" (commands are not joined here)");
      } else if (c == '<' || c == '>') {
        if (!ReadRedirection(-1)) return false;
      } else if (c >= '0' && c <= '9' && AtWordStart() && (in_.Syntax(i_ + 1) == '>' || in_.Syntax(i_ + 1) == '<')) {
        ++i_;
        if (!ReadRedirection(c - '0')) return false;
      } else {
        out_.Add(c, false);
      }
    }
    return true;
  }

  const Marked& Text() const { return out_; }
  std::vector<Redirection>& Redirections() { return redirections_; }
  const std::string& Problem() const { return problem_; }

 private:
  bool Refuse(std::string problem) {
    problem_ = std::move(problem);
    return false;
  }

  bool AtWordStart() const { return i_ == 0 || (IsDelimiter(in_.text[i_ - 1]) && !in_.plain[i_ - 1]); }

  // At in_[i_], the "<" or ">" of a redirection, with its stream number when one was written (else -1).
  bool ReadRedirection(int stream) {
    Redirection redirection;
    const bool output = in_.text[i_] == '>';
    redirection.kind = output ? Redirection::Kind::kWrite : Redirection::Kind::kRead;
    redirection.stream = stream >= 0 ? stream : (output ? 1 : 0);
    if (output && in_.Syntax(i_ + 1) == '>') {
      redirection.kind = Redirection::Kind::kAppend;
      ++i_;
    }
    if (output ? (redirection.stream != 1 && redirection.stream != 2) : redirection.stream != 0) {
      return Refuse("a redirection of a stream other than standard input, output or error");
    }
    if (in_.Syntax(i_ + 1) == '&') {
      i_ += 2;
      const char source = in_.Syntax(i_);
      if (!output || redirection.kind == Redirection::Kind::kAppend || (source != '1' && source != '2')) {
        return Refuse("a stream copy other than \"2>&1\" or \"1>&2\"");
      }
      redirection.kind = Redirection::Kind::kDuplicate;
      redirection.source = source - '0';
    } else {
      ++i_;
      if (!ReadTarget(&redirection.target)) return false;
    }
    redirections_.push_back(std::move(redirection));
    return true;
  }

  // The file of a redirection: after blanks, up to an unquoted blank or special character; i_ ends on its
  // last character.
  bool ReadTarget(std::string* target) {
    while (i_ < in_.size() && IsBlank(in_.Syntax(i_))) ++i_;
    bool quoted = false;
    bool any = false;
    for (; i_ < in_.size(); ++i_) {
      const char c = in_.Syntax(i_);
      if (c == '"') {
        quoted = !quoted;
        any = true;
        continue;
      }
      if (!quoted && c != '\0' && (IsBlank(c) || c == '<' || c == '>' || c == '&' || c == '|')) break;
      if (!quoted && c == '^' && i_ + 1 < in_.size()) ++i_;
      target->push_back(in_.text[i_]);
      any = true;
    }
    --i_;
    if (!any || target->empty()) return Refuse("a redirection without a file");
    return true;
  }

  const Marked& in_;
  std::size_t i_ = 0;
  Marked out_;
  std::vector<Redirection> redirections_;
  std::string problem_;
};

// ---- the command word ------------------------------------------------------------------------------

// The builtin a word names: its leading letters, when they are one of cmd's commands and no letter or
// digit follows them ("rd/s", "echo." are builtins; "C:\x.exe" and "echoes" are not).
std::string BuiltinOf(const std::string& word) {
  std::size_t letters = 0;
  while (letters < word.size() && std::isalpha(static_cast<unsigned char>(word[letters]))) ++letters;
  if (letters == 0) return {};
  if (letters < word.size() && std::isalnum(static_cast<unsigned char>(word[letters]))) return {};
  std::string name = ToLowerAscii(word.substr(0, letters));
  const auto* end = std::end(kInternalCommands);
  return std::find(std::begin(kInternalCommands), end, name) != end ? name : std::string();
}

// Splits the text into the command word and what follows it.
bool ReadCommand(const Marked& text, InterpreterCommand* command, std::string* problem) {
  std::size_t i = 0;
  while (i < text.size() && (IsDelimiter(text.text[i]) || text.Syntax(i) == '@')) ++i;
  if (text.Syntax(i) == '(') {
    *problem = "a block in parentheses";
    return false;
  }
  bool quoted = false;
  for (; i < text.size(); ++i) {
    const char c = text.text[i];
    if (text.Syntax(i) == '"') {
      quoted = !quoted;
      command->name_quoted = true;
      continue;
    }
    if (!quoted && IsDelimiter(c)) break;
    command->name.push_back(c);
  }
  command->arguments = text.text.substr(i);
  if (!command->name_quoted) command->builtin = BuiltinOf(command->name);
  if (!command->builtin.empty()) {
    command->arguments = command->name.substr(command->builtin.size()) + command->arguments;
    command->name = command->name.substr(0, command->builtin.size());
  }
  return true;
}

InterpreterLine Refused(std::string problem) {
  InterpreterLine line;
  line.status = Status::kRefused;
  line.problem = std::move(problem);
  return line;
}

}  // namespace

InterpreterLine ParseCommandInterpreterLine(std::string_view command_line, const InterpreterLookups& lookups) {
  std::string_view text;
  bool strip_quotes = false;
  if (!CommandText(command_line, &text, &strip_quotes)) return InterpreterLine{};
  const std::optional<Marked> expanded = ExpandVariables(ApplyQuoteRule(text, strip_quotes, lookups), lookups);
  if (!expanded) return Refused("a line longer than 1 MiB");
  LineReader reader(*expanded);
  if (!reader.Read()) return Refused(reader.Problem());
  InterpreterLine line;
  line.status = Status::kCommand;
  std::string problem;
  if (!ReadCommand(reader.Text(), &line.command, &problem)) return Refused(problem);
  line.command.redirections = std::move(reader.Redirections());
  return line;
}

std::vector<std::string> SplitBatchArguments(std::string_view text) {
  std::vector<std::string> arguments;
  std::size_t i = 0;
  while (true) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    if (i >= text.size()) return arguments;
    std::string argument;
    bool quoted = false;
    for (; i < text.size() && (quoted || !IsBlank(text[i])); ++i) {
      if (text[i] == '"') quoted = !quoted;
      else argument.push_back(text[i]);
    }
    arguments.push_back(std::move(argument));
  }
}

std::vector<std::string> SplitProgramArguments(std::string_view text) {
  std::vector<std::string> words = SplitCommandLine("x " + std::string(text));
  return {words.begin() + 1, words.end()};
}

}  // namespace orvo::platform
