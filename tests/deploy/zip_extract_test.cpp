// The zip reader: listing, filtering, renaming the top folder, unpacking, the memory reader, and how
// failures are reported.
#include "deploy/zip_extract.h"

#include <gtest/gtest.h>
#include <minizip/unzip.h>

#include <filesystem>
#include <string>
#include <vector>

#include "deploy/zip_fixtures.h"
#include "platform/file_system.h"
#include "support/log_capture.h"
#include "support/test_root.h"

namespace orvo::deploy {
namespace {

namespace stdfs = std::filesystem;
using test::ZipEntry;

// Each test gets its own TestRoot, whose Linux() maps the Windows-style paths handed to ExtractZip
// onto host paths the helpers can read. It also gets a log capture for checking the error lines.
class ZipExtractTest : public ::testing::Test {
 protected:
  static constexpr const char* kArchive = "C:\\Packages\\package.zip";
  static constexpr const char* kOut = "C:\\Out";

  void MakeArchive(const std::vector<ZipEntry>& entries) { test::WriteZip(root_.Linux(kArchive), entries); }
  std::string OutFile(const std::string& relative) const {
    return test::ReadLinuxFile(root_.Linux(std::string(kOut) + "\\" + relative));
  }
  // A destination that was never created yields an empty list, and folders themselves never appear
  // because only regular files are collected.
  std::vector<std::string> OutFiles() const { return test::FilesBelow(root_.Linux(kOut)); }

  test::TestRoot root_;
  log::ScopedCapture log_;
};

// The top-level list holds each first name component once, in order of first appearance. "Data\\"
// is listed without any folder entry of its own, and the later "App/lib.dll" does not repeat
// "App\\".
TEST_F(ZipExtractTest, ListsTheTopLevelInEntryOrderAndEveryNameWithTheStar) {
  MakeArchive({{"readme.txt", "r"},
               {"App/", ""},
               {"App/bin/tool.exe", "t"},
               {"Data/z.bin", "z"},
               {"App/lib.dll", "l"},
               {"license.txt", "x"}});

  std::vector<std::string> top;
  // An empty destination with a list means listing only.
  EXPECT_EQ(ExtractZip(kArchive, "", &top), 0);
  EXPECT_EQ(top, (std::vector<std::string>{"readme.txt", "App\\", "Data\\", "license.txt"}));

  std::vector<std::string> all;
  // With the star, every entry name is listed with "/" turned into "\\", and nothing is unpacked
  // even though a destination is given.
  EXPECT_EQ(ExtractZip(kArchive, kOut, &all, kAllEntries), 0);
  EXPECT_EQ(all, (std::vector<std::string>{"readme.txt", "App\\", "App\\bin\\tool.exe", "Data\\z.bin", "App\\lib.dll",
                                           "license.txt"}));
  EXPECT_FALSE(stdfs::exists(root_.Linux(kOut))) << "the star lists only";
}

TEST_F(ZipExtractTest, ChangedTopfileRenamesTheSingleTopFolder) {
  MakeArchive({{"Product-1.2/", ""}, {"Product-1.2/bin/app.exe", "app"}, {"Product-1.2/readme.txt", "readme"}});

  std::vector<std::string> top;
  EXPECT_EQ(ExtractZip(kArchive, "", &top), 0);
  EXPECT_EQ(top, std::vector<std::string>{"Product-1.2\\"});

  std::vector<std::string> renamed;
  // The rename replaces the first component "Product-1.2" with "Product" in every name, including
  // the folder entry's.
  EXPECT_EQ(ExtractZip(kArchive, "", &renamed, kAllEntries, "Product"), 0);
  EXPECT_EQ(renamed, (std::vector<std::string>{"Product\\", "Product\\bin\\app.exe", "Product\\readme.txt"}));

  // The folder entry produces no regular file, so only the two files show up below the renamed
  // folder.
  EXPECT_EQ(ExtractZip(kArchive, kOut, nullptr, "", "Product"), 0);
  EXPECT_EQ(OutFiles(), (std::vector<std::string>{"Product/bin/app.exe", "Product/readme.txt"}));
  EXPECT_EQ(OutFile("Product\\bin\\app.exe"), "app");
}

// The filter matches the end of the whole name, ignoring case. "App/mysetup.exe" therefore matches
// although its base name differs, while "setup.exe.config" does not, because the text is not at
// the end.
TEST_F(ZipExtractTest, FilterSelectsByNameEndWithoutRegardToCase) {
  MakeArchive({{"App/bin/setup.exe", "inner"},
               {"App/mysetup.exe", "longer name"},
               {"App/setup.exe.config", "not at the end"},
               {"other.txt", "o"}});
  std::vector<std::string> found;
  EXPECT_EQ(ExtractZip(kArchive, kOut, &found, "SETUP.EXE"), 0);
  EXPECT_EQ(found, (std::vector<std::string>{"App\\bin\\setup.exe", "App\\mysetup.exe"}));
  EXPECT_EQ(OutFiles(), (std::vector<std::string>{"App/bin/setup.exe", "App/mysetup.exe"}));
  EXPECT_EQ(OutFile("App\\mysetup.exe"), "longer name");
}

TEST_F(ZipExtractTest, NamesLongerThan255BytesAreRefusedEvenInListsAndBackslashesSeparate) {
  // "Top/" plus 300 characters makes 304 bytes, which is over the 255-byte limit.
  const std::string long_name = "Top/" + std::string(300, 'n');
  MakeArchive({{long_name, "long"}, {"Win\\Sub\\file.txt", "backslashes"}});

  std::vector<std::string> all;
  // The refusal sets the result to -1 but the walk goes on, so the backslash-named entry is still
  // listed.
  EXPECT_EQ(ExtractZip(kArchive, kOut, &all, kAllEntries), -1);
  EXPECT_EQ(all, std::vector<std::string>{"Win\\Sub\\file.txt"});
  EXPECT_TRUE(log_.Contains(log::Level::kError, "zip entry refused, its name is longer than 255 bytes: Top\\" +
                                                    std::string(300, 'n')));

  std::vector<std::string> top;
  // The default filter lists the top level and also unpacks. The backslashes in
  // "Win\\Sub\\file.txt" act as separators, creating the Win/Sub folders.
  EXPECT_EQ(ExtractZip(kArchive, kOut, &top), -1);
  EXPECT_EQ(top, std::vector<std::string>{"Win\\"});
  EXPECT_EQ(OutFiles(), std::vector<std::string>{"Win/Sub/file.txt"});
  EXPECT_EQ(OutFile("Win\\Sub\\file.txt"), "backslashes");
}

TEST_F(ZipExtractTest, UnpackingReplacesLongerFilesAndCopiesLargeEntriesWhole) {
  std::string large;
  // The digits of up to 100000 numbers make a body far larger than one copy buffer, so a copy that
  // stopped after the first block would fail the comparison.
  for (int i = 0; i < 100000; ++i) large += std::to_string(i * 7919 % 10007);  // many 8 KiB blocks
  MakeArchive({{"App/small.txt", "new"}, {"App/large.bin", large}, {"App/stored.bin", large, 0}});
  // An existing longer file must be cut to the new length: "new" is expected, not "new" followed
  // by the rest of the old text.
  root_.WriteFile("C:\\Out\\App\\small.txt", "a much longer old content");

  EXPECT_EQ(ExtractZip(kArchive, kOut), 0);
  EXPECT_EQ(OutFile("App\\small.txt"), "new");
  EXPECT_EQ(OutFile("App\\large.bin"), large);
  EXPECT_EQ(OutFile("App\\stored.bin"), large);
}

// A missing file and a non-zip file both give -1, whereas an archive with no entries succeeds with
// an empty list.
TEST_F(ZipExtractTest, ArchivesThatCannotBeOpenedOrHoldNothing) {
  EXPECT_EQ(ExtractZip("C:\\Packages\\missing.zip", kOut), -1);
  EXPECT_TRUE(log_.Contains(log::Level::kError, "cannot open zip file C:\\Packages\\missing.zip"));

  root_.WriteFile(kArchive, "this is no zip archive at all");
  EXPECT_EQ(ExtractZip(kArchive, kOut), -1);

  MakeArchive({});
  std::vector<std::string> top;
  EXPECT_EQ(ExtractZip(kArchive, kOut, &top), 0);
  EXPECT_TRUE(top.empty());
}

TEST_F(ZipExtractTest, FoldersAndFilesThatCannotBeCreatedFailTheWalkButNotTheOtherEntries) {
  MakeArchive({{"Blocked/inner.txt", "i"}, {"Taken", "t"}, {"fine.txt", "f"}});
  root_.WriteFile("C:\\Out\\Blocked", "a file where the folder must go");
  ASSERT_TRUE(stdfs::create_directories(root_.Linux("C:\\Out\\Taken")));

  // Both failures make the result -1, yet fine.txt, which comes after them, is still written.
  EXPECT_EQ(ExtractZip(kArchive, kOut), -1);
  EXPECT_EQ(OutFile("fine.txt"), "f");
  EXPECT_TRUE(
      log_.Contains(log::Level::kError, "isFolder false, N_CreateFolder C:\\Out\\Blocked failed, LastError: 183 "));
  EXPECT_TRUE(log_.Contains(log::Level::kError, "CreateFile C:\\Out\\Taken failed, LastError: 5 "));
  EXPECT_TRUE(log_.Contains(log::Level::kError, "decompress folder entry failed"));
}

TEST_F(ZipExtractTest, AnEarlierFailedEntryIsNotHiddenByALaterSuccess) {
  const std::string marker = "MARKER-of-the-damaged-entry";
  // Level 0 stores the marker verbatim in the archive, so CorruptAt can find it and damage the
  // entry's data, and its CRC check then fails.
  MakeArchive({{"App/damaged.txt", marker + " and more", 0}, {"App/fine.txt", "fine"}});
  test::CorruptAt(root_.Linux(kArchive), marker);

  // The CRC error from the first entry survives the later entry's success and is the value
  // returned.
  EXPECT_EQ(ExtractZip(kArchive, kOut, nullptr, "", "Renamed"), UNZ_CRCERROR);
  EXPECT_EQ(OutFile("Renamed\\fine.txt"), "fine");
  EXPECT_TRUE(log_.Contains(log::Level::kError, "zip entry failed its CRC check: Renamed\\damaged.txt"));
  EXPECT_TRUE(log_.Contains(log::Level::kError, "changedTopfile: Renamed "));
}

TEST_F(ZipExtractTest, AnArchiveInMemoryListsAsItsFileDoes) {
  MakeArchive({{"readme.txt", "r"}, {"App/bin/tool.exe", "t"}, {"App/../evil.txt", "e"}, {"Data/z.bin", "z"}});
  const std::string block = test::ReadLinuxFile(root_.Linux(kArchive));
  // For each filter, the memory reader must give the same return value and the same names as
  // reading the file, rename included.
  for (const char* filter : {"", "*", ".EXE"}) {
    std::vector<std::string> from_file;
    std::vector<std::string> from_memory;
    EXPECT_EQ(ListZipInMemory(block.data(), block.size(), &from_memory, filter, "Top"),
              ExtractZip(kArchive, "", &from_file, filter, "Top"))
        << filter;
    EXPECT_EQ(from_memory, from_file) << filter;
    EXPECT_FALSE(from_memory.empty()) << filter;
  }
  std::vector<std::string> none;
  // Only the first 100 bytes are passed, which is not a whole archive: the result is -1 and
  // nothing is listed.
  EXPECT_EQ(ListZipInMemory(block.data(), 100, &none), -1);
  EXPECT_TRUE(none.empty());
  EXPECT_FALSE(stdfs::exists(root_.Linux(kOut)));
}

// The encrypted entry is skipped with -1 while the open entry beside it is still unpacked.
TEST_F(ZipExtractTest, EncryptedEntriesAreNotUnpacked) {
  ZipEntry secret{"App/secret.txt", "the secret text"};
  secret.password = "pass";
  MakeArchive({secret, {"App/open.txt", "open"}});

  EXPECT_EQ(ExtractZip(kArchive, kOut), -1);
  EXPECT_EQ(OutFiles(), std::vector<std::string>{"App/open.txt"});
  EXPECT_TRUE(log_.Contains(log::Level::kError, "zip entry is encrypted and no password is given: App\\secret.txt"));
}

TEST(ZipEntryNames, NamesThatLeaveTheDestinationAreRefused) {
  struct Case {
    const char* name;
    bool safe;
  };
  // Refused are names that are empty, rooted, UNC, or carry a drive prefix, plus names with a
  // component made only of dots or of dots and a space. Dots inside a component, as in "a..b" and
  // "c..", are accepted.
  const Case cases[] = {
      {"App\\bin\\tool.exe", true},
      {"App\\", true},
      {".\\file", true},
      {"a..b\\c..", true},
      {"..\\evil", false},
      {"App\\..\\..\\x", false},
      {"\\abs", false},
      {"\\\\server\\share", false},
      {"C:\\Windows\\x", false},
      {"c:relative", false},
      {"App\\...\\x", false},
      {"App\\.. \\x", false},
      {"", false},
      {"App\\..", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSafeEntryName(c.name), c.safe) << c.name;
}

TEST(ZipEntryNames, LinkTargetsMustStayInside) {
  struct Case {
    const char* link;
    const char* target;
    bool inside;
  };
  // Each target is resolved against the link's own folder. From App\\bin, "../../App/x" climbs to
  // the top and back in, while "../../../etc/passwd" goes one level above the top. From App,
  // "a/../../.." likewise ends above the top.
  const Case cases[] = {
      {"App\\bin\\link", "tool.exe", true},
      {"App\\bin\\link", "../lib/x.so", true},
      {"App\\bin\\link", "../../App/x", true},
      {"App\\bin\\link", "../../../etc/passwd", false},
      {"link", "..", false},
      {"App\\link", "/etc/passwd", false},
      {"App\\link", "C:\\Windows", false},
      {"App\\link", "a/../../..", false},
      {"App\\link", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(LinkStaysInside(c.link, c.target), c.inside) << c.link << " -> " << c.target;
}

class ReadFirstZipEntryTest : public ::testing::Test {
 protected:
  // The archive is written to a temporary folder and its bytes returned, so the reader works on a
  // block in memory.
  std::string Archive(const std::vector<ZipEntry>& entries) {
    const stdfs::path file = folder_.Path() / "licence.zip";
    test::WriteZip(file, entries);
    return test::ReadLinuxFile(file);
  }
  test::TempFolder folder_;
};

TEST_F(ReadFirstZipEntryTest, ReturnsTheFirstEntryOnly) {
  const std::string first(20000, 'L');
  const std::string block = Archive({{"licence.rtf", first}, {"second.rtf", "other"}});
  const auto buffer = ReadFirstZipEntry(block.data(), block.size());
  ASSERT_TRUE(buffer.has_value());
  EXPECT_EQ(std::string(buffer->begin(), buffer->end()), first);

  // An empty first entry gives a present but empty buffer, which differs from the empty optional
  // returned on failure.
  const std::string empty_first = Archive({{"empty.txt", ""}, {"second.txt", "x"}});
  const auto empty = ReadFirstZipEntry(empty_first.data(), empty_first.size());
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
}

TEST_F(ReadFirstZipEntryTest, GivesNothingForBlocksThatAreNoSoundArchive) {
  const std::string text = "no archive";
  EXPECT_FALSE(ReadFirstZipEntry(text.data(), text.size()).has_value());
  EXPECT_FALSE(ReadFirstZipEntry(nullptr, 0).has_value());

  const std::string marker = "MARKER-licence-text";
  // Stored at level 0 so the marker appears verbatim; flipping one of its bytes makes the CRC
  // check fail.
  std::string damaged = Archive({{"licence.rtf", marker, 0}});
  damaged[damaged.find(marker)] ^= 0x5A;
  EXPECT_FALSE(ReadFirstZipEntry(damaged.data(), damaged.size()).has_value());

  std::string cut = Archive({{"licence.rtf", std::string(5000, 'x')}});
  // Half of the archive drops its central directory, so the block no longer opens as an archive.
  cut.resize(cut.size() / 2);
  EXPECT_FALSE(ReadFirstZipEntry(cut.data(), cut.size()).has_value());
}

}  // namespace
}  // namespace orvo::deploy
