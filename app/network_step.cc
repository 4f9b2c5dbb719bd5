#include "app/network_step.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <future>
#include <numeric>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "app/field_slot.h"
#include "app/network_files.h"
#include "app/network_options.h"
#include "app/report_page.h"
#include "app/run_options.h"
#include "services/bit_mix.h"
#include "services/string_hash.h"
#include "services/text_list.h"
#include "services/value.h"
#include "store/dbf_format.h"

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

}  // namespace

// One address row: institution and country node ids. Rows and
// publications are numbered in 32 bits (cs1 holds fewer than 2^31 records).
struct AddressRow {
  int32_t institution;
  int32_t country;
};

namespace {

// Keys up to this number index the array of publications (4 bytes each).
constexpr int64_t kLargestKeyNumber = int64_t{1} << 21;

// The number of a key 'n1' ... 'n2097152' (no leading zero), else 0.
int64_t KeyNumber(std::string_view key) {
  if (key.size() < 2 || key.size() > 8 || key[0] != 'n' || key[1] == '0') return 0;
  int64_t number = 0;
  for (char c : key.substr(1)) {
    if (c < '0' || c > '9') return 0;
    number = number * 10 + (c - '0');
  }
  return number <= kLargestKeyNumber ? number : 0;
}

// The keys of the publications, by id: the import's keys by their number
// (4 bytes each), others as texts.
class PublicationKeys {
 public:
  // Room for the text of a numbered key.
  using Buffer = std::array<char, 16>;

  // The next id's key; `number` is its KeyNumber (0: kept as text).
  void Add(std::string_view key, int64_t number) {
    if (number > 0) {
      refs_.push_back(static_cast<uint32_t>(number));
    } else {
      refs_.push_back(kText | static_cast<uint32_t>(texts_.size()));
      texts_.Add(key);
    }
  }
  size_t size() const { return refs_.size(); }

  // The text of key `id`, in `buffer` for a numbered key.
  std::string_view Text(size_t id, Buffer& buffer) const {
    const uint32_t ref = refs_[id];
    if ((ref & kText) != 0) return texts_[ref & ~kText];
    buffer[0] = 'n';
    const auto end = std::to_chars(buffer.data() + 1, buffer.data() + buffer.size(), ref).ptr;
    return std::string_view(buffer.data(), static_cast<size_t>(end - buffer.data()));
  }

  // Key `x` before key `y` in the order of their texts (bytes unsigned).
  bool Less(size_t x, size_t y) const {
    const uint32_t a = refs_[x], b = refs_[y];
    if (((a | b) & kText) == 0) return NumberTextLess(a, b);
    Buffer bx, by;
    return Text(x, bx) < Text(y, by);
  }

 private:
  static constexpr uint32_t kText = uint32_t{1} << 31;

  static int Digits(uint64_t v) {
    int d = 1;
    while (v >= 10) {
      v /= 10;
      ++d;
    }
    return d;
  }
  // The digits of a before those of b as texts: the shorter padded with
  // zeros to the other's length decides, and on a tie the shorter (a
  // prefix of the other) comes first.
  static bool NumberTextLess(uint64_t a, uint64_t b) {
    const int da = Digits(a), db = Digits(b);
    for (int k = da; k < db; ++k) a *= 10;
    for (int k = db; k < da; ++k) b *= 10;
    return a != b ? a < b : da < db;
  }

  std::vector<uint32_t> refs_;  // a key's number, or kText and its place in texts_
  TextList texts_;
};

// The rows of every publication together, each publication's in record
// order: rows[start[p]] ... rows[start[p + 1] - 1] are the row numbers of
// p. Made only for rows that did not come publication by publication.
struct PublicationRows {
  std::vector<uint32_t> start;
  std::vector<int32_t> rows;
};

PublicationRows GroupByPublication(const std::vector<int32_t>& publication_of,
                                   size_t publications) {
  PublicationRows g;
  g.start.assign(publications + 1, 0);
  for (const int32_t p : publication_of) ++g.start[static_cast<size_t>(p) + 1];
  std::partial_sum(g.start.begin(), g.start.end(), g.start.begin());
  std::vector<uint32_t> next(g.start.begin(), g.start.end() - 1);
  g.rows.resize(publication_of.size());
  for (size_t k = 0; k < publication_of.size(); ++k) {
    g.rows[next[static_cast<size_t>(publication_of[k])]++] = static_cast<int32_t>(k);
  }
  return g;
}

}  // namespace

struct NetworkBuilder::State {
  State(const Thesaurus& t, int64_t cap, int d)
      : thesaurus(t), max_per_publication(cap), decimals(d),
        institutions("institutions", kNoInstitution), countries("countries", kNoCountry) {}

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

  // The id of the publication `key`. The import's keys ('n' and a number
  // without leading zeros) index an array; other keys a map.
  int32_t Publication(std::string_view key) {
    if (keys.size() != 0 && key == last_key) return last_publication;
    const int64_t number = KeyNumber(key);
    int32_t* id = nullptr;
    if (number > 0) {
      if (static_cast<size_t>(number) >= by_number.size()) {
        by_number.resize(static_cast<size_t>(number) + 1, -1);
      }
      id = &by_number[static_cast<size_t>(number)];
    } else {
      id = &publication_ids.emplace(std::string(key), -1).first->second;
    }
    if (*id < 0) {
      *id = static_cast<int32_t>(keys.size());
      keys.Add(key, number);
    }
    last_key.assign(key);
    last_publication = *id;
    return *id;
  }

  // Notes the row about to be added as one of `publication`'s. Rows that
  // come publication by publication (cs1 in record order) need only the
  // first row of each; the first row of an earlier publication after
  // others gives every row its publication.
  void Place(int32_t publication) {
    const size_t p = static_cast<size_t>(publication);
    if (!publication_of.empty() || (p + 1 < first_row.size())) {
      if (publication_of.empty()) {
        publication_of.reserve(rows.capacity());
        for (size_t q = 0; q < first_row.size(); ++q) {
          const size_t end = q + 1 < first_row.size() ? first_row[q + 1] : rows.size();
          publication_of.insert(publication_of.end(), end - first_row[q], static_cast<int32_t>(q));
        }
      }
      publication_of.push_back(publication);
      return;
    }
    if (p == first_row.size()) first_row.push_back(static_cast<uint32_t>(rows.size()));
  }

  const Thesaurus& thesaurus;
  int64_t max_per_publication;
  int decimals;
  NetworkSums institutions;
  NetworkSums countries;
  std::unordered_map<std::string, int32_t> publication_ids;
  std::vector<int32_t> by_number;  // publication ids by key number, -1: none
  PublicationKeys keys;
  std::string last_key;
  int32_t last_publication = 0;
  std::string last_name;
  int32_t last_institution = 0;
  std::vector<AddressRow> rows;
  std::vector<uint32_t> first_row;      // of each publication, while rows come grouped
  std::vector<int32_t> publication_of;  // of each row, once they do not
  static constexpr int64_t kSmall = 64;
  std::vector<double> small = std::vector<double>(kSmall * kSmall, -1.0);  // -1: not yet
  std::unordered_map<uint64_t, double> values;
};

NetworkBuilder::NetworkBuilder(const Thesaurus& thesaurus, int64_t max_per_publication,
                               int decimals)
    : state_(std::make_unique<State>(thesaurus, max_per_publication, decimals)) {}

NetworkBuilder::~NetworkBuilder() = default;

void NetworkBuilder::Add(const NetworkAddress& a) {
  State& s = *state_;
  const int64_t record = a.record != 0 ? a.record : static_cast<int64_t>(s.rows.size()) + 1;
  const int32_t publication = s.Publication(Trimmed(a.key));
  const auto readable = [&a] { return ReadableName(a.address); };
  // Consecutive addresses at one institution: the name is looked up once.
  const std::string_view raw = Trimmed(a.institution);
  if (s.rows.empty() || raw != s.last_name) {
    s.last_name.assign(raw);
    const std::string_view name = s.thesaurus.empty() ? raw : s.thesaurus.Apply(raw);
    s.last_institution = s.institutions.Intern(name, record, readable);
  } else {
    s.institutions.Seen(s.last_institution, record, readable);
  }
  const std::string_view country = Trimmed(a.country);
  const int32_t country_id =
      s.countries.Intern(country, record, [country] { return country; });
  s.Place(publication);
  s.rows.push_back({s.last_institution, country_id});
}

void NetworkBuilder::Reserve(int64_t addresses) {
  if (addresses > 0) state_->rows.reserve(static_cast<size_t>(addresses));
}

std::vector<Network> NetworkBuilder::Finish() {
  State& s = *state_;
  // The publications in key-text order, their rows in record order.
  std::vector<int32_t> order(s.keys.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(),
            [&s](int32_t x, int32_t y) {
              return s.keys.Less(static_cast<size_t>(x), static_cast<size_t>(y));
            });
  PublicationRows grouped;
  if (!s.publication_of.empty()) {
    grouped = GroupByPublication(s.publication_of, s.keys.size());
    std::vector<int32_t>().swap(s.publication_of);
  } else {
    grouped.start = std::move(s.first_row);
    grouped.start.push_back(static_cast<uint32_t>(s.rows.size()));
  }
  const std::vector<uint32_t>& start = grouped.start;
  const auto row = [&s, &grouped](size_t k) -> const AddressRow& {
    return s.rows[grouped.rows.empty() ? k : static_cast<size_t>(grouped.rows[k])];
  };

  std::vector<std::string> left_out;
  std::vector<int32_t> institutions, countries;
  std::vector<std::pair<int32_t, double>> values;
  for (int32_t pub : order) {
    const int64_t n = static_cast<int64_t>(start[pub + 1] - start[pub]);
    institutions.clear();
    countries.clear();
    for (size_t k = start[pub]; k < start[pub + 1]; ++k) {
      institutions.push_back(row(k).institution);
      countries.push_back(row(k).country);
    }
    s.Values(institutions, n, values);
    if (s.max_per_publication > 0 && static_cast<int64_t>(values.size()) > s.max_per_publication) {
      PublicationKeys::Buffer buffer;
      left_out.emplace_back(s.keys.Text(static_cast<size_t>(pub), buffer));
      continue;
    }
    s.institutions.AddPublication(values);
    s.Values(countries, n, values);
    s.countries.AddPublication(values);
  }
  std::vector<Network> networks;
  networks.push_back(s.institutions.Build(left_out));
  networks.push_back(s.countries.Build(std::move(left_out)));
  return networks;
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
  builder.Reserve(n);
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

}  // namespace

void NetworkStep(Runtime& rt) {
  const NetworkOptions& options = rt.Options().network;
  ThesaurusEntries loaded;
  const ThesaurusEntries* entries = &options.thesaurus_entries;
  if (entries->empty() && !options.thesaurus.empty()) {
    // Checked before the run when a command line gave it; a thesaurus that
    // fails here is left out of the networks.
    if (LoadThesaurus(rt.fs, options.thesaurus, &loaded).empty()) entries = &loaded;
  }
  const Thesaurus thesaurus(*entries);
  NetworkBuilder builder(thesaurus, options.max_per_publication, rt.settings.decimals);
  ReadAddresses(rt, builder);
  std::vector<Network> networks = builder.Finish();
  const std::string settings = NetworkSettingsText(options);
  if (options.max_per_publication > 0) {
    WriteLeftOut(rt.fs, networks.front().left_out);
  } else {
    rt.files.FERASE(kLeftOutFile);  // an earlier run's list, with a cap this run has not
  }
  if (rt.results != nullptr) {
    rt.results->maps = {};
    rt.results->networks.clear();
  }
  for (Network& full : networks) {
    Network net = FilterNetwork(full, options);
    full = Network();
    WriteNetworkFiles(rt.fs, net, settings);
    if (rt.results != nullptr) rt.results->networks.push_back(std::move(net));
  }
  if (rt.results != nullptr && ThreadsOf(rt.Options()) >= 2) {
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
