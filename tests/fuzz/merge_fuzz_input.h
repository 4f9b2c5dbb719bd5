// Feeds arbitrary bytes to the merge of downloads as one or two input files
// and, optionally, an existing data.txt of the run's folder, all in memory,
// and compares what the merge did with a plain reading of the same bytes:
// the whole text split into lines, the records cut out, a repeated UT
// dropped. Shared by the fuzz target and the corpus replay test.
//
// Input: a flags byte (bit 0: --force), then the parts separated by
// kMergeFuzzSplit: the first input, the second input, the existing
// data.txt (at most three parts; a later separator belongs to the third).
#ifndef WOSDB_TESTS_FUZZ_MERGE_FUZZ_INPUT_H_
#define WOSDB_TESTS_FUZZ_MERGE_FUZZ_INPUT_H_

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/input_check.h"
#include "app/merge_downloads.h"
#include "services/input_files.h"
#include "services/mem_file_system.h"

namespace wos::fuzz {

inline constexpr std::string_view kMergeFuzzSplit = "\n~~~\n";

struct MergeFuzzCase {
  bool force = false;
  std::vector<std::string> inputs;  // one or two files
  bool has_existing = false;
  std::string existing;             // data.txt already in the folder
};

inline MergeFuzzCase SplitMergeInput(const uint8_t* data, size_t size) {
  MergeFuzzCase c;
  if (size == 0) {
    c.inputs.emplace_back();
    return c;
  }
  c.force = (data[0] & 1) != 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::vector<std::string> parts;
  while (parts.size() < 2) {
    const size_t at = rest.find(kMergeFuzzSplit);
    if (at == std::string_view::npos) break;
    parts.emplace_back(rest.substr(0, at));
    rest.remove_prefix(at + kMergeFuzzSplit.size());
  }
  parts.emplace_back(rest);
  if (parts.size() == 3) {
    c.has_existing = true;
    c.existing = std::move(parts[2]);
    parts.pop_back();
  }
  c.inputs = std::move(parts);
  return c;
}

// The merge as its header describes it, on whole strings.
struct ModelMerge {
  std::string bytes;  // the expected data.txt
  std::vector<int64_t> records, duplicates, without_ut;
};

inline std::string_view ModelTrimmed(std::string_view s) {
  const size_t start = s.find_first_not_of(' ');
  if (start == std::string_view::npos) return {};
  return s.substr(start, s.find_last_not_of(' ') - start + 1);
}

// A line of this many bytes or more (its CR counted, not its LF) does not
// fit the merge's read block: its UT line gives no accession number.
inline constexpr size_t kModelBlock = 64 * 1024;

struct ModelLine {
  std::string_view text;
  bool fits = true;
};

// The lines of a file: a leading UTF-8 byte-order mark skipped, lines split
// at LF, one CR before the LF (or at the end of the file) removed.
inline std::vector<ModelLine> ModelLines(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<ModelLine> lines;
  while (!text.empty()) {
    const size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
    const bool fits = line.size() < kModelBlock;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back({line, fits});
  }
  return lines;
}

inline ModelMerge ModelOf(const std::vector<std::string>& inputs) {
  ModelMerge m;
  std::set<std::string> seen;
  for (size_t i = 0; i < inputs.size(); ++i) {
    int64_t records = 0, duplicates = 0, without_ut = 0;
    std::vector<std::string_view> record;
    std::string ut;
    bool in_record = false;
    bool in_header = i == 0;
    auto end_record = [&] {
      in_record = false;
      ++records;
      if (ut.empty()) {
        ++without_ut;
      } else if (!seen.insert(ut).second) {
        ++duplicates;
        return;
      }
      for (std::string_view line : record) m.bytes.append(line).append("\r\n");
      m.bytes += "\r\n";
    };
    for (const auto& [line, fits] : ModelLines(inputs[i])) {
      if (line.substr(0, 3) == "PT ") {
        if (in_record) end_record();
        in_record = true;
        in_header = false;
        record.clear();
        ut.clear();
      } else if (ModelTrimmed(line) == "EF") {
        break;
      }
      if (in_record) {
        record.push_back(line);
        if (ut.empty() && fits && line.substr(0, 3) == "UT ") ut = std::string(ModelTrimmed(line.substr(3)));
        if (ModelTrimmed(line) == "ER") end_record();
      } else if (in_header && !ModelTrimmed(line).empty()) {
        m.bytes.append(line).append("\r\n");
      }
    }
    if (in_record) end_record();
    m.records.push_back(records);
    m.duplicates.push_back(duplicates);
    m.without_ut.push_back(without_ut);
  }
  m.bytes += "EF";
  return m;
}

// Runs the input; returns "" or a description of what went wrong.
inline std::string FuzzMergeInput(const uint8_t* data, size_t size) {
  const MergeFuzzCase c = SplitMergeInput(data, size);
  MemInputFiles inputs;
  MergeRequest request;
  request.run_download_path = "run/data.txt";
  bool refused = false;
  for (size_t i = 0; i < c.inputs.size(); ++i) {
    const std::string path = "in" + std::to_string(i) + ".txt";
    inputs.SetFile(path, c.inputs[i]);
    request.inputs.push_back(path);
    refused = refused || LookAt(inputs, path) != InputLook::kDownload;
  }
  const ModelMerge model = ModelOf(c.inputs);

  // A fresh folder, then one that holds `existing`.
  for (bool with_existing : {false, true}) {
    if (with_existing && !c.has_existing) break;
    MemFileSystem folder;
    if (with_existing) folder.SetFile("data.txt", c.existing);
    request.force = with_existing && c.force;
    const MergeOutcome outcome = MergeDownloads(inputs, folder, request);
    const std::string where = with_existing ? "with data.txt: " : "fresh: ";
    const std::vector<std::string> files = folder.ListPlainFiles();
    if (files.size() != (with_existing || outcome.status == MergeOutcome::Status::kWritten ? 1u : 0u)) {
      return where + "files other than data.txt written";
    }
    using Status = MergeOutcome::Status;
    Status expected = Status::kWritten;
    if (refused) {
      expected = Status::kRefused;
    } else if (with_existing && !c.force) {
      expected = c.existing == model.bytes ? Status::kUnchanged : Status::kRefused;
    }
    if (outcome.status != expected) {
      return where + "status " + std::to_string(static_cast<int>(outcome.status)) + ", expected " +
             std::to_string(static_cast<int>(expected)) + " (" + outcome.message + ")";
    }
    const std::string after = folder.GetFile("data.txt");
    if (expected == Status::kWritten) {
      if (after != model.bytes) return where + "merged bytes differ from the model";
    } else if (with_existing && after != c.existing) {
      return where + "the existing data.txt was changed";
    }
    if (expected == Status::kRefused) {
      if (outcome.message.empty() || outcome.message.find('\n') != std::string::npos) {
        return where + "a refusal without its one-line message";
      }
      continue;
    }
    if (outcome.counts.size() != c.inputs.size()) return where + "counts of the wrong number of inputs";
    for (size_t i = 0; i < c.inputs.size(); ++i) {
      const InputCounts& n = outcome.counts[i];
      if (n.records != model.records[i] || n.duplicates != model.duplicates[i] ||
          n.without_ut != model.without_ut[i] ||
          n.duplicate_records.size() != static_cast<size_t>(n.duplicates)) {
        return where + "counts of input " + std::to_string(i) + " differ from the model";
      }
    }
  }
  return "";
}

}  // namespace wos::fuzz

#endif  // WOSDB_TESTS_FUZZ_MERGE_FUZZ_INPUT_H_
