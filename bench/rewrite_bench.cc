// Times one rewrite of DIR/data.txt into DIR/data2.txt through the program's
// own raw files on the real file system, and reports the peak resident set.
//
//   rewrite_bench DIR
//
// Prints "seconds <wall time> maxrss_kib <peak RSS>" on one line.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "app/normalise.h"
#include "services/posix_file_system.h"
#include "services/raw_files.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  wos::PosixFileSystem fs(argv[1]);
  wos::RawFiles files(fs);
  auto start = std::chrono::steady_clock::now();
  int in = files.FOPEN("data.txt");
  if (in < 0) {
    std::fprintf(stderr, "%s: cannot open data.txt in %s\n", argv[0], argv[1]);
    return 1;
  }
  files.FERASE("data2.txt");
  int out = files.FCREATE("data2.txt");
  wos::RewriteDownload(files, in, out);
  files.FCLOSE(in);
  bool ok = files.FCLOSE(out);
  double seconds = std::chrono::duration<double>(
                       std::chrono::steady_clock::now() - start).count();
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  std::printf("seconds %.3f maxrss_kib %ld\n", seconds, usage.ru_maxrss);
  return ok ? 0 : 1;
}
