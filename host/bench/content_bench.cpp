// Serving the compiled-in page: every table entry through the content handler,
// beside the least any server of these streams must do, one Brotli decode of
// the stream into a fresh buffer of the file's exact size, allocated per decode
// as a request's body must be ("bare"). The bare decoder keeps its working
// memory (state, code tables, ring buffer) from one decode to the next, as the
// handler does; with the library's own allocation instead ("library") the ring
// buffer of the larger files is mapped and faulted in afresh on some decodes
// and not on others, depending on what else the heap holds, and the figure
// swings with it. All three are registered per entry and for the whole table,
// so that scripts/bench can set medians of interleaved repetitions side by
// side; page faults per request are counted with them.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <brotli/decode.h>

#include <cstddef>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "content/handler.h"
#include "content/lookup.h"
#include "content/table.h"

namespace {

using fennick::ContentEntry;

struct Entry {
  const ContentEntry* stored;
  std::string url;
  std::size_t decoded_size;
};

std::vector<Entry> entries() {
  std::vector<Entry> out;
  for (const ContentEntry& e : fennick::content_table()) {
    const auto decoded = fennick::brotli_decompress(e.data, e.size);
    out.push_back({&e, std::string(fennick::kContentOrigin) + e.key, decoded ? decoded->size() : 0});
  }
  return out;
}

const std::vector<Entry>& table() {
  static const std::vector<Entry> t = entries();
  return t;
}

std::size_t serve(const Entry& e) {
  auto response = fennick::handle_content_request(fennick::content_table(), e.url);
  if (!response) std::abort();  // every entry exists: a failure here is a broken table
  benchmark::DoNotOptimize(response.value().body.data());
  return response.value().body.size();
}

// The bare decoder's working memory: one block, faulted in once, handed out
// front to back and rewound after each decode.
class KeptMemory {
 public:
  static void* allocate(void* self, std::size_t size) {
    auto& m = *static_cast<KeptMemory*>(self);
    constexpr std::size_t kAlign = alignof(std::max_align_t);
    const std::size_t rounded = (size + kAlign - 1) / kAlign * kAlign;
    if (m.used_ + rounded > sizeof(m.block_)) std::abort();  // far more than any file of the table needs
    void* p = m.block_ + m.used_;
    m.used_ += rounded;
    return p;
  }
  static void release(void*, void*) {}
  void rewind() { used_ = 0; }

 private:
  alignas(std::max_align_t) std::uint8_t block_[std::size_t{4} << 20];
  std::size_t used_ = 0;
};

std::size_t bare(const Entry& e) {
  static KeptMemory* const kept = new KeptMemory;
  // Uninitialised on purpose: the decoder writes every byte.
  std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[e.decoded_size]);
  BrotliDecoderState* state = BrotliDecoderCreateInstance(&KeptMemory::allocate, &KeptMemory::release, kept);
  std::size_t avail_in = e.stored->size, avail_out = e.decoded_size;
  const std::uint8_t* next_in = e.stored->data;
  std::uint8_t* next_out = out.get();
  const BrotliDecoderResult r =
      BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, &next_out, nullptr);
  BrotliDecoderDestroyInstance(state);
  kept->rewind();
  if (r != BROTLI_DECODER_RESULT_SUCCESS || avail_in != 0 || avail_out != 0) std::abort();
  benchmark::DoNotOptimize(out.get());
  return e.decoded_size;
}

std::size_t library(const Entry& e) {
  std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[e.decoded_size]);
  std::size_t size = e.decoded_size;
  if (BrotliDecoderDecompress(e.stored->size, e.stored->data, &size, out.get()) != BROTLI_DECODER_RESULT_SUCCESS) {
    std::abort();
  }
  benchmark::DoNotOptimize(out.get());
  return size;
}

long minor_faults() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

void count_faults(benchmark::State& state, long before, double requests) {
  state.counters["faults"] = benchmark::Counter(static_cast<double>(minor_faults() - before) / requests);
}

template <std::size_t (*Serve)(const Entry&)>
void one_entry(benchmark::State& state, std::size_t index) {
  const Entry& e = table()[index];
  std::size_t bytes = 0;
  const long faults = minor_faults();
  for (auto _ : state) bytes += Serve(e);
  count_faults(state, faults, static_cast<double>(state.iterations()));
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["requests"] = benchmark::Counter(static_cast<double>(state.iterations()));
}

// One page load's worth: each file once.
template <std::size_t (*Serve)(const Entry&)>
void whole_table(benchmark::State& state) {
  std::size_t bytes = 0;
  const long faults = minor_faults();
  for (auto _ : state) {
    for (const Entry& e : table()) bytes += Serve(e);
  }
  count_faults(state, faults, static_cast<double>(state.iterations()) * static_cast<double>(table().size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["requests"] = benchmark::Counter(
      static_cast<double>(state.iterations() * static_cast<benchmark::IterationCount>(table().size())));
}

// Shows the usual console table and keeps each benchmark's median CPU time:
// on a machine shared with other work, wall-clock time mostly measures the
// neighbours.
class MedianReporter final : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> median_ns;
  std::map<std::string, double> median_faults;  // per request

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.aggregate_name != "median") continue;
      median_ns[run.run_name.str()] = run.GetAdjustedCPUTime();
      const auto faults = run.counters.find("faults");
      if (faults != run.counters.end()) median_faults[run.run_name.str()] = faults->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

void summarise(const MedianReporter& reporter) {
  const auto& m = reporter.median_ns;
  auto at = [&m](const std::string& name) {
    const auto it = m.find(name);
    return it == m.end() ? 0.0 : it->second;
  };
  auto faults = [&reporter](const std::string& name) {
    const auto it = reporter.median_faults.find(name);
    return it == reporter.median_faults.end() ? 0.0 : it->second;
  };
  // The console table ends in a colour reset without a line break; the figures
  // start on a line of their own so that scripts/bench finds the first one.
  std::printf("\n");
  std::size_t stored = 0, bytes = 0;
  for (const Entry& e : table()) {
    stored += e.stored->size;
    bytes += e.decoded_size;
    const std::string key = e.stored->key;
    const double h = at("handler" + key), b = at("bare" + key), l = at("library" + key);
    if (h <= 0 || b <= 0) continue;  // filtered out
    std::printf(
        "content-entry key=%s stored=%zu bytes=%zu handler_ns=%.0f bare_ns=%.0f ratio=%.3f handler_faults=%.2f "
        "bare_faults=%.2f library_ns=%.0f library_faults=%.2f\n",
        e.stored->key, e.stored->size, e.decoded_size, h, b, h / b, faults("handler" + key), faults("bare" + key), l,
        faults("library" + key));
  }
  const double h = at("handler/table"), b = at("bare/table"), l = at("library/table");
  if (h <= 0 || b <= 0) return;
  const double requests = static_cast<double>(table().size());
  // bytes per nanosecond is GB/s; times 1000 gives MB/s (10^6 bytes).
  std::printf(
      "content handler_mb_s=%.1f bare_mb_s=%.1f handler_ns_per_request=%.0f bare_ns_per_request=%.0f "
      "ratio=%.3f files=%zu stored_bytes=%zu bytes=%zu handler_faults=%.2f bare_faults=%.2f "
      "library_ns_per_request=%.0f library_ratio=%.3f library_faults=%.2f\n",
      static_cast<double>(bytes) / h * 1000, static_cast<double>(bytes) / b * 1000, h / requests, b / requests, h / b,
      table().size(), stored, bytes, faults("handler/table"), faults("bare/table"), l / requests, l > 0 ? h / l : 0.0,
      faults("library/table"));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("handler/table", whole_table<serve>)->Unit(benchmark::kNanosecond);
  benchmark::RegisterBenchmark("bare/table", whole_table<bare>)->Unit(benchmark::kNanosecond);
  benchmark::RegisterBenchmark("library/table", whole_table<library>)->Unit(benchmark::kNanosecond);
  for (std::size_t i = 0; i < table().size(); ++i) {
    const std::string key = table()[i].stored->key;
    benchmark::RegisterBenchmark(("handler" + key).c_str(), one_entry<serve>, i)->Unit(benchmark::kNanosecond);
    benchmark::RegisterBenchmark(("bare" + key).c_str(), one_entry<bare>, i)->Unit(benchmark::kNanosecond);
    benchmark::RegisterBenchmark(("library" + key).c_str(), one_entry<library>, i)->Unit(benchmark::kNanosecond);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  summarise(reporter);
  benchmark::Shutdown();
  return 0;
}
