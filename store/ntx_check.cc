// Index file checker (see ntx_check.h; layout at the top of ntx_format.cc).
#include "store/ntx_check.h"

#include <algorithm>
#include <cstring>

#include "store/ntx_format.h"

namespace wos {
namespace {

using ntx::kPageSize;

// Walks the tree, then the free chain, over one shared set of seen pages, so a page that is both
// in the tree and free counts as reached twice. Faults travel back as false through each level,
// and what was gathered until then stays in the report.
class Walker {
 public:
  Walker(std::string_view bytes, const ntx::Header& header, NtxCheckReport* report)
      : bytes_(bytes), header_(header), report_(*report), seen_(bytes.size() / kPageSize, false) {}

  // Walks the subtree at `offset`; its keys must lie within [lo, hi] (a null
  // bound is open). False at the first fault (report_.fault set).
  bool Walk(uint32_t offset, int depth, const std::string* lo, const std::string* hi) {
    const std::string at = " (page " + std::to_string(offset) + ")";
    // The root is at depth 0, so depths 0 to 39 pass; this also bounds the recursion.
    if (depth >= ntx::kMaxHeight) return Fault("tree deeper than any sound tree" + at);
    if (!Claim(offset, at)) return false;
    ntx::Node node;
    const std::string bad =
        ntx::DecodeNode(Page(offset), header_.key_length, header_.max_entries, &node);
    if (!bad.empty()) return Fault(bad + at);
    // A decoded node has k + 1 children, so the list is never empty, and after this test a single
    // zero means that all are zero.
    const size_t zeros = static_cast<size_t>(std::count(node.child.begin(), node.child.end(), 0u));
    if (zeros != 0 && zeros != node.child.size()) {
      return Fault("page mixes leaf and inner children" + at);
    }
    const bool leaf = zeros != 0;
    ++report_.tree_pages;
    // A low fill is only recorded, not a fault; the root is exempt.
    if (depth > 0 && (report_.min_fill < 0 || node.count() < report_.min_fill)) {
      report_.min_fill = node.count();
    }
    if (leaf) {
      // Height 0 means no leaf was reached yet: the leftmost leaf sets the height that the others
      // must match.
      if (report_.height == 0) report_.height = depth + 1;
      if (report_.height != depth + 1) return Fault("leaves at different depths" + at);
    }
    const size_t L = static_cast<size_t>(header_.key_length);
    std::string sep;
    const std::string* left = lo;
    for (int i = 0; i <= node.count(); ++i) {
      const std::string* right = hi;
      if (i < node.count()) {
        sep.assign(node.keys, i * L, L);
        right = &sep;
      }
      if (!leaf) {
        // left may point into report_.entries, which can reallocate as the child's walk appends to
        // it, so the child gets a copy. right can stay a pointer, since sep does not change during
        // that call.
        std::string left_copy = left != nullptr ? *left : std::string();
        if (!Walk(node.child[i], depth + 1, left != nullptr ? &left_copy : nullptr, right)) {
          return false;
        }
      }
      if (i == node.count()) break;
      // A key equal to a bound passes, because a run of equal keys may extend across a separator;
      // Emit rejects equals in a unique index.
      if ((lo != nullptr && sep < *lo) || (hi != nullptr && sep > *hi)) {
        return Fault("key outside the range of its subtree" + at);
      }
      if (!Emit(sep, node.recno[i], at)) return false;
      left = &report_.entries.back().key;
    }
    return true;
  }

  // Follows child 0 of each page until a 0 link. A chain that loops ends at Claim, as its page was
  // already seen.
  bool WalkFreeList(uint32_t offset) {
    while (offset != 0) {
      const std::string at = " (free page " + std::to_string(offset) + ")";
      if (!Claim(offset, at)) return false;
      ++report_.free_pages;
      ntx::Node node;
      const std::string bad =
          ntx::DecodeNode(Page(offset), header_.key_length, header_.max_entries, &node);
      if (!bad.empty()) return Fault(bad + at);
      offset = node.child[0];
    }
    return true;
  }

  // Meaningful only after both walks. Element 0 is the header, which is never claimed: with 6
  // pages, 3 in the tree and 1 free, the result is 1.
  uint64_t Unclaimed() const {
    return static_cast<uint64_t>(std::count(seen_.begin() + 1, seen_.end(), false));
  }

 private:
  const uint8_t* Page(uint32_t offset) const {
    return reinterpret_cast<const uint8_t*>(bytes_.data()) + offset;
  }

  bool Fault(const std::string& text) {
    report_.fault = text;
    return false;
  }

  // The range test must come first, since it keeps the index into seen_ valid and the later page
  // read inside the bytes.
  bool Claim(uint32_t offset, const std::string& at) {
    if (!ntx::IsPageOffset(offset, bytes_.size())) return Fault("page outside the file" + at);
    if (seen_[offset / kPageSize]) return Fault("page reached twice" + at);
    seen_[offset / kPageSize] = true;
    return true;
  }

  // Called in key order, so comparing with the last entry alone proves the order of the whole
  // walk. The record numbers of equal keys are not compared.
  bool Emit(const std::string& key, uint32_t recno, const std::string& at) {
    if (recno == 0) return Fault("record number 0" + at);
    if (!report_.entries.empty()) {
      const std::string& prev = report_.entries.back().key;
      if (key < prev) return Fault("keys out of order" + at);
      if (header_.unique && key == prev) return Fault("equal keys in a unique index" + at);
    }
    report_.entries.push_back({key, recno});
    return true;
  }

  std::string_view bytes_;
  const ntx::Header& header_;
  NtxCheckReport& report_;
  std::vector<bool> seen_;
};

// The header bytes that only hold zeros in a sound file.
std::string CheckReservedBytes(const uint8_t* page, const ntx::Header& header) {
  // The decoded text ends at its first 0x00, so this finds bytes left after it: a text of 5
  // characters has bytes 27 to 277 checked.
  for (int i = 22 + static_cast<int>(header.key_text.size()); i < 22 + ntx::kKeyTextSize; ++i) {
    if (page[i] != 0) return "key text not 0x00-filled";
  }
  if (header.key_text.empty()) return "empty key text";
  for (int i = 279; i < kPageSize; ++i) {
    if (page[i] != 0) return "reserved header byte " + std::to_string(i) + " not 0";
  }
  return "";
}

}  // namespace

NtxCheckReport CheckNtxBytes(std::string_view bytes) {
  NtxCheckReport report;
  if (bytes.size() < static_cast<size_t>(kPageSize)) {
    report.fault = "file shorter than a page";
    return report;
  }
  if (bytes.size() % kPageSize != 0) {
    report.fault = "file size not a whole number of pages";
    return report;
  }
  if (bytes.size() > UINT32_MAX) {
    report.fault = "file too large";
    return report;
  }
  const auto* page = reinterpret_cast<const uint8_t*>(bytes.data());
  ntx::Header header;
  report.fault = ntx::DecodeHeader(page, bytes.size(), &header);
  if (!report.ok()) return report;
  // Copied before the remaining checks, so a report with a later fault still shows the header's
  // values.
  report.key_length = header.key_length;
  report.max_entries = header.max_entries;
  report.unique = header.unique;
  report.key_text = header.key_text;
  report.change_counter = header.change_counter;
  report.fault = CheckReservedBytes(page, header);
  if (!report.ok()) return report;
  Walker walker(bytes, header, &report);
  if (!walker.Walk(header.root, 0, nullptr, nullptr)) return report;
  if (!walker.WalkFreeList(header.free_page)) return report;
  report.unreferenced_pages = walker.Unclaimed();
  return report;
}

NtxCheckReport CheckNtxFile(FileSystem& fs, const std::string& name) {
  if (!fs.IsPlainFile(name)) {
    NtxCheckReport report;
    report.fault = "cannot read the file";
    return report;
  }
  return CheckNtxBytes(ReadWholeFile(fs, name));
}

}  // namespace wos
