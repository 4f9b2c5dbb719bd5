#include "app/network_step.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <future>
#include <numeric>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "app/field_slot.h"
#include "app/network_files.h"
#include "app/network_options.h"
#include "app/networks_ahead.h"
#include "app/report_page.h"
#include "app/run_options.h"
#include "services/bit_mix.h"
#include "services/string_hash.h"
#include "services/value.h"
#include "store/dbf_format.h"
#include "store/sorted_runs.h"

namespace wos {

namespace {

// The matrix table's fields: N(12,3).
constexpr int kShareWidth = 12;
constexpr int kShareDecimals = 3;

std::string_view TrimBoth(std::string_view s) {
  s = Trimmed(s);
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return s;
}

// The value a node holds in a publication of `n` addresses when `count` of
// them are its own: the share added `count` times to a field that starts
// blank, through the field's text as the matrix fill stores it.
double StoredValue(int64_t n, int64_t count, int decimals) {
  const Number share = Div(Number::Int(1), Number::Int(n), decimals);
  char field[kShareWidth];
  std::fill(field, field + kShareWidth, ' ');
  Number v = DecodeNumber(std::string_view(field, kShareWidth), kShareDecimals);
  for (int64_t k = 0; k < count; ++k) {
    EncodeNumber(field, kShareWidth, kShareDecimals, Add(v, share));
    v = DecodeNumber(std::string_view(field, kShareWidth), kShareDecimals);
  }
  return v.AsDouble();
}

// The sums of one network while the publications are added.
struct NodeSums {
  std::string label;
  std::string readable;
  int64_t first_record = 0;  // the record the readable form is from
  bool unnamed = false;      // the node of the empty name
  int64_t publications = 0;
  double fractional = 0;
  double sum_of_squares = 0;
};

struct PairSums {
  int64_t shared = 0;
  double cooccurrence = 0;
};

// The sums of every pair, by the pair's key (two node ids), in one array
// with open addressing: one probe per pair of a publication, no allocation
// per pair.
class PairTable {
 public:
  PairSums& At(uint64_t key) {
    if ((used_ + 1) * 4 > slots_.size() * 3) Grow();
    Slot* slot = Find(key);
    if (slot->key == kEmpty) {
      slot->key = key;
      ++used_;
    }
    return slot->sums;
  }
  size_t size() const { return used_; }
  template <typename Visit>
  void ForEach(Visit visit) const {
    for (const Slot& s : slots_) {
      if (s.key != kEmpty) visit(s.key, s.sums);
    }
  }
  void clear() {
    slots_.clear();
    used_ = 0;
  }

 private:
  // Node ids are below 2^31, so no pair has this key.
  static constexpr uint64_t kEmpty = ~uint64_t{0};
  struct Slot {
    uint64_t key = kEmpty;
    PairSums sums;
  };
  Slot* Find(uint64_t key) {
    const size_t mask = slots_.size() - 1;
    for (size_t i = MixBits(key) & mask;; i = (i + 1) & mask) {
      if (slots_[i].key == key || slots_[i].key == kEmpty) return &slots_[i];
    }
  }
  void Grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot());
    for (const Slot& s : old) {
      if (s.key != kEmpty) *Find(s.key) = s;
    }
  }

  std::vector<Slot> slots_;
  size_t used_ = 0;
};

class NetworkSums {
 public:
  NetworkSums(std::string kind, std::string empty_label)
      : kind_(std::move(kind)), empty_label_(std::move(empty_label)) {}

  // The id of the node `label` named by the address in `record`;
  // `readable` gives that address's readable form, kept from the node's
  // first record.
  template <typename Readable>
  int32_t Intern(std::string_view label, int64_t record, Readable readable) {
    auto it = ids_.find(label);
    if (it != ids_.end()) {
      Seen(it->second, record, readable);
      return it->second;
    }
    const int32_t id = static_cast<int32_t>(nodes_.size());
    NodeSums node;
    node.unnamed = label.empty();
    node.label = node.unnamed ? empty_label_ : std::string(label);
    node.readable = node.unnamed ? empty_label_ : std::string(readable());
    node.first_record = record;
    nodes_.push_back(std::move(node));
    ids_.emplace(std::string(label), id);
    return id;
  }

  // The node `id` named again, by the address in `record`.
  template <typename Readable>
  void Seen(int32_t id, int64_t record, Readable readable) {
    NodeSums& node = nodes_[id];
    if (record >= node.first_record) return;
    node.first_record = record;
    if (!node.unnamed) node.readable = std::string(readable());
  }

  // One publication: its nodes with their values (ids ascending, distinct).
  void AddPublication(const std::vector<std::pair<int32_t, double>>& values) {
    ++publications_;
    for (size_t a = 0; a < values.size(); ++a) {
      const auto [i, xi] = values[a];
      NodeSums& node = nodes_[i];
      ++node.publications;
      node.fractional += xi;
      node.sum_of_squares += xi * xi;
      for (size_t b = a + 1; b < values.size(); ++b) {
        PairSums& pair = pairs_.At(PairKey(i, values[b].first));
        ++pair.shared;
        pair.cooccurrence += xi * values[b].second;
      }
    }
  }

  Network Build(std::vector<std::string> left_out);

 private:
  static uint64_t PairKey(int32_t a, int32_t b) {
    return (static_cast<uint64_t>(a) << 32) | static_cast<uint32_t>(b);
  }

  std::string kind_;
  std::string empty_label_;
  std::unordered_map<std::string, int32_t, StringHash, std::equal_to<>> ids_;
  std::vector<NodeSums> nodes_;
  PairTable pairs_;
  int64_t publications_ = 0;
};

// Nodes in name order (unsigned bytes), edges by a, then b.
Network NetworkSums::Build(std::vector<std::string> left_out) {
  std::vector<int32_t> order(nodes_.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(),
            [this](int32_t x, int32_t y) { return nodes_[x].label < nodes_[y].label; });
  std::vector<int32_t> index(nodes_.size(), -1);
  Network net;
  net.kind = kind_;
  net.publications = publications_;
  net.left_out = std::move(left_out);
  for (int32_t id : order) {
    NodeSums& s = nodes_[id];
    // Named only by publications left out by the cap: not a node.
    if (s.publications == 0) continue;
    index[id] = static_cast<int32_t>(net.nodes.size());
    net.nodes.push_back({std::move(s.label), std::move(s.readable), s.publications,
                         s.fractional, s.sum_of_squares});
  }
  net.edges.reserve(pairs_.size());
  pairs_.ForEach([&](uint64_t key, const PairSums& sums) {
    int32_t a = index[static_cast<int32_t>(key >> 32)];
    int32_t b = index[static_cast<int32_t>(key & 0xffffffffu)];
    if (a > b) std::swap(a, b);
    const double qa = net.nodes[a].sum_of_squares, qb = net.nodes[b].sum_of_squares;
    // As the analysis: 0 when a column has no sum of squares.
    const double cosine = qa > 0 && qb > 0 ? sums.cooccurrence / std::sqrt(qa * qb) : 0.0;
    net.edges.push_back({a, b, sums.shared, sums.cooccurrence, cosine});
  });
  pairs_.clear();
  std::sort(net.edges.begin(), net.edges.end(), [](const NetworkEdge& x, const NetworkEdge& y) {
    return x.a != y.a ? x.a < y.a : x.b < y.b;
  });
  return net;
}

// The readable form of an institution: the address's part before its first
// comma, without the blanks around it.
std::string_view ReadableName(std::string_view address) {
  const size_t comma = address.find(',');
  return TrimBoth(address.substr(0, comma == std::string_view::npos ? 0 : comma));
}

// The key of an address's row in the sort that brings each publication's
// rows together in the order of the publications' keys as texts: the key
// text padded with zero bytes to its room, its length (2 bytes, highest
// first), then the institution id; the pair's number is the country id.
// Padding with zeros and then the length orders the texts as their bytes
// (unsigned), a prefix first. A publication's rows may come in any order
// among themselves: its values are taken as a multiset.
constexpr size_t kLengthBytes = 2;
constexpr size_t kIdBytes = sizeof(int32_t);
// Sort runs of 1 MB (about 30,000 addresses of keys of 8 bytes), merged 16
// at a time: the step holds about 2 MB of them whatever the download's size.
constexpr size_t kRowRunBytes = size_t{1} << 20;
constexpr int kRowFanIn = 16;

}  // namespace

struct NetworkBuilder::State {
  State(FileSystem& temps, const Thesaurus& t, int64_t cap, int d, size_t key)
      : thesaurus(t), max_per_publication(cap), decimals(d), key_bytes(key),
        institutions("institutions", kNoInstitution), countries("countries", kNoCountry),
        rows(temps, static_cast<int>(key + kLengthBytes + kIdBytes), false, kRowRunBytes,
             kRowFanIn),
        row_key(key + kLengthBytes + kIdBytes, 0) {}

  // The stored value of `count` addresses out of `n`, computed once: in a
  // table for the usual publication sizes, in a map beyond them.
  double Value(int64_t n, int64_t count) {
    if (n < kSmall) {
      double& v = small[static_cast<size_t>(n * kSmall + count)];
      if (v < 0) v = StoredValue(n, count, decimals);
      return v;
    }
    const uint64_t key = (static_cast<uint64_t>(n) << 32) | static_cast<uint64_t>(count);
    auto [it, added] = values.emplace(key, 0.0);
    if (added) it->second = StoredValue(n, count, decimals);
    return it->second;
  }

  // The distinct ids of `ids` with their values in a publication of n.
  void Values(std::vector<int32_t>& ids, int64_t n, std::vector<std::pair<int32_t, double>>& out) {
    std::sort(ids.begin(), ids.end());
    out.clear();
    for (size_t k = 0; k < ids.size();) {
      size_t end = k;
      while (end < ids.size() && ids[end] == ids[k]) ++end;
      out.emplace_back(ids[k], Value(n, static_cast<int64_t>(end - k)));
      k = end;
    }
  }

  // Adds the row of an address of publication `key` to the sort.
  void AddRow(std::string_view key, int32_t institution, int32_t country) {
    if (failed) return;
    key = key.substr(0, key_bytes);
    std::fill(row_key.begin(), row_key.end(), uint8_t{0});
    std::copy(key.begin(), key.end(), row_key.begin());
    row_key[key_bytes] = static_cast<uint8_t>(key.size() >> 8);
    row_key[key_bytes + 1] = static_cast<uint8_t>(key.size() & 0xff);
    std::memcpy(row_key.data() + key_bytes + kLengthBytes, &institution, kIdBytes);
    failed = !rows.Add(row_key.data(), static_cast<uint32_t>(country)).ok();
  }

  const Thesaurus& thesaurus;
  int64_t max_per_publication;
  int decimals;
  size_t key_bytes;
  NetworkSums institutions;
  NetworkSums countries;
  std::string last_name;
  int32_t last_institution = 0;
  SortedRuns rows;
  std::vector<uint8_t> row_key;
  bool failed = false;  // a temporary file of the sort failed
  static constexpr int64_t kSmall = 64;
  std::vector<double> small = std::vector<double>(kSmall * kSmall, -1.0);  // -1: not yet
  std::unordered_map<uint64_t, double> values;
};

NetworkBuilder::NetworkBuilder(FileSystem& temps, const Thesaurus& thesaurus,
                               int64_t max_per_publication, int decimals, size_t key_bytes)
    : state_(std::make_unique<State>(temps, thesaurus, max_per_publication, decimals,
                                     std::max<size_t>(key_bytes, 1))) {}

NetworkBuilder::~NetworkBuilder() = default;

void NetworkBuilder::Add(const NetworkAddress& a) {
  State& s = *state_;
  const bool first = s.rows.added() == 0;
  const int64_t record = a.record != 0 ? a.record : static_cast<int64_t>(s.rows.added()) + 1;
  const auto readable = [&a] { return ReadableName(a.address); };
  // Consecutive addresses at one institution: the name is looked up once.
  const std::string_view raw = Trimmed(a.institution);
  if (first || raw != s.last_name) {
    s.last_name.assign(raw);
    const std::string_view name = s.thesaurus.empty() ? raw : s.thesaurus.Apply(raw);
    s.last_institution = s.institutions.Intern(name, record, readable);
  } else {
    s.institutions.Seen(s.last_institution, record, readable);
  }
  const std::string_view country = Trimmed(a.country);
  const int32_t country_id =
      s.countries.Intern(country, record, [country] { return country; });
  s.AddRow(Trimmed(a.key), s.last_institution, country_id);
}

bool NetworkBuilder::Finish(std::vector<Network>* networks) {
  State& s = *state_;
  networks->clear();
  if (s.failed || !s.rows.Finish().ok()) return false;
  const size_t text_bytes = s.key_bytes + kLengthBytes;
  std::vector<uint8_t> current(text_bytes, 0);
  std::vector<std::string> left_out;
  std::vector<int32_t> institutions, countries;
  std::vector<std::pair<int32_t, double>> values;
  // One publication's rows, gathered: its values into both networks, or
  // its key into the list of those the cap leaves out.
  const auto publication = [&] {
    const int64_t n = static_cast<int64_t>(institutions.size());
    s.Values(institutions, n, values);
    if (s.max_per_publication > 0 && static_cast<int64_t>(values.size()) > s.max_per_publication) {
      const size_t length = (size_t{current[s.key_bytes]} << 8) | current[s.key_bytes + 1];
      left_out.emplace_back(reinterpret_cast<const char*>(current.data()), length);
      return;
    }
    s.institutions.AddPublication(values);
    s.Values(countries, n, values);
    s.countries.AddPublication(values);
  };
  const uint8_t* key = nullptr;
  uint32_t country = 0;
  while (s.rows.Next(&key, &country)) {
    if (!institutions.empty() && !std::equal(current.begin(), current.end(), key)) {
      publication();
      institutions.clear();
      countries.clear();
    }
    if (institutions.empty()) std::copy(key, key + text_bytes, current.begin());
    int32_t institution = 0;
    std::memcpy(&institution, key + text_bytes, kIdBytes);
    institutions.push_back(institution);
    countries.push_back(static_cast<int32_t>(country));
  }
  if (!s.rows.status().ok()) return false;
  if (!institutions.empty()) publication();
  networks->push_back(s.institutions.Build(left_out));
  networks->push_back(s.countries.Build(std::move(left_out)));
  return true;
}

Network FilterNetwork(const Network& full, const NetworkOptions& options) {
  std::vector<int32_t> kept;
  for (size_t k = 0; k < full.nodes.size(); ++k) {
    if (full.nodes[k].publications >= options.min_publications) kept.push_back(static_cast<int32_t>(k));
  }
  if (options.top > 0 && static_cast<int64_t>(kept.size()) > options.top) {
    // Most publications first; equal counts in name order (the node order).
    std::stable_sort(kept.begin(), kept.end(), [&full](int32_t x, int32_t y) {
      return full.nodes[x].publications > full.nodes[y].publications;
    });
    kept.resize(static_cast<size_t>(options.top));
    std::sort(kept.begin(), kept.end());
  }
  std::vector<int32_t> index(full.nodes.size(), -1);
  Network net;
  net.kind = full.kind;
  net.publications = full.publications;
  net.left_out = full.left_out;
  for (int32_t k : kept) {
    index[k] = static_cast<int32_t>(net.nodes.size());
    net.nodes.push_back(full.nodes[k]);
  }
  for (const NetworkEdge& e : full.edges) {
    if (index[e.a] < 0 || index[e.b] < 0 || e.shared < options.min_shared) continue;
    NetworkEdge kept_edge = e;
    kept_edge.a = index[e.a];
    kept_edge.b = index[e.b];
    net.edges.push_back(kept_edge);
  }
  return net;
}

namespace {

// Work areas of the address pass.
constexpr int kAreaCs1 = 1;  // cs1, as the institution counting leaves it
constexpr int kAreaFree = 0;  // the lowest free area: cs, visited once and closed

// The countries of cs's records in visit order, one at a time, from a free
// work area (closed again at the end); none when cs cannot be opened.
class Countries {
 public:
  explicit Countries(WorkAreas& db) : db_(db) {
    db.DBSELECTAREA(kAreaFree);
    area_ = db.current_area();
    open_ = db.DBUSEAREA("cs");
    if (open_) country_.emplace(db, area_, "country");
  }
  ~Countries() {
    if (!open_) return;
    const int previous = db_.current_area();
    db_.DBSELECTAREA(area_);
    db_.DBCLOSEAREA();
    db_.DBSELECTAREA(previous);
  }
  Countries(const Countries&) = delete;
  Countries& operator=(const Countries&) = delete;

  // The country of the next record visited (blank-trimmed; empty past the
  // last); good until the next call. The current area is kept.
  std::string_view Next() {
    if (!open_) return {};
    const int previous = db_.current_area();
    db_.DBSELECTAREA(area_);
    if (moved_ && !db_.Eof()) db_.DBSKIP(1);
    moved_ = true;
    const std::string_view country = db_.Eof() ? std::string_view() : Trimmed(country_->View(db_));
    db_.DBSELECTAREA(previous);
    return country;
  }

 private:
  WorkAreas& db_;
  int area_ = 0;
  bool open_ = false;
  bool moved_ = false;  // the first call takes the top record
  std::optional<FieldSlot> country_;
};

// Reads every address: cs1 in kAreaCs1 by record number (its controlling
// order, by name, would visit the file's records in random order), with
// the country of the record of cs visited as often (the same record).
void ReadAddresses(Runtime& rt, NetworkBuilder& builder) {
  const int area = rt.db.current_area();
  Countries countries(rt.db);
  rt.db.DBSELECTAREA(kAreaCs1);
  const int64_t n = rt.db.LASTREC();
  std::string key, institution;
  const FieldSlot nr(rt.db, kAreaCs1, "nr"), name(rt.db, kAreaCs1, "country"),
      cs(rt.db, kAreaCs1, "cs");
  for (int64_t r = 1; r <= n; ++r) {
    rt.db.DBGOTO(r);
    key.assign(nr.View(rt.db));
    institution.assign(name.View(rt.db));
    const std::string_view address = cs.View(rt.db);
    builder.Add({key, institution, address, countries.Next(), r});
  }
  rt.db.DBSELECTAREA(area);
}

// The width of cs1's field nr (0 when it has none): no key read is longer.
size_t KeyWidth(Runtime& rt) {
  const int area = rt.db.current_area();
  rt.db.DBSELECTAREA(kAreaCs1);
  const FieldSlot nr(rt.db, kAreaCs1, "nr");
  const std::vector<FieldDef>* fields = rt.db.Fields();
  size_t width = 0;
  if (nr.pos() > 0 && fields != nullptr && static_cast<size_t>(nr.pos()) <= fields->size()) {
    width = static_cast<size_t>((*fields)[static_cast<size_t>(nr.pos() - 1)].width);
  }
  rt.db.DBSELECTAREA(area);
  return width;
}

// Both networks from cs1 and cs, or none when the sort's temporary files
// failed.
std::optional<PreparedNetworks> BuildNetworks(Runtime& rt, const Thesaurus& thesaurus,
                                              const NetworkOptions& options) {
  NetworkBuilder builder(rt.fs, thesaurus, options.max_per_publication, rt.settings.decimals,
                         KeyWidth(rt));
  ReadAddresses(rt, builder);
  return PrepareNetworks(builder, options);
}

// What an earlier run's networks left, once this run can make none.
void EraseNetworkFiles(Runtime& rt) {
  for (const char* kind : {"institutions", "countries"}) {
    for (const std::string& name : NetworkFileNames(kind)) rt.files.FERASE(name);
  }
  rt.files.FERASE(kLeftOutFile);
}

}  // namespace

Thesaurus NetworkThesaurus(Runtime& rt) {
  const NetworkOptions& options = rt.Options().network;
  if (!options.thesaurus_entries.empty() || options.thesaurus.empty()) {
    return Thesaurus(options.thesaurus_entries);
  }
  // Checked before the run when a command line gave it; a thesaurus that
  // fails here is left out of the networks.
  ThesaurusEntries loaded;
  if (!LoadThesaurus(rt.fs, options.thesaurus, &loaded).empty()) loaded.clear();
  return Thesaurus(loaded);
}

std::optional<PreparedNetworks> PrepareNetworks(NetworkBuilder& builder,
                                                const NetworkOptions& options) {
  std::vector<Network> networks;
  if (!builder.Finish(&networks)) return std::nullopt;
  PreparedNetworks prepared;
  if (!networks.empty()) prepared.left_out = networks.front().left_out;
  for (Network& full : networks) {
    prepared.networks.push_back(FilterNetwork(full, options));
    full = Network();
  }
  return prepared;
}

void NetworkStep(Runtime& rt) {
  const NetworkOptions& options = rt.Options().network;
  NetworksAhead* const ahead = rt.networks_ahead;
  std::optional<PreparedNetworks> built = ahead != nullptr ? ahead->Take() : std::nullopt;
  const bool drawn_ahead = built.has_value();
  if (!built) built = BuildNetworks(rt, NetworkThesaurus(rt), options);
  if (rt.results != nullptr) {
    rt.results->maps = {};
    rt.results->networks.clear();
  }
  if (!built) {
    EraseNetworkFiles(rt);
    return;
  }
  const std::string settings = NetworkSettingsText(options);
  if (options.max_per_publication > 0) {
    WriteLeftOut(rt.fs, built->left_out);
  } else {
    rt.files.FERASE(kLeftOutFile);  // an earlier run's list, with a cap this run has not
  }
  for (Network& net : built->networks) {
    WriteNetworkFiles(rt.fs, net, settings);
    if (rt.results != nullptr) rt.results->networks.push_back(std::move(net));
  }
  if (rt.results == nullptr) return;
  if (drawn_ahead) {
    rt.results->maps = ahead->maps();
  } else if (ThreadsOf(rt.Options()) >= 2) {
    // The page's maps are drawn beside the rest of the analysis, from a copy
    // of the networks; one thread draws them all, as the layout library
    // takes one drawing at a time.
    // A thread that cannot be started leaves the drawing to the page.
    try {
      rt.results->maps = std::async(std::launch::async, [nets = rt.results->networks,
                                                         top = rt.Options().map_top] {
                           std::vector<CollaborationMap> maps;
                           for (const Network& n : nets) {
                             maps.push_back(DrawCollaborationMap(n, ReportMapOptions(n, top)));
                           }
                           return maps;
                         }).share();
    } catch (const std::system_error&) {
      rt.results->maps = {};
    }
  }
}

}  // namespace wos
