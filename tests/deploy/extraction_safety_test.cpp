// Both extraction paths on the same archives: the same result for a sound package, and for crafted ones
// (names that climb out, links that point out, damaged data, encryption) a failure with nothing written
// outside the destination.
#include <gtest/gtest.h>
#include <minizip/unzip.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "deploy/seven_zip.h"
#include "deploy/seven_zip_abi.h"
#include "deploy/zip_extract.h"
#include "deploy/zip_fixtures.h"
#include "support/log_capture.h"
#include "support/test_root.h"

namespace orvo::deploy {
namespace {

namespace stdfs = std::filesystem;
using test::ZipEntry;

// Gives both extraction paths one shape: a name, the prefix of their refusal log lines, and a call
// that returns 0 on success and non-zero on failure. Each test then loops over both.
struct Extractor {
  const char* name;
  const char* refused;  // how its refusal lines begin
  std::function<std::int32_t(const std::string& archive, const std::string& destination)> run;
};

// The top-level list that SevenZipExtract takes is local here and is thrown away.
std::vector<Extractor> BothExtractors() {
  return {{"ExtractZip", "zip entry refused",
           [](const std::string& archive, const std::string& out) { return ExtractZip(archive, out); }},
          {"SevenZipExtract", "7zip item refused", [](const std::string& archive, const std::string& out) {
             std::vector<std::string> top;
             return SevenZipExtract(archive, out, top, false);
           }}};
}

class ExtractionSafetyTest : public ::testing::Test {
 protected:
  // Windows-style paths, which TestRoot maps to real folders below its root through Linux().
  static constexpr const char* kArchive = "C:\\Packages\\package.zip";
  static constexpr const char* kOut = "C:\\Target\\Out";

  void MakeArchive(const std::vector<ZipEntry>& entries) { test::WriteZip(root_.Linux(kArchive), entries); }
  // Every file in the system root outside the destination and the package folder.
  std::vector<std::string> StrayFiles() const {
    // File paths are relative to the root. Anything outside the destination, the package folder
    // and the Windows folder means a write escaped, so the safety tests expect an empty list.
    std::vector<std::string> stray;
    for (const std::string& file : test::FilesBelow(root_.Root())) {
      if (file.rfind("Target/Out/", 0) != 0 && file.rfind("Packages/", 0) != 0 && file.rfind("Windows/", 0) != 0) {
        stray.push_back(file);
      }
    }
    return stray;
  }
  // Removing the destination before each extractor runs keeps one run's files out of the other's
  // listing.
  void Clean() const { stdfs::remove_all(root_.Linux(kOut)); }

  test::TestRoot root_;
};

TEST_F(ExtractionSafetyTest, BothPathsUnpackASoundPackageAlike) {
  std::string binary;
  // A varied byte pattern, so that the compressed entry really goes through the inflater; level 0
  // below stores the same bytes uncompressed.
  for (int i = 0; i < 70000; ++i) binary += static_cast<char>((i * 2654435761u) >> 24);
  MakeArchive({{"Product/", ""},
               {"Product/bin/app.exe", binary},
               {"Product/bin/stored.dll", binary, 0},
               {"Product/empty.txt", ""},
               {"Product/docs/readme.txt", std::string(10000, 'r')}});
  std::vector<std::vector<std::string>> listings;
  for (const Extractor& extractor : BothExtractors()) {
    Clean();
    ASSERT_EQ(extractor.run(kArchive, kOut), 0) << extractor.name;
    listings.push_back(test::FilesBelow(root_.Linux(kOut)));
    EXPECT_EQ(test::ReadLinuxFile(root_.Linux("C:\\Target\\Out\\Product\\bin\\app.exe")), binary) << extractor.name;
    EXPECT_EQ(test::ReadLinuxFile(root_.Linux("C:\\Target\\Out\\Product\\bin\\stored.dll")), binary);
  }
  // The directory entry adds no file, so the four files are the same on both paths.
  EXPECT_EQ(listings[0], listings[1]);
  EXPECT_EQ(listings[0].size(), 4u);
}

// Each escaping form is tried: parent steps, a deep climb to /tmp, a leading slash, a drive letter
// and backslash separators. Only good.txt may be written, and the overall result is a failure.
TEST_F(ExtractionSafetyTest, NamesThatClimbOutAreRefusedAndTheRestIsUnpacked) {
  MakeArchive({{"../evil.txt", "e"},
               {"App/../../evil2.txt", "e"},
               {"../../../../../../../../tmp/orvo-evil3.txt", "e"},
               {"/abs.txt", "e"},
               {"C:/Windows/evil4.txt", "e"},
               {"App\\..\\..\\evil5.txt", "e"},
               {"App/good.txt", "good"}});
  for (const Extractor& extractor : BothExtractors()) {
    Clean();
    log::ScopedCapture log;
    EXPECT_NE(extractor.run(kArchive, kOut), 0) << extractor.name;
    EXPECT_EQ(test::FilesBelow(root_.Linux(kOut)), std::vector<std::string>{"App/good.txt"}) << extractor.name;
    EXPECT_EQ(StrayFiles(), std::vector<std::string>{}) << extractor.name;
    EXPECT_FALSE(stdfs::exists("/tmp/orvo-evil3.txt"));
    EXPECT_FALSE(stdfs::exists("/abs.txt"));
    // Names in the log are shown with backslashes, whatever separator the archive used.
    const std::string refused = std::string(extractor.refused) + ", it would land outside the destination: ";
    for (const char* name : {"..\\evil.txt", "App\\..\\..\\evil2.txt", "\\abs.txt", "C:\\Windows\\evil4.txt"}) {
      EXPECT_TRUE(log.Contains(log::Level::kError, refused + name)) << extractor.name << " " << name;
    }
  }
}

// A link whose target leaves the destination, by climbing or by being absolute, is refused. A link
// that stays inside is written as an ordinary file whose content is the target text.
TEST_F(ExtractionSafetyTest, LinksThatPointOutAreRefusedAndInnerOnesBecomeFiles) {
  MakeArchive({test::UnixLink("App/escape", "../../../../etc/passwd"),
               test::UnixLink("App/absolute", "/etc/passwd"),
               test::UnixLink("App/bin/inner", "../good.txt"),
               {"App/good.txt", "good"}});
  for (const Extractor& extractor : BothExtractors()) {
    Clean();
    log::ScopedCapture log;
    EXPECT_NE(extractor.run(kArchive, kOut), 0) << extractor.name;
    EXPECT_EQ(test::FilesBelow(root_.Linux(kOut)), (std::vector<std::string>{"App/bin/inner", "App/good.txt"}))
        << extractor.name;
    const stdfs::path inner = root_.Linux("C:\\Target\\Out\\App\\bin\\inner");
    EXPECT_FALSE(stdfs::is_symlink(inner));
    EXPECT_EQ(test::ReadLinuxFile(inner), "../good.txt");
    const std::string refused = std::string(extractor.refused) + ", its link points outside the destination: ";
    EXPECT_TRUE(log.Contains(log::Level::kError, refused + "App\\escape")) << extractor.name;
    EXPECT_TRUE(log.Contains(log::Level::kError, refused + "App\\absolute")) << extractor.name;
  }
}

TEST_F(ExtractionSafetyTest, DamagedDataFailsTheExtractionOnBothPathsAndLeavesNoFileOfIt) {
  const std::string marker = "MARKER-of-the-damaged-entry";
  // The damaged entry is stored (level 0), so CorruptAt changes its data bytes directly and the
  // CRC check fails on reading.
  MakeArchive({{"App/damaged.bin", marker + std::string(1000, 'd'), 0}, {"App/later.txt", "later"}});
  test::CorruptAt(root_.Linux(kArchive), marker);
  log::ScopedCapture log;

  // An older file of that name goes too: it has been overwritten by the time the checksum fails.
  root_.WriteFile("C:\\Target\\Out\\App\\damaged.bin", "the older version");
  // minizip's CRC error is returned as is. The later entry is still unpacked, and the damaged file
  // is removed even though an older file of that name stood there.
  EXPECT_EQ(ExtractZip(kArchive, kOut), UNZ_CRCERROR);
  EXPECT_EQ(test::FilesBelow(root_.Linux(kOut)), std::vector<std::string>{"App/later.txt"});
  EXPECT_EQ(test::ReadLinuxFile(root_.Linux("C:\\Target\\Out\\App\\later.txt")), "later");
  EXPECT_TRUE(
      log.Contains(log::Level::kInfo, "removed the file of the failed entry: C:\\Target\\Out\\App\\damaged.bin"));

  Clean();
  root_.WriteFile("C:\\Target\\Out\\App\\damaged.bin", "the older version");
  std::vector<std::string> top{"kept"};
  EXPECT_EQ(SevenZipExtract(kArchive, kOut, top, false), kSevenZipItemsFailed);
  EXPECT_TRUE(log.Contains(log::Level::kError, "7zip Error : CRC Failed"));
  EXPECT_EQ(test::FilesBelow(root_.Linux(kOut)), std::vector<std::string>{"App/later.txt"});
  EXPECT_EQ(test::ReadLinuxFile(root_.Linux("C:\\Target\\Out\\App\\later.txt")), "later");
  EXPECT_TRUE(log.Contains(log::Level::kInfo,
                           "7zip removed the output file of the failed item: C:\\Target\\Out\\App\\damaged.bin"));
  // The failed run leaves the caller's top-level list as it was.
  EXPECT_EQ(top, std::vector<std::string>{"kept"});
}

// A name longer than 255 bytes is refused on both paths: cut, the second name below would overwrite the
// first entry's file, and the fourth would end in half a character.
TEST_F(ExtractionSafetyTest, NamesLongerThan255BytesAreRefusedOnBothPaths) {
  // "Top/" is 4 bytes, so 4 + 251 = 255. Cut to 255 bytes, collides (259 bytes) would equal fits.
  const std::string fits = "Top/" + std::string(251, 'n');                       // 255 bytes
  const std::string collides = fits + ".dll";                                     // cut: fits
  // 249 letters plus the two-byte é give 255. accented_cut has 250 letters, 256 bytes in all, and
  // a cut at 255 would split the é.
  const std::string accented_fits = "Top/" + std::string(249, 'n') + "\xc3\xa9";  // 255 bytes
  const std::string accented_cut = "Top/" + std::string(250, 'n') + "\xc3\xa9";   // 256 bytes
  std::vector<ZipEntry> entries = {
      {fits, "fits"}, {collides, "collides"}, {accented_fits, "accented"}, {accented_cut, "cut"}, {"Top/ok", "ok"}};
  // The UTF-8 flag makes both paths read the names as UTF-8 and not in an old code page.
  for (ZipEntry& entry : entries) entry.flags = test::kUtf8Name;
  MakeArchive(entries);

  for (const Extractor& extractor : BothExtractors()) {
    Clean();
    log::ScopedCapture log;
    EXPECT_NE(extractor.run(kArchive, kOut), 0) << extractor.name;
    EXPECT_EQ(test::FilesBelow(root_.Linux(kOut)), (std::vector<std::string>{fits, accented_fits, "Top/ok"}))
        << extractor.name;
    EXPECT_EQ(test::ReadLinuxFile(root_.Linux(kOut) / fits), "fits") << extractor.name;
    const std::string refused = std::string(extractor.refused) + ", its name is longer than 255 bytes: ";
    for (std::string name : {collides, accented_cut}) {
      std::replace(name.begin(), name.end(), '/', '\\');
      EXPECT_TRUE(log.Contains(log::Level::kError, refused + name)) << extractor.name << " " << name;
    }
  }
}

// Both a stored and a compressed encrypted entry are tried. A path may leave a file behind, but it
// must never hold the plaintext.
TEST_F(ExtractionSafetyTest, APasswordProtectedPackageFailsOnBothPaths) {
  const std::string secret = "the secret text of the package";
  for (int level : {0, Z_DEFAULT_COMPRESSION}) {
    ZipEntry entry{"App/secret.txt", secret, level};
    entry.password = "password";
    MakeArchive({entry});
    for (const Extractor& extractor : BothExtractors()) {
      Clean();
      EXPECT_NE(extractor.run(kArchive, kOut), 0) << extractor.name << " level " << level;
      const stdfs::path written = root_.Linux("C:\\Target\\Out\\App\\secret.txt");
      if (stdfs::exists(written)) {
        EXPECT_NE(test::ReadLinuxFile(written), secret) << extractor.name;
      }
    }
    std::vector<std::string> top;
    Clean();
    // SevenZipExtract reports the same combined code for both levels.
    EXPECT_EQ(SevenZipExtract(kArchive, kOut, top, false), kSevenZipNotAnArchive + sevenzip::kAbort);
  }
}

}  // namespace
}  // namespace orvo::deploy
