// Appends 2,000,000 records of the line-table layout (C 210, C 3) through
// the work areas and visits them all (reading both fields), side by side
// with dd writing and reading the same number of bytes in 64 KB blocks.
// Prints the median of 3 runs of each and the ratios.
//
//   store_bench [records] [directory]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_timing.h"
#include "services/error.h"
#include "services/posix_file_system.h"
#include "services/settings.h"
#include "store/table_file.h"
#include "store/work_areas.h"

namespace {

using wos::bench::Median;
using wos::bench::Seconds;

class QuitOnError : public wos::ErrorHandler {
 public:
  wos::Choice Raise(const wos::ErrorInfo& info) override {
    std::fprintf(stderr, "%s\n", wos::ComposeMessage(info).c_str());
    std::exit(1);
  }
};

void Shell(const std::string& command) {
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const long records = argc > 1 ? std::atol(argv[1]) : 2000000;
  const std::string dir =
      argc > 2 ? argv[2] : (std::filesystem::temp_directory_path() / "wosdb_store_bench").string();
  std::filesystem::create_directories(dir);
  const long long bytes = 98LL + 214LL * records + 1;
  const long long blocks = (bytes + 65535) / 65536;
  wos::PosixFileSystem fs(dir);
  wos::Settings settings;
  QuitOnError errors;
  const std::string line(202, 'x');
  std::vector<double> append, visit, dd_write, dd_read;
  size_t checksum = 0;
  for (int run = 0; run < 3; ++run) {
    wos::StoreFailure failure;
    if (!wos::TableFile::Create(fs, "data", {{"DATA", 'C', 210, 0, 0}, {"FIELDN", 'C', 3, 0, 0}},
                                &failure)) {
      std::fprintf(stderr, "cannot create the table in %s\n", dir.c_str());
      return 1;
    }
    append.push_back(Seconds([&] {
      wos::WorkAreas db(fs, errors, settings);
      db.DBUSEAREA("data");
      for (long i = 0; i < records; ++i) {
        db.DBAPPEND();
        db.Put("data", line);
        db.Put("fieldn", "PT ");
      }
      db.DBCLOSEAREA();
    }));
    visit.push_back(Seconds([&] {
      wos::WorkAreas db(fs, errors, settings);
      db.DBUSEAREA("data");
      // StrView reads a field in place; each view is used before the next
      // call on the work areas, as its contract asks.
      for (db.DBGOTOP(); !db.Eof(); db.DBSKIP(1)) {
        checksum += db.StrView("data").size();
        checksum += static_cast<unsigned char>(db.StrView("fieldn")[0]);
      }
      db.DBCLOSEAREA();
    }));
    const std::string f = dir + "/dd.bin";
    dd_write.push_back(Seconds([&] {
      Shell("dd if=/dev/zero of=" + f + " bs=64k count=" + std::to_string(blocks) +
            " status=none");
    }));
    dd_read.push_back(Seconds([&] { Shell("dd if=" + f + " of=/dev/null bs=64k status=none"); }));
  }
  const double a = Median(append), v = Median(visit), w = Median(dd_write), r = Median(dd_read);
  std::printf("records %ld, table bytes %lld, dd: %lld blocks of 64 KB (median of 3)\n", records,
              bytes, blocks);
  std::printf("append  %.3f s   dd write %.3f s   ratio %.2f\n", a, w, a / w);
  std::printf("visit   %.3f s   dd read  %.3f s   ratio %.2f\n", v, r, v / r);
  std::printf("total   %.3f s   dd       %.3f s   ratio %.2f   (checksum %zu)\n", a + v, w + r,
              (a + v) / (w + r), checksum);
  std::filesystem::remove_all(dir);
  return 0;
}
