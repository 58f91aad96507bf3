// A writer for the crash tests: appends numbered rows through the write-behind appender (with its
// journal) as fast as it can until it is killed, and after each accepted submission stores how
// many were accepted in a shared counter file, so that the test knows what must survive.
//
//   journal_crash_writer <folder> <counter file> <first id>
//
// Tables in the folder: log.parquet (every row, append) and latest.parquet (every third row,
// upsert on the key k = id % 7). Flushes are frequent, so kills land in merges and journal
// compactions as well as between submissions.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/console.h"
#include "core/record_table.h"
#include "storage/write_behind_appender.h"

namespace {

skv::RecordTable row_of(std::int64_t id) {
  skv::Record r{{"id", id},
                {"v", static_cast<double>(id) / 4.0},
                {"t", "row " + std::to_string(id)},
                {"ts", skv::Timestamp{1'700'000'000'000'000 + id}},
                {"b", id % 2 == 0},
                {"k", id % 7},
                {"none", skv::Value()}};
  return skv::RecordTable::from_record(r);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: journal_crash_writer <folder> <counter file> <first id>\n");
    return 2;
  }
  const std::string folder = argv[1];
  const int fd = ::open(argv[2], O_RDWR);
  if (fd < 0) return 1;
  void* mem = ::mmap(nullptr, sizeof(std::uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (mem == MAP_FAILED) return 1;
  auto* accepted = static_cast<std::uint64_t*>(mem);
  const std::int64_t first = std::atoll(argv[3]);

  skv::console::Capture quiet;  // "Recovered ..." lines are the test's to check, not to print
  skv::WriteBehindOptions options;
  options.max_delay = std::chrono::milliseconds(15);
  options.min_batch = 40;
  skv::WriteBehindAppender appender(options);
  const skv::WriteBehindTarget log{folder + "/log.parquet"};
  const skv::WriteBehindTarget latest{folder + "/latest.parquet", skv::MergePolicy::upsert("k")};
  for (std::int64_t id = first;; ++id) {
    const skv::RecordTable row = row_of(id);
    if (!appender.submit(log, row)) return 1;
    if (id % 3 == 0 && !appender.submit(latest, row)) return 1;
    __atomic_store_n(accepted, static_cast<std::uint64_t>(id - first + 1), __ATOMIC_SEQ_CST);
    if (id % 50 == 0) ::usleep(200);  // let the writer thread in on a busy machine
  }
}
