// Processes for the whole-process benchmarks: a child timed with its peak memory, and the local account
// service started for a run.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace orvo::bench {

struct ChildRun {
  double seconds = 0;
  long peak_rss_kib = 0;
  int status = -1;  // the exit status, -1 when it did not start or did not exit
};

// Runs the program (looked up on PATH) with its arguments and waits for it; its standard output goes to
// the file when one is named.
ChildRun RunChild(const std::vector<std::string>& arguments, const std::string& output_file = {});

// Starts the service program with the arguments and returns the address it prints on its first line
// (empty when it did not start).
std::string StartService(const std::vector<std::string>& arguments, pid_t* pid);
void StopService(pid_t pid);

}  // namespace orvo::bench
