// Reading a package script's variables: the members of the report that double at every step (each value
// stops at 1 MiB), copies of a long value (the table stops at 16 MiB), members that each refer to the next
// one (every value holding "%" is checked against every key, so the time grows with the square), and long
// values that every key is looked for in (the run stops once its expansion work is spent).
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>

#include "bench_root.h"
#include "platform/text.h"
#include "script/package_script.h"

namespace {

using orvo::platform::Format;

std::string DoublingMembers(int count) {
  std::string members = R"("x00": "AAAAAAAAAAAAAAAA")";
  for (int i = 1; i < count; ++i) members += Format(R"(, "x%02d": "%%x%02d%%%%x%02d%%")", i, i - 1, i - 1);
  return members;
}

void Measure(benchmark::State& state, const std::string& script) {
  orvo::bench::BenchRoot root;
  const nlohmann::json document = nlohmann::json::parse(script);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const orvo::script::ScriptVariables variables =
        orvo::script::BuildScriptVariables(document, "C:\\Program Files (x86)\\Orvo\\Pkg\\orvopack.bin");
    bytes = 0;
    for (const auto& entry : variables) bytes += entry.second.size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["script KiB"] = static_cast<double>(script.size()) / 1024.0;
  state.counters["table MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// The 531 bytes of the report: 25 members.
void BM_DoublingMembers(benchmark::State& state) { Measure(state, "{" + DoublingMembers(25) + "}"); }
BENCHMARK(BM_DoublingMembers)->Unit(benchmark::kMillisecond);

// x16 is 1 MiB; every copy wants another MiB.
void BM_CopiesOfALongValue(benchmark::State& state) {
  std::string script = "{" + DoublingMembers(17);
  for (int i = 0; i < state.range(0); ++i) script += Format(R"(, "y%05d": "%%x16%%")", i);
  Measure(state, script + "}");
}
BENCHMARK(BM_CopiesOfALongValue)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_MembersReferringForward(benchmark::State& state) {
  std::string script = "{";
  for (int i = 0; i < state.range(0); ++i) script += Format(R"("m%06d": "%%m%06d%%\\sub", )", i, i + 1);
  Measure(state, script + R"("z": "end"})");
}
BENCHMARK(BM_MembersReferringForward)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

// Members made of references to a name nobody defines: long values full of "%", each of which the
// resolution pass searches for every key until the run's expansion work is spent.
void BM_ReferencesToAnUndefinedName(benchmark::State& state) {
  std::string script = R"({"d01": "%u%%u%")";
  for (int i = 2; i <= 18; ++i) script += Format(R"(, "d%02d": "%%d%02d%%%%d%02d%%")", i, i - 1, i - 1);
  for (int i = 0; i < state.range(0); ++i) script += Format(R"(, "k%05d": "%%d18%%")", i);
  Measure(state, script + "}");
}
BENCHMARK(BM_ReferencesToAnUndefinedName)->Arg(20)->Arg(400)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
