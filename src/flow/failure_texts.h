// The texts of a failure that offers Retry: the first log line, the message's string id, and the log lines
// of the two answers.
#pragma once

namespace orvo::flow {

struct FailureTexts {
  const char* first;
  int message;
  const char* try_again;
  const char* skip;
};

}  // namespace orvo::flow
