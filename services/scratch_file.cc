/*
 * Probes numbered names until one can be created, then owns that file until the destructor closes
 * and removes it.
 */
#include "services/scratch_file.h"

#include <utility>

namespace wos {

std::unique_ptr<ScratchFile> ScratchFile::Create(FileSystem& fs, const std::string& prefix,
                                                 int* next, int* os_code) {
  for (;;) {
    std::string name = prefix + std::to_string((*next)++) + ".tmp";
    if (fs.IsPlainFile(name)) continue;
    std::unique_ptr<File> file = fs.Open(name, OpenMode::kCreateScratch, os_code);
    if (file) return std::unique_ptr<ScratchFile>(new ScratchFile(fs, std::move(name), std::move(file)));
    // The name is still free, so the create failed for another reason and retrying could loop
    // forever.
    if (!fs.IsPlainFile(name)) return nullptr;
  }
}

ScratchFile::~ScratchFile() {
  file_.reset();
  int os_code = 0;
  (void)fs_.Remove(name_, &os_code);
}

}  // namespace wos
