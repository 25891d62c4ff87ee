// The download step's own logic, without the controller: the cache check, opening the target, the MD5 check
// after the transfer and what follows a failed attempt.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "flow/component_download.h"
#include "platform/file_system.h"
#include "support/log_capture.h"
#include "support/test_root.h"

namespace orvo::flow {
namespace {

// Every case writes to and reads from this one path inside the test root.
constexpr const char* kTarget = "C:\\Work\\c.exe";

// An MD5 reader that answers from a table and records what it was asked.
struct FakeMd5 {
  // The same answer is returned for every path asked about; asked records each path so a test can
  // count the MD5 reads.
  std::optional<std::string> answer;
  std::vector<std::string> asked;
  Md5Reader Reader() {
    // The reader captures this, so the FakeMd5 object must outlive every use of the reader it
    // handed out.
    return [this](const std::string& path) {
      asked.push_back(path);
      return answer;
    };
  }
};

// Only the MD5 and the size vary between cases; URL and name stay fixed.
plan::DownloadData Data(const std::string& md5, int byte_size) {
  plan::DownloadData data;
  data.URL = "https://downloads.test/c.exe";
  data.Name = "c.exe";
  data.Md5 = md5;
  data.ByteSize = byte_size;
  return data;
}

TEST(ComponentDownloadTest, CacheVerdicts) {
  struct Case {
    const char* name;
    std::optional<std::string> cached;  // the file in the work folder, none when unset
    std::string expected_md5;
    int byte_size;
    std::optional<std::string> file_md5;
    bool use_cached;
    std::int64_t resume_offset;
    std::size_t md5_reads;
  };
  // Traced rules: with no file nothing is read. A matching MD5 reuses the file even when it is
  // short, as 700 < 1000 shows. A mismatch resumes at the file's length only when the file is
  // non-empty and shorter than the size, or when the size is 0. No configured MD5, or one that
  // cannot be read, means starting again from offset 0.
  const Case cases[] = {
      {"no file", std::nullopt, "aa", 1000, "aa", false, 0, 0},
      {"right MD5", std::string(700, 'x'), "aa", 1000, "aa", true, 0, 1},
      {"other MD5, shorter", std::string(700, 'x'), "aa", 1000, "bb", false, 700, 1},
      {"other MD5, as large", std::string(1000, 'x'), "aa", 1000, "bb", false, 0, 1},
      {"other MD5, empty file", std::string(), "aa", 1000, "bb", false, 0, 1},
      // A size of 0 in the configuration says nothing: the file is resumed.
      {"other MD5, no size", std::string(700, 'x'), "aa", 0, "bb", false, 700, 1},
      {"no MD5 in the configuration", std::string(700, 'x'), "", 1000, "aa", false, 0, 0},
      {"MD5 unreadable", std::string(700, 'x'), "aa", 1000, std::nullopt, false, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new root for each case, so a file cached by one case never reaches the next.
    test::TestRoot root;
    if (c.cached) root.WriteFile(kTarget, *c.cached);
    FakeMd5 md5{c.file_md5, {}};
    const CacheVerdict verdict = CheckDownloadCache(Data(c.expected_md5, c.byte_size), kTarget, md5.Reader());
    EXPECT_EQ(verdict.useCached, c.use_cached);
    EXPECT_EQ(verdict.resumeOffset, c.resume_offset);
    EXPECT_EQ(md5.asked.size(), c.md5_reads);
  }
}

TEST(ComponentDownloadTest, TheTargetIsAppendedToOnlyWhenResuming) {
  test::TestRoot root;
  root.WriteFile(kTarget, "abc");
  {
    std::unique_ptr<platform::fs::File> file = OpenDownloadTarget(kTarget, 3);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(file->Write("def", 3));
  }
  EXPECT_EQ(platform::fs::ReadFile(kTarget), "abcdef");
  {
    std::unique_ptr<platform::fs::File> file = OpenDownloadTarget(kTarget, 0);
    ASSERT_NE(file, nullptr);
  }
  EXPECT_EQ(platform::fs::ReadFile(kTarget), "");

  log::ScopedCapture capture;
  // The parent folder is missing, so nullptr comes back and exactly one error is logged, with the
  // system error number and the path; the regex uses "." for each backslash.
  EXPECT_EQ(OpenDownloadTarget("C:\\Missing\\Folder\\c.exe", 0), nullptr);
  const std::vector<log::ScopedCapture::Entry> entries = capture.Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].level, log::Level::kError);
  EXPECT_THAT(entries[0].message, ::testing::MatchesRegex("The download's file cannot be opened \\(error [0-9]+\\): "
                                                          "C:.Missing.Folder.c\\.exe"));
}

TEST(ComponentDownloadTest, TheDownloadedFileIsJudgedByItsMd5) {
  test::TestRoot root;
  root.WriteFile(kTarget, "payload");
  FakeMd5 md5{"aa", {}};
  // With no configured MD5 the file is not hashed at all, which is why asked stays empty.
  EXPECT_EQ(CheckDownloadedFile(Data("", 7), kTarget, md5.Reader()), DownloadCheck::kNoMd5);
  EXPECT_TRUE(md5.asked.empty());
  EXPECT_EQ(CheckDownloadedFile(Data("aa", 7), kTarget, md5.Reader()), DownloadCheck::kValid);

  log::ScopedCapture capture;
  // The logged sizes are the real file's 7 bytes ("payload") and the configured 9.
  EXPECT_EQ(CheckDownloadedFile(Data("bb", 9), kTarget, md5.Reader()), DownloadCheck::kMismatch);
  EXPECT_TRUE(capture.Contains("Download file MD5: aa, ini file MD5: bb\r\n"));
  EXPECT_TRUE(capture.Contains("Download Size: 7, ini file Size: 9 .\r\n"));
}

TEST(ComponentDownloadTest, WhatFollowsAFailedAttempt) {
  struct Case {
    bool silent;
    bool host_mode;
    int retry_count;
    RetryAction action;
  };
  // A run that is not silent always asks the user. A silent run retries after a pause up to a
  // count of 1; from 2 on it shows the failure, or in host mode drops the product.
  const Case cases[] = {
      {false, false, 0, RetryAction::kAskUser},
      {false, false, 5, RetryAction::kAskUser},
      {true, false, 0, RetryAction::kRetryAfterPause},
      {true, false, 1, RetryAction::kRetryAfterPause},
      {true, false, 2, RetryAction::kShowFailure},
      {true, true, 1, RetryAction::kRetryAfterPause},
      {true, true, 2, RetryAction::kDropProduct},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NextRetryAction(c.silent, c.host_mode, c.retry_count), c.action)
        << "silent " << c.silent << ", host " << c.host_mode << ", retries " << c.retry_count;
  }
}

}  // namespace
}  // namespace orvo::flow
