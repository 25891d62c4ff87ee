// Writes the seed corpora of the fuzz targets, fuzz/corpus/<target>/seed-*, from the tests' fixtures: zip
// archives made as the extraction tests make them, PE images from the PE builder, and the texts of the
// plan, script and host tests. scripts/make_fuzz_corpus.sh runs it; other files in the corpus (inputs
// that once failed) are left alone.
//
//   fuzz_seeds CORPUS_FOLDER
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "deploy/zip_fixtures.h"
#include "plan/suite_config.h"
#include "platform/text.h"
#include "support/elf_builder.h"
#include "support/pe_builder.h"

namespace {

namespace stdfs = std::filesystem;
using orvo::test::ZipEntry;

// The folder named on the command line; main sets it before any Seed call, and every seed path is
// joined to it.
stdfs::path corpus;

// Writes the bytes to corpus/target/seed-name, creating the target folder first; trunc makes a
// rerun overwrite a seed of the same name.
void Seed(const std::string& target, const std::string& name, const std::string& bytes) {
  const stdfs::path folder = corpus / target;
  stdfs::create_directories(folder);
  // The stream is a temporary, so the file is flushed and closed at the end of this statement.
  std::ofstream(folder / ("seed-" + name), std::ios::binary | std::ios::trunc) << bytes;
}

// Turns each LF into CRLF, so "a\nb" becomes "a\r\nb"; a text that already has CRLF would gain a
// second CR, giving "\r\r\n".
std::string WithCrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Encodes UTF-8 text as UTF-16 little-endian with the FF FE byte order mark in front, two bytes
// per code unit with the low byte first; "A" (0x0041) becomes FF FE 41 00.
std::string Utf16LeWithBom(const std::string& text) {
  std::string out = "\xFF\xFE";
  for (char16_t unit : orvo::platform::Utf8ToUtf16(text)) {
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8);
  }
  return out;
}


void ConfigSeeds() {
  Seed("config_file_fuzzer", "suite.ini", WithCrLf(orvo::test::kSuiteConfig));
  // Only the first 600 bytes of the CRLF text are encoded, so the last line may be cut short.
  Seed("config_file_fuzzer", "utf16.ini", Utf16LeWithBom(WithCrLf(orvo::test::kSuiteConfig).substr(0, 600)));
  // Blanks, then semicolons stripped; the first "=" splits; a line without one; a Windows-1252 byte.
  Seed("config_file_fuzzer", "edges.ini",
       " setup ;\n[ setup ;]\nproductionname = Orvo = Suite ;\nlaunchid=x61\njust a line\n"
       "[vcredist64_2019]\nfilename=vc.exe\n[ACTION one]\n[action \xE9t\xE9]\nfilename=a.7z\nsubaction=Yes\n");
}

// Covers a single object, an array whose last element is a bare number, a null member and plain
// texts that are not JSON.
void ItemListSeeds() {
  Seed("item_list_fuzzer", "object.json",
       R"({"uninstallid":"OrvoVideo","id":157,"filename":"OrvoVideo.zip","url":"https://cdn.orvo.example/v.zip",)"
       R"("displayname":"Orvo Video","mainfile":"OrvoVideo.exe","size":1.5,"checkversion":true,"shortcut":null})");
  Seed("item_list_fuzzer", "array.json",
       R"([{"uninstallid":"vcredist","filename":"vc.exe","url":"u","parameter":"/q","displayname":"VC",)"
       R"("minversion":"14.0","checkreg":"SOFTWARE\\VC"},{"uninstallid":"dotnet","filename":"n.exe",)"
       R"("url":"u","parameter":"/q","displayname":"NET","minversion":"528040","checkreg":"SOFTWARE\\NDP"},)"
       R"({"uninstallid":"OrvoTool","filename":"t.msi","url":"C:\\t.msi","displayname":"Orvo Start",)"
       R"("mainfile":"t.exe"},7])");
  Seed("item_list_fuzzer", "all.txt", "all");
  Seed("item_list_fuzzer", "by-folder.json", R"({"installfolder":"C:\\Program Files (x86)\\Orvo\\Orvo Photo"})");
  Seed("item_list_fuzzer", "plain.txt", "Orvo Photo");
}

// Each host command seed is one leading byte followed by its JSON payload; the finish seed is that
// byte alone.
void HostCommandSeeds() {
  Seed("host_command_fuzzer", "settings", std::string("\x01") +
                                              R"({"installfolder":"D:\\Orvo","launchfile":"OrvoStart.exe"})");
  Seed("host_command_fuzzer", "finish", "\x02");
  Seed("host_command_fuzzer", "install",
       std::string("\x03") + R"([{"uninstallid":"OrvoVideo","id":"157","filename":"OrvoVideo.zip",)"
                             R"("url":"https://cdn.orvo.example/v.zip","displayname":"Orvo Video",)"
                             R"("mainfile":"v.exe"}])");
  Seed("host_command_fuzzer", "uninstall", std::string("\x04") + R"({"uninstallid":"Orvo Photo","id":"7"})");
}

// The sections seed gives each script section with mixed value types, plus %~dp0 and %name%
// references.
void PackageScriptSeeds() {
  Seed("package_script_fuzzer", "sections.json", R"({
    "app": "%~dp0app.exe", "count": 3, "ratio": 1.5, "on": true,
    "beforeinstall": [{"name": "taskkill", "data": ["OrvoNotRunning.exe"]}, {"name": "cmd", "data": ["echo %app%"]}],
    "registry": [
      {"path": "HKLM\\SOFTWARE\\Orvo", "name": "Path", "data": "%~dp0"},
      {"path": "HKLM\\SOFTWARE\\Orvo", "type": "REG_DWORD", "name": "Count", "data": 3, "64key": true, "remove": 1}],
    "registertype": [{"extensions": [".orv"], "prekey": "Orvo", "postkey": "1", "path": "%app%"}],
    "regsvr32": [{"path": "%~dp0codec.dll", "64bitosonly": false, "removefile": true}],
    "firewall": [{"name": "Orvo", "path": "%app%"}],
    "service": [{"servicename": "OrvoSvc", "binpath": "%~dp0svc.exe", "starttype": "auto", "description": "d"}],
    "afterinstall": [{"name": "checkfrsdk", "data": ["%~dp0plain.dll"], "todata": ["%commonfiles%\\t.dll"]}],
    "afteruninstall": [{"name": "fileremove", "data": ["%~dp0leftover.txt", "", 5]}]})");
  // References chain through other members (a to b to c), refer to themselves, repeat %appdata% in
  // another letter case, and appear inside a registry section.
  Seed("package_script_fuzzer", "variables.json",
       R"({"a": "%b%\\Sub", "b": "%c%-%appdata%", "c": "z", "self": "x%self%", "open": "\"%a%\" \"%1\" %L",)"
       R"( "case": "%AppData%", "registry": [{"path": "%a%", "data": "%open%"}]})");
  // The members of the report that double at every step.
  std::string doubling = R"({"v00": "AAAAAAAAAAAAAAAA")";
  // Each v<i> is "%v<i-1>%%v<i-1>%", so a fully expanded v24 would be 2 to the 24th copies of
  // v00's 16 characters, 268435456 bytes.
  for (int i = 1; i <= 24; ++i) {
    // %% in the format gives one literal % and %02d pads to two digits, so for i = 3 this appends
    // , "v03": "%v02%%v02%".
    doubling += orvo::platform::Format(R"(, "v%02d": "%%v%02d%%%%v%02d%%")", i, i - 1, i - 1);
  }
  Seed("package_script_fuzzer", "doubling.json", doubling + "}");
}

// Seeds PE images in 32-bit form and, with the trailing true, in 64-bit form, together with two
// images built from explicit options.
void FileVersionSeeds() {
  using orvo::test::PeImageOptions;
  Seed("file_version_fuzzer", "pe32.exe",
       orvo::test::BuildVersionedPe({2, 0, 1, 46}, {2, 0, 0, 0}, {{"CompanyName", "Orvo"}, {"ProductVersion", "2.0"}}));
  Seed("file_version_fuzzer", "pe32plus.exe", orvo::test::BuildVersionedPe({1, 2, 3, 4}, {1, 2, 0, 0}, {}, true));
  PeImageOptions two_tables;
  // Places the VarFileInfo block before the string tables and gives two tables whose CompanyName
  // values differ.
  two_tables.version->var_file_info_first = true;
  two_tables.version->string_tables = {{"040704b0", {{"CompanyName", "Orvo GmbH"}}},
                                       {"040904b0", {{"CompanyName", "Orvo"}}}};
  Seed("file_version_fuzzer", "two-tables.exe", orvo::test::BuildPeImage(two_tables).bytes);
  PeImageOptions manifest_only;
  manifest_only.version.reset();
  Seed("file_version_fuzzer", "manifest-only.exe", orvo::test::BuildPeImage(manifest_only).bytes);
  // A Linux build's version record, in its ELF section.
  const orvo::test::PeImage pe = orvo::test::BuildPeImage(two_tables);
  // Cuts the bytes between the layout's resource_data and resource_data_end offsets out of the
  // two-table image and wraps them in an ELF section, as a 64-bit file and, with true, as a 32-bit
  // one.
  const std::string record =
      pe.bytes.substr(pe.layout.resource_data, pe.layout.resource_data_end - pe.layout.resource_data);
  Seed("file_version_fuzzer", "elf64.exe", orvo::test::BuildElfWithSection(".orvo.version", record).bytes);
  Seed("file_version_fuzzer", "elf32.exe", orvo::test::BuildElfWithSection(".orvo.version", record, true).bytes);
}

// Builds the archive through a temporary file because WriteZip writes to a path, then reads the
// bytes back and removes the file.
void ZipSeed(const std::string& name, const std::vector<ZipEntry>& entries) {
  const stdfs::path file = stdfs::temp_directory_path() / ("orvo-fuzz-seed-" + name);
  orvo::test::WriteZip(file, entries);
  Seed("zip_memory_fuzzer", name, orvo::test::ReadLinuxFile(file));
  stdfs::remove(file);
}

// The archives cover a directory entry, an entry given a third field of 0, links, one of which
// climbs out of its folder, names with a parent step or a drive letter, a long UTF-8 flagged name
// and no entries at all.
void ZipSeeds() {
  ZipSeed("package.zip", {{"Product/", ""},
                          {"Product/bin/app.exe", std::string(300, 'a')},
                          {"Product/bin/stored.dll", "stored", 0},
                          {"Product/readme.txt", "licence text"}});
  ZipSeed("top-level.zip", {{"licence.rtf", "{\\rtf1 Orvo}"}, {"Data\\z.bin", "z"}});
  ZipSeed("links.zip", {orvo::test::UnixLink("App/bin/inner", "../good.txt"),
                        orvo::test::UnixLink("App/escape", "../../etc/passwd"), {"App/good.txt", "good"}});
  // The name is "Top/caf", two UTF-8 bytes, a slash and 260 n's, 270 bytes in all; kUtf8Name in
  // flags marks the name as UTF-8.
  ZipEntry accented{"Top/caf\xc3\xa9/" + std::string(260, 'n'), "long"};
  accented.flags = orvo::test::kUtf8Name;
  ZipSeed("names.zip", {{"../evil.txt", "e"}, {"C:/Windows/x", "e"}, accented, {"Top/ok.setup.EXE", "ok"}});
  ZipSeed("empty.zip", {});
}

// Retry settings seeds: plain integers, a fraction and a huge exponent, a negative count, a number
// given as a string, and an HTML error page.
void RetrySettingsSeeds() {
  Seed("retry_settings_fuzzer", "answer.json", R"({"download_retry_numbers":5,"download_retry_interval":20})");
  Seed("retry_settings_fuzzer", "odd-numbers.json",
       R"({"download_retry_numbers":2.9,"download_retry_interval":1e12,"other":[1,{"a":null}]})");
  Seed("retry_settings_fuzzer", "wrong-types.json", R"({"download_retry_numbers":-1,"download_retry_interval":"30"})");
  Seed("retry_settings_fuzzer", "error-page.html", "<html><body>502 Bad Gateway</body></html>");
}

// The update answer seeds cover a forced offer with md5, an entry below minversion after another
// appid's entry, an empty url, an http url, a numeric appid, a text force, a non-zero code with a
// null result, and an HTML page.
void UpdateCheckSeeds() {
  Seed("update_check_fuzzer", "force.json",
       R"({"code":0,"result":[{"appid":"0","isForce":true,"minversion":"2.0.1.46","version":"2.0.1.50",)"
       R"("url":"https://updates.example/OrvoInstaller.zip","md5":"0123456789abcdef0123456789abcdef"}]})");
  Seed("update_check_fuzzer", "minversion.json",
       R"({"code":0,"result":[{"appid":"12","isForce":1},{"appid":"0","isForce":0,"minversion":"2.0.1.47",)"
       R"("version":"2.0.1.46","url":"HTTPS://u.example/p.zip"},{"appid":"0","isForce":true,"version":"9"}]})");
  Seed("update_check_fuzzer", "no-update.json",
       R"({"code":0,"result":[{"appid":"0","isForce":false,"minversion":"2.0.1.46","version":"2.0.1.46","url":""}]})");
  Seed("update_check_fuzzer", "refused.json",
       R"({"code":0,"result":[{"appid":"0","isForce":true,"version":"3.0","url":"http://u.example/p.zip"},)"
       R"({"appid":0,"isForce":true,"version":"3.0","url":"https://u.example/p.zip"},)"
       R"({"appid":"0","isForce":"yes","version":"2.0.1.45.9","url":"https://u.example/p.zip"}]})");
  Seed("update_check_fuzzer", "failed.json", R"({"code":-3,"message":"no such installer","result":null})");
  Seed("update_check_fuzzer", "error-page.html", "<html><body>502 Bad Gateway</body></html>");
}

// Command lines with doubled quotes after /c, redirections, cmd switch forms, %variables%, %% and
// ^ escapes, shell-style substitutions in a display name, and chained &, &&, | and || operators.
void CommandLineSeeds() {
  Seed("command_line_fuzzer", "batch.txt",
       R"(cmd.exe /c ""C:\Pkg\orvopack.bat" install ext 2> "C:\Temp\err log.txt"")");
  Seed("command_line_fuzzer", "service.txt",
       R"x(cmd.exe /c sc create "OrvoSvc" binPath= "C:\x y\" DisplayName= "Orvo `id` $(touch p)" start= auto)x");
  Seed("command_line_fuzzer", "switches.txt", R"(cmd /d /s /c ""C:\a b\x.exe" "y z" <in.txt 2>&1 1>>out.txt)");
  Seed("command_line_fuzzer", "variables.txt", R"(Cmd.exe /C @echo %A% %%B%% 100% ^& c^|d "%~dp0tool.exe" /x)");
  Seed("command_line_fuzzer", "refused.txt", "cmd /c a & b && c | d || (e)");
}

}  // namespace

// Takes exactly one argument, the corpus folder; any other count prints the usage and returns 2
// before anything is written.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
    return 2;
  }
  // Must be set before the seed functions run, since Seed joins every path to it.
  corpus = argv[1];
  ConfigSeeds();
  ItemListSeeds();
  HostCommandSeeds();
  PackageScriptSeeds();
  FileVersionSeeds();
  ZipSeeds();
  RetrySettingsSeeds();
  UpdateCheckSeeds();
  CommandLineSeeds();
  return 0;
}
