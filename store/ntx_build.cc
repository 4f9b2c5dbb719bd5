// Bulk build of an index tree (see ntx_build.h; the page layout is at the top
// of ntx_format.cc).
//
// The pairs are sorted in bounded memory (sorted_runs.h: runs of at most
// limits.run_bytes, spilled and merged limits.fan_in at a time; equal keys
// keep entry order). Then the tree is written: with the entry count n
// known, the shape is fixed before the first page is written (smallest
// height that holds n, each node with the fewest children that hold its
// share but at least M / 2 entries below the root, shares as even as
// possible), and the pages are written in post order through one buffer.
#include "store/ntx_build.h"

#include <algorithm>
#include <string>
#include <vector>

#include "services/error.h"
#include "services/subcodes.h"
#include "store/ntx_format.h"
#include "store/seq_writer.h"
#include "store/sorted_runs.h"

namespace wos::ntx {
namespace {

constexpr size_t kPageBufferBytes = size_t{64} << 10;

// (M + 1)^t - 1, the most entries a tree of t levels holds (capped).
uint64_t Capacity(int max_entries, int levels) {
  constexpr uint64_t kCap = uint64_t{1} << 62;
  uint64_t power = 1;
  for (int i = 0; i < levels; ++i) {
    if (power > kCap / (max_entries + 1)) return kCap;
    power *= max_entries + 1;
  }
  return power - 1;
}

// Writes the pages of a tree of known entry count in post order.
class TreeWriter {
 public:
  TreeWriter(File& file, int key_length, SortedRuns& in)
      : key_length_(key_length),
        max_entries_(NtxMaxEntries(key_length)),
        in_(in),
        out_(file, kPageSize, kPageBufferBytes),
        page_(kPageSize) {}

  StoreStatus Write(uint64_t count, BuildResult* result) {
    int height = 1;
    while (Capacity(max_entries_, height) < count) ++height;
    nodes_.resize(height + 1);
    const uint32_t root = Emit(height, count, true);
    if (status_.ok()) status_ = out_.Flush();
    if (!status_.ok()) return status_;
    result->root = root;
    result->file_end = out_.end();
    result->height = height;
    result->entries = count;
    return StoreStatus::Ok();
  }

 private:
  // Writes a subtree of `levels` levels holding `count` entries; its root
  // page offset, or 0 on a failure. Below the root, `count` is at least
  // (M / 2 + 1)^levels - 1, so that every page gets at least M / 2 entries.
  uint32_t Emit(int levels, uint64_t count, bool root) {
    Node& node = nodes_[levels];
    node.child.clear();
    node.recno.clear();
    node.keys.clear();
    if (levels == 1) {
      for (uint64_t i = 0; i < count; ++i) {
        if (!Take(&node)) return 0;
        node.child.push_back(0);
      }
      node.child.push_back(0);
      return Finish(node);
    }
    // The fewest children that hold the entries, but at least M / 2 entries
    // in every page below the root; the shares then fit their subtrees.
    const uint64_t child_cap = Capacity(max_entries_, levels - 1);
    const uint64_t least = root ? 2 : max_entries_ / 2 + 1;
    const uint64_t children = std::max<uint64_t>(least, (count + 1 + child_cap) / (child_cap + 1));
    const uint64_t below = count - (children - 1);
    const uint64_t share = below / children;
    const uint64_t extra = below % children;
    for (uint64_t i = 0; i < children; ++i) {
      const uint32_t child = Emit(levels - 1, share + (i < extra ? 1 : 0), false);
      if (child == 0) return 0;
      node.child.push_back(child);  // the lower levels used only their own nodes
      if (i + 1 < children && !Take(&node)) return 0;
    }
    return Finish(node);
  }

  bool Take(Node* node) {
    const uint8_t* key;
    uint32_t recno;
    if (!in_.Next(&key, &recno)) {
      status_ = in_.status().ok() ? StoreStatus::Fail(kErrRead, kSubRead) : in_.status();
      return false;
    }
    node->keys.append(reinterpret_cast<const char*>(key), key_length_);
    node->recno.push_back(recno);
    return true;
  }

  uint32_t Finish(const Node& node) {
    const uint64_t offset = out_.end();
    if (offset + kPageSize > UINT32_MAX) {
      status_ = StoreStatus::Fail(kErrWrite, kSubWrite);
      return 0;
    }
    EncodeNode(node, key_length_, max_entries_, page_.data());
    status_ = out_.Append(page_.data(), kPageSize);
    return status_.ok() ? static_cast<uint32_t>(offset) : 0;
  }

  int key_length_;
  int max_entries_;
  SortedRuns& in_;
  SeqWriter out_;
  std::vector<uint8_t> page_;
  std::vector<Node> nodes_;  // one scratch node per level
  StoreStatus status_;
};

}  // namespace

StoreStatus BuildTree(FileSystem& fs, File& file, int key_length, bool unique,
                      const NtxEntrySource& source, const NtxBuildLimits& limits,
                      BuildResult* result) {
  SortedRuns sorted(fs, key_length, unique, limits.run_bytes, limits.fan_in);
  std::string key;
  uint32_t recno = 0;
  while (source(&key, &recno)) {
    key.resize(key_length, ' ');
    StoreStatus st = sorted.Add(reinterpret_cast<const uint8_t*>(key.data()), recno);
    if (!st.ok()) return st;
  }
  StoreStatus st = sorted.Finish();
  if (!st.ok()) return st;
  uint64_t count = 0;  // the count of entries fixes the shape of the tree
  st = sorted.Count(&count);
  if (!st.ok()) return st;
  TreeWriter writer(file, key_length, sorted);
  return writer.Write(count, result);
}

}  // namespace wos::ntx
