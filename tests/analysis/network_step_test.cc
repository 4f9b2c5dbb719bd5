// The network step: counts and weights from the addresses, the options,
// and its agreement with the analysis on whole runs.
#include "app/network_step.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "analysis/analysis_helpers.h"
#include "app/network_files.h"
#include "services/mem_file_system.h"
#include "services/value.h"
#include "store/dbf_format.h"

namespace wos::testing {
namespace {

// With address left empty, Build makes one from the institution, so "A" gives "A, X". The default
// country puts all such rows into a single node of the country network.
struct Row {
  std::string key;
  std::string institution;
  std::string country = "Country";
  std::string address = "";
};

// Runs the rows through a builder and returns its networks, institutions at index 0 and countries
// at index 1. A cap of 0 sets no bound on the institutions of a publication.
std::vector<Network> Build(const std::vector<Row>& rows, const ThesaurusEntries& thesaurus = {},
                           int64_t cap = 0) {
  const Thesaurus t(thesaurus);
  MemFileSystem temps;
  std::vector<Network> nets;
  {
    // The builder lives in a scope of its own: its temporary files need to be gone once it is
    // destroyed, and the check after the scope looks for just that.
    NetworkBuilder builder(temps, t, cap);
    for (const Row& r : rows) {
      // Add takes the address before the country, the reverse of their order in Row. Both are
      // strings, so a swap would compile.
      builder.Add({r.key, r.institution, r.address.empty() ? r.institution + ", X" : r.address,
                   r.country});
    }
    EXPECT_TRUE(builder.Finish(&nets));
  }
  EXPECT_TRUE(temps.ListPlainFiles().empty());
  return nets;
}

// The pointer leads into net.nodes and holds as long as that network does. Null means no such
// label, which the filter and cap tests use to see that a node is gone.
const NetworkNode* Node(const Network& net, const std::string& label) {
  for (const NetworkNode& n : net.nodes) {
    if (n.label == label) return &n;
  }
  return nullptr;
}

// The order of the labels matters: a has to be the node that comes first in the network. Asking
// for ("B", "A") gives null even when A and B are joined.
const NetworkEdge* Edge(const Network& net, const std::string& a, const std::string& b) {
  for (const NetworkEdge& e : net.edges) {
    if (net.nodes[e.a].label == a && net.nodes[e.b].label == b) return &e;
  }
  return nullptr;
}

// Each address adds one share of its publication, rounded to three decimals before the adding. Two
// of three addresses give 0.333 + 0.333 = 0.666, and six of six give 6 * 0.167 = 1.002, so a
// publication need not add up to 1.
TEST(NetworkBuilderTest, SharesAndWeightsAreThoseOfTheMatrix) {
  struct NodeWant {
    std::string label;
    int64_t publications;
    double fractional;
    // Squares are taken per publication and then added: shares of 0.5 and 0.333 give 0.25 + 0.333
    // * 0.333, not the square of 0.833.
    double sum_of_squares;
  };
  struct EdgeWant {
    std::string a, b;
    int64_t shared;
    double cooccurrence;
  };
  const struct {
    const char* what;
    std::vector<Row> rows;
    std::vector<NodeWant> nodes;
    std::vector<EdgeWant> edges;
  } kCases[] = {
      {"one address", {{"n1", "A"}}, {{"A", 1, 1.0, 1.0}}, {}},
      {"two institutions",
       {{"n1", "A"}, {"n1", "B"}},
       {{"A", 1, 0.5, 0.25}, {"B", 1, 0.5, 0.25}},
       {{"A", "B", 1, 0.25}}},
      {"three addresses, two at one institution",
       {{"n1", "A"}, {"n1", "B"}, {"n1", "A"}},
       {{"A", 1, 0.666, 0.666 * 0.666}, {"B", 1, 0.333, 0.333 * 0.333}},
       {{"A", "B", 1, 0.666 * 0.333}}},
      {"three addresses at one institution", {{"n1", "A"}, {"n1", "A"}, {"n1", "A"}},
       {{"A", 1, 0.999, 0.999 * 0.999}}, {}},
      {"six addresses at one institution",
       {{"n1", "A"}, {"n1", "A"}, {"n1", "A"}, {"n1", "A"}, {"n1", "A"}, {"n1", "A"}},
       {{"A", 1, 1.002, 1.002 * 1.002}}, {}},
      {"a pair sharing two publications",
       {{"n1", "A"}, {"n1", "B"}, {"n2", "A"}, {"n2", "B"}, {"n2", "C"}, {"n3", "C"}},
       {{"A", 2, 0.5 + 0.333, 0.25 + 0.333 * 0.333},
        {"B", 2, 0.5 + 0.333, 0.25 + 0.333 * 0.333},
        {"C", 2, 0.333 + 1.0, 0.333 * 0.333 + 1.0}},
       {{"A", "B", 2, 0.25 + 0.333 * 0.333}, {"A", "C", 1, 0.333 * 0.333},
        {"B", "C", 1, 0.333 * 0.333}}},
      {"an address without a name", {{"n1", ""}, {"n1", "A"}},
       {{kNoInstitution, 1, 0.5, 0.25}, {"A", 1, 0.5, 0.25}},
       {{kNoInstitution, "A", 1, 0.25}}},
  };
  // Doubles are compared for exact equality. The wanted values are therefore written as the same
  // sums in the same order of publications, because another order may round differently in the
  // last bit.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::vector<Network> nets = Build(c.rows);
    ASSERT_EQ(nets.size(), 2u);
    const Network& net = nets[0];
    EXPECT_EQ(net.kind, "institutions");
    ASSERT_EQ(net.nodes.size(), c.nodes.size());
    for (const NodeWant& w : c.nodes) {
      const NetworkNode* n = Node(net, w.label);
      ASSERT_NE(n, nullptr) << w.label;
      EXPECT_EQ(n->publications, w.publications) << w.label;
      EXPECT_EQ(n->fractional, w.fractional) << w.label;
      EXPECT_EQ(n->sum_of_squares, w.sum_of_squares) << w.label;
    }
    ASSERT_EQ(net.edges.size(), c.edges.size());
    for (const EdgeWant& w : c.edges) {
      // The wanted pairs name their ends in node order. The nameless institution stands before A,
      // so it is the first end of its edge.
      const NetworkEdge* e = Edge(net, w.a, w.b);
      ASSERT_NE(e, nullptr) << w.a << "-" << w.b;
      EXPECT_EQ(e->shared, w.shared);
      EXPECT_EQ(e->cooccurrence, w.cooccurrence);
      const double qa = Node(net, w.a)->sum_of_squares, qb = Node(net, w.b)->sum_of_squares;
      // The form of the expression is part of the check: the root of the product, not the product
      // of two roots, which could differ in the last bit. For two institutions sharing one
      // publication it is 0.25 / sqrt(0.25 * 0.25) = 1.
      EXPECT_EQ(e->cosine, w.cooccurrence / std::sqrt(qa * qb));
    }
    // Every address is in one country here: one node, all publications.
    ASSERT_EQ(nets[1].nodes.size(), 1u);
    EXPECT_EQ(nets[1].nodes[0].publications, nets[0].publications);
  }
}

TEST(NetworkBuilderTest, NodesInNameOrderWithTheirFirstAddressForm) {
  // The readable form is the address up to its first comma with trailing blanks cut, so "Univ A ,
  // Dept Y" gives "Univ A". No record numbers are given, so the order of adding decides: "Univ B"
  // wins over "UNIV B" although n1 sorts before n2.
  const std::vector<Network> nets =
      Build({{"n2", "UnivB", "Spain", "Univ B, Dept X, Madrid, Spain"},
             {"n2", "UnivA", "", "Univ A , Dept Y, Paris, France"},
             {"n1", "UnivB", "Spain", "UNIV B, Z, Spain"}});
  ASSERT_EQ(nets[0].nodes.size(), 2u);
  EXPECT_EQ(nets[0].nodes[0].label, "UnivA");
  EXPECT_EQ(nets[0].nodes[0].readable, "Univ A");
  EXPECT_EQ(nets[0].nodes[1].label, "UnivB");
  EXPECT_EQ(nets[0].nodes[1].readable, "Univ B");  // the first address in record order
  EXPECT_EQ(nets[0].publications, 2);
  ASSERT_EQ(nets[1].nodes.size(), 2u);
  // An empty country is counted under a label of its own, which stands before the named countries.
  EXPECT_EQ(nets[1].nodes[0].label, kNoCountry);
  EXPECT_EQ(nets[1].nodes[1].label, "Spain");
  EXPECT_EQ(nets[1].nodes[1].publications, 2);
  // Spain has one of the two addresses of n2 and the single one of n1: 0.5 + 1 = 1.5.
  EXPECT_EQ(nets[1].nodes[1].fractional, 1.5);
  ASSERT_EQ(nets[1].edges.size(), 1u);
  EXPECT_EQ(nets[1].edges[0].cooccurrence, 0.25);
}

TEST(NetworkBuilderTest, ReadableFormsComeFromTheLowestRecordWhateverTheOrder) {
  const Thesaurus none;
  MemFileSystem temps;
  NetworkBuilder builder(temps, none, 0);
  // The fifth value is the record number. UnivB is added with 7, 2 and 5, and the form from record
  // 2 must win though it comes neither first nor last.
  builder.Add({"n2", "UnivB", "UNIV B, later", "X", 7});
  builder.Add({"n1", "UnivB", "Univ B, first", "X", 2});
  builder.Add({"n1", "UnivC", "Univ C, only", "X", 3});
  builder.Add({"n2", "UnivB", "UnivB, in between", "X", 5});
  std::vector<Network> nets;
  ASSERT_TRUE(builder.Finish(&nets));
  ASSERT_EQ(nets[0].nodes.size(), 2u);
  EXPECT_EQ(nets[0].nodes[0].readable, "Univ B");
  EXPECT_EQ(nets[0].nodes[0].publications, 2);
  EXPECT_EQ(nets[0].nodes[1].readable, "Univ C");
}

TEST(NetworkBuilderTest, KeysAreTextsLeadingZerosAndOtherFormsIncluded) {
  // 'n01' is not 'n1'; keys of other forms are publications of their own.
  const std::vector<Network> nets =
      Build({{"n1", "A"}, {"n01", "A"}, {"n1", "B"}, {"x7", "A"}, {"n99999999", "B"},
             {"x7", "B"}, {"n1", "C"}});
  // The four are n01, n1, n99999999 and x7. A is in n01, n1 and x7, and B in n1, n99999999 and x7,
  // which gives each of them three publications and the pair two.
  EXPECT_EQ(nets[0].publications, 4);
  EXPECT_EQ(Node(nets[0], "A")->publications, 3);
  EXPECT_EQ(Node(nets[0], "B")->publications, 3);
  // n1 (A, B, C): a third each; x7 (A, B): halves; in key-text order.
  EXPECT_EQ(Edge(nets[0], "A", "B")->shared, 2);
  EXPECT_EQ(Edge(nets[0], "A", "B")->cooccurrence, 0.333 * 0.333 + 0.25);
  EXPECT_EQ(Node(nets[0], "C")->fractional, 0.333);
}

TEST(NetworkBuilderTest, TheThesaurusMergesNamesIntoOneNode) {
  // Both spellings are mapped to a third name that no address holds, so the merged node can get
  // its label from the thesaurus alone.
  const std::vector<Network> nets =
      Build({{"n1", "InstSciInformat"}, {"n1", "InstSciInformation"}, {"n1", "UnivX"}},
            {{"InstSciInformat", "InstScientificInformation"},
             {"InstSciInformation", "InstScientificInformation"}});
  const Network& net = nets[0];
  ASSERT_EQ(net.nodes.size(), 2u);
  const NetworkNode* merged = Node(net, "InstScientificInformation");
  ASSERT_NE(merged, nullptr);
  // Two addresses of n1 fall on the merged node, but a publication counts once per node. The names
  // have to be merged before the counting for this to hold.
  EXPECT_EQ(merged->publications, 1);
  EXPECT_EQ(merged->fractional, 0.666);  // two shares of 1/3, rounded at each add
  // The readable form still comes from the first address, not from the name the thesaurus gives.
  EXPECT_EQ(merged->readable, "InstSciInformat");
  ASSERT_EQ(net.edges.size(), 1u);
  EXPECT_EQ(net.edges[0].cooccurrence, 0.666 * 0.333);
}

TEST(NetworkBuilderTest, TheCapLeavesOutPublicationsOfBothNetworks) {
  // n1 has three institutions, n2 has two in three addresses, and n3 has one. The repeated address
  // in n2 shows that the cap counts distinct institutions: with a cap of 2, n2 stays in.
  const std::vector<Row> rows = {{"n1", "A", "C1"}, {"n1", "B", "C2"}, {"n1", "C", "C3"},
                                 {"n2", "A", "C1"}, {"n2", "B", "C2"}, {"n2", "A", "C1"},
                                 {"n3", "A", "C1"}};
  for (int64_t cap : {0, 3, 2, 1}) {
    SCOPED_TRACE(cap);
    const std::vector<Network> nets = Build(rows, {}, cap);
    std::vector<std::string> want_left_out;
    // A publication goes out when it has more institutions than the cap, not when it just reaches
    // it: n1 stays at 3 and goes at 2. A cap of 0 leaves none out.
    if (cap > 0 && cap < 3) want_left_out.push_back("n1");
    if (cap == 1) want_left_out.push_back("n2");
    EXPECT_EQ(nets[0].left_out, want_left_out);
    EXPECT_EQ(nets[1].left_out, want_left_out);
    const int64_t counted = 3 - static_cast<int64_t>(want_left_out.size());
    EXPECT_EQ(nets[0].publications, counted);
    EXPECT_EQ(nets[1].publications, counted);
    EXPECT_EQ(Node(nets[0], "A")->publications, counted);
    EXPECT_EQ(Node(nets[1], "C1")->publications, counted);
    // C occurs in n1 alone, so its node must vanish together with that publication and not stay
    // behind with a count of zero.
    EXPECT_EQ(Node(nets[0], "C") != nullptr, cap == 0 || cap >= 3);
  }
}

// The publications are taken in the order of their keys as texts, which the
// list of those left out shows: numbered keys among others.
TEST(NetworkBuilderTest, PublicationsGoInTheOrderOfTheirKeyTexts) {
  // As texts these go m5, n, n01, n1, n10, n100, n19, n1999999, n2 and so on. Sorting the numbered
  // keys by their numbers, or apart from the others, would give another list.
  const std::vector<std::string> keys = {"n9",   "n100", "n2",    "n10", "n1",  "x",
                                         "n01",  "n19",  "n2000", "n20", "n21", "m5",
                                         "n200", "n3",   "n",     "n1999999"};
  std::vector<Row> rows;
  for (const std::string& key : keys) {
    // Two institutions per key put every publication above the cap of 1, so the list of those left
    // out shows all the keys in the order they were taken.
    rows.push_back({key, "A"});
    rows.push_back({key, "B"});
  }
  std::vector<std::string> want = keys;
  std::sort(want.begin(), want.end());
  EXPECT_EQ(Build(rows, {}, 1)[0].left_out, want);
}

// Keys that differ in a zero byte or by a prefix are publications of their
// own, and the prefix comes first.
TEST(NetworkBuilderTest, KeysThatDifferOnlyInZeroBytesOrLengthStayApart) {
  using namespace std::string_literals;
  // The s suffix keeps the zero bytes. Without it each literal would end at its first zero, and
  // "a\0" would be the same key as "a".
  const std::vector<std::string> keys = {"a\0"s, "a"s, "a\0\0"s, "\0"s, "a\x01"s, "b"s};
  std::vector<Row> rows;
  for (const std::string& key : keys) {
    rows.push_back({key, "A"});
    rows.push_back({key, "B"});
  }
  const std::vector<Network> nets = Build(rows, {}, 1);
  // A prefix sorts before the longer key, and a zero byte before \x01, hence "a", then "a\0",
  // "a\0\0" and "a\x01".
  EXPECT_EQ(nets[0].left_out,
            (std::vector<std::string>{"\0"s, "a"s, "a\0"s, "a\0\0"s, "a\x01"s, "b"s}));
}

// More addresses than a sort run holds, each publication's two far apart:
// through runs spilled and merged in more than one pass, every publication
// is counted once and whole, and they go in key-text order.
TEST(NetworkBuilderTest, ManyAddressesAreSortedThroughTemporaryFiles) {
  constexpr int kPublications = 120'000;
  std::vector<std::string> keys;
  const auto build = [&keys](int64_t cap) {
    const Thesaurus none;
    MemFileSystem temps;
    std::vector<Network> nets;
    {
      NetworkBuilder builder(temps, none, cap);
      // keys is shared with the test body and build runs twice. Without the clearing, the second
      // run would list each key twice and the comparison with left_out would fail.
      keys.clear();
      for (int k = 0; k < kPublications; ++k) {
        // 7919 has no factor in common with 120,000, so p takes each value from 0 to 119,999 once,
        // in scattered order: 0, 7919, 15838, and at k = 16 it wraps round to 6704.
        const int p = static_cast<int>((static_cast<int64_t>(k) * 7919) % kPublications);
        keys.push_back("n" + std::to_string(p + 1));
        builder.Add({keys.back(), p % 3 == 0 ? "Third" : "Rest", "X, A", "C"});
        // The second address goes to the publication counted from the other end: p = 0 gives
        // n120000 and p = 119,999 gives n1. Over the whole loop each key thus gets one address of
        // each kind.
        builder.Add({"n" + std::to_string(kPublications - p), "Other", "Y, B", "D"});
      }
      // The temporary files are looked for before Finish, which shows that the sorting spilled
      // while addresses were still being added. If none were there, the test would not reach the
      // merging it is meant for.
      bool spilled = false;
      for (const std::string& name : temps.ListPlainFiles()) spilled |= name.rfind("wftem", 0) == 0;
      EXPECT_TRUE(spilled);
      EXPECT_TRUE(builder.Finish(&nets));
    }
    EXPECT_TRUE(temps.ListPlainFiles().empty());
    return nets;
  };
  const std::vector<Network> nets = build(0);
  ASSERT_EQ(nets.size(), 2u);
  EXPECT_EQ(nets[0].publications, kPublications);
  EXPECT_EQ(Node(nets[0], "Other")->publications, kPublications);
  // Shares of 0.5 and products of 0.25 add up exactly in binary, so these totals do not depend on
  // the order of adding.
  EXPECT_EQ(Node(nets[0], "Other")->fractional, 0.5 * kPublications);
  // p is a multiple of 3 for 40,000 of the 120,000 publications, and those are the ones at Third.
  // Their co-occurrence with Other is 0.25 * 40,000 = 10,000.
  EXPECT_EQ(Node(nets[0], "Third")->publications, kPublications / 3);
  EXPECT_EQ(Edge(nets[0], "Other", "Third")->shared, kPublications / 3);
  EXPECT_EQ(Edge(nets[0], "Other", "Third")->cooccurrence, 0.25 * (kPublications / 3));
  EXPECT_EQ(Node(nets[1], "C")->fractional, 0.5 * kPublications);
  // Two institutions each: a cap of one leaves every publication out of
  // both networks, listed in key-text order.
  const std::vector<Network> capped = build(1);
  // keys holds the order of adding. Sorting it as strings gives the order in which left_out must
  // come.
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(capped[0].left_out, keys);
  EXPECT_EQ(capped[1].left_out, keys);
  EXPECT_EQ(capped[0].publications, 0);
}

TEST(NetworkBuilderTest, TemporaryFilesThatFailGiveNoNetworks) {
  const Thesaurus none;
  MemFileSystem temps;
  temps.SetWriteBudget(1000);
  {
    NetworkBuilder builder(temps, none, 0);
    // The number of addresses has to be large enough to send the builder to its temporary files,
    // where the small write budget runs out. With a handful of addresses nothing need be written,
    // and Finish could succeed.
    for (int k = 0; k < 40'000; ++k) builder.Add({"n" + std::to_string(k + 1), "A", "A, X", "C"});
    std::vector<Network> nets;
    // The failure is reported by Finish, and the networks stay empty instead of holding part of
    // the counts. The files already begun must still go with the builder.
    EXPECT_FALSE(builder.Finish(&nets));
    EXPECT_TRUE(nets.empty());
  }
  EXPECT_TRUE(temps.ListPlainFiles().empty());
}

TEST(FilterNetworkTest, EachThresholdKeepsWhatItShould) {
  // A: 3 publications, B: 2, C: 2, D: 1; A-B share 2, A-C 1, B-C 1, C-D 1.
  const std::vector<Network> nets =
      Build({{"n1", "A"}, {"n1", "B"}, {"n2", "A"}, {"n2", "B"}, {"n2", "C"}, {"n3", "A"},
             {"n4", "C"}, {"n4", "D"}});
  // B and C tie at two publications, so a top of 2 takes A and then B by name. A minimum of shared
  // publications drops edges but no nodes: D stays although its one edge goes.
  const struct {
    const char* what;
    NetworkOptions options;
    std::vector<std::string> nodes;
    std::vector<std::string> edges;
  } kCases[] = {
      {"defaults", {}, {"A", "B", "C", "D"}, {"A-B", "A-C", "B-C", "C-D"}},
      {"min publications 2", {.min_publications = 2}, {"A", "B", "C"}, {"A-B", "A-C", "B-C"}},
      {"min publications 4", {.min_publications = 4}, {}, {}},
      {"top 1", {.top = 1}, {"A"}, {}},
      {"top 2: a tie goes by name", {.top = 2}, {"A", "B"}, {"A-B"}},
      {"top larger than the nodes", {.top = 10}, {"A", "B", "C", "D"},
       {"A-B", "A-C", "B-C", "C-D"}},
      {"min shared 2", {.min_shared = 2}, {"A", "B", "C", "D"}, {"A-B"}},
      {"all together", {.min_publications = 2, .top = 2, .min_shared = 2}, {"A", "B"}, {"A-B"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const Network net = FilterNetwork(nets[0], c.options);
    std::vector<std::string> nodes, edges;
    for (const NetworkNode& n : net.nodes) nodes.push_back(n.label);
    for (const NetworkEdge& e : net.edges) {
      // The ends index the nodes of the filtered network, not those of the full one, and the lower
      // index must still come first. The labels read through them would be wrong if old indexes
      // were kept.
      ASSERT_LT(e.a, e.b);
      edges.push_back(net.nodes[e.a].label + "-" + net.nodes[e.b].label);
    }
    EXPECT_EQ(nodes, c.nodes);
    EXPECT_EQ(edges, c.edges);
    // Kept values are the full network's.
    for (const NetworkNode& n : net.nodes) EXPECT_EQ(n.fractional, Node(nets[0], n.label)->fractional);
  }
}

// --- Whole runs -----------------------------------------------------------

std::string ReadFile(const std::filesystem::path& path) {
  // Binary mode keeps the CR LF line ends of a download as they are. A file that cannot be opened
  // gives an empty string, not an error.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The analysis's sums from the matrix table as cos_isi forms them: every
// column's sum and sum of squares and every pair's co-occurrence, in record
// order over the stored values.
struct MatrixSums {
  // The position in names is also the index into s and q and the number used in the pairs of c, so
  // names[0] belongs to column v1.
  std::vector<std::string> names;  // words, in record order (v1, v2, ...)
  std::vector<double> s, q;
  std::map<std::pair<int, int>, double> c;  // i < j, nonzero only
};

MatrixSums SumsOfTheMatrix(Runtime& rt) {
  MatrixSums m;
  for (const std::string& w : ColumnTexts(rt, "words", "word")) m.names.push_back(TRIM(w));
  const std::vector<std::vector<double>> rows = TableValues(rt, "matrix");
  const size_t n = m.names.size();
  m.s.assign(n, 0.0);
  m.q.assign(n, 0.0);
  for (const std::vector<double>& row : rows) {
    for (size_t i = 0; i < n; ++i) {
      // Zeros add nothing to the sums, and skipping them keeps pairs that share no publication out
      // of c. Its size is then the number of co-occurring pairs, which CheckAgreement relies on.
      if (row[i] == 0) continue;
      m.s[i] += row[i];
      m.q[i] += row[i] * row[i];
      for (size_t j = i + 1; j < n; ++j) {
        // Rows are gone through in table order, so each sum is built up publication by publication
        // as the network's own is. That is what lets the two be compared for exact equality.
        if (row[j] != 0) m.c[{static_cast<int>(i), static_cast<int>(j)}] += row[i] * row[j];
      }
    }
  }
  return m;
}

// Takes a value through the text of a numeric field with six decimals and back, as the tables hold
// it: 1.0 / 3.0 comes back as 0.333333. Without this step the full doubles of the network would
// not equal the stored ones.
double Stored6(double v, int width) {
  return DecodeNumber(FormatNumber(Number::Float(v, 6), width, 6), 6).AsDouble();
}

// Runs a download and checks the institution network against the matrix,
// coocc and cosine tables of the same run, pair by pair.
// Adds the number of edges compared to *edges.
void CheckAgreement(const std::string& download, size_t* edges) {
  TestRuntime t;
  t.fs.SetFile("data.txt", download);
  ASSERT_EQ(t.Run(MAIN), 0);
  // A run stopped at the limit of institution names leaves no cosine table, so callers have to
  // pass downloads that stay within it.
  ASSERT_TRUE(t.fs.Exists("cosine.dbf")) << "the analysis did not run";
  ASSERT_EQ(t.results.networks.size(), 2u);
  const Network& net = t.results.networks[0];
  const MatrixSums m = SumsOfTheMatrix(t.rt);
  // Nodes and words are both in name order, so equal sizes let the loop below match them by index,
  // and edge ends can be used directly as table rows and columns.
  ASSERT_EQ(net.nodes.size(), m.names.size());
  for (size_t k = 0; k < net.nodes.size(); ++k) {
    // The network labels the empty name, while the words table keeps it blank. The cut to 50
    // characters below is the width of the word field.
    const std::string label = net.nodes[k].label == kNoInstitution ? "" : net.nodes[k].label;
    EXPECT_EQ(label.substr(0, 50), m.names[k]);
    EXPECT_EQ(net.nodes[k].fractional, m.s[k]) << label;
    EXPECT_EQ(net.nodes[k].sum_of_squares, m.q[k]) << label;
  }
  const std::vector<std::vector<double>> coocc = TableValues(t.rt, "coocc");
  const std::vector<std::vector<double>> cosine = TableValues(t.rt, "cosine");
  size_t nonzero = 0;
  for (const NetworkEdge& e : net.edges) {
    // c holds pairs with the lower index first, as the edges do. An edge whose pair is not in c is
    // compared with 0 and does not count towards nonzero.
    auto it = m.c.find({e.a, e.b});
    const double c = it == m.c.end() ? 0.0 : it->second;
    nonzero += c != 0;
    const double cos = c / std::sqrt(m.q[e.a] * m.q[e.b]);
    EXPECT_EQ(e.cooccurrence, c) << e.a << "-" << e.b;
    EXPECT_EQ(e.cosine, cos) << e.a << "-" << e.b;
    // The co-occurrence table is symmetric, so both halves are checked. Its fields are 12 wide and
    // those of the cosine table 10.
    EXPECT_EQ(Stored6(e.cooccurrence, 12), coocc[e.a][e.b]);
    EXPECT_EQ(Stored6(e.cooccurrence, 12), coocc[e.b][e.a]);
    EXPECT_EQ(Stored6(e.cosine, 10), cosine[e.a][e.b]);
    // One differing edge is enough; thousands of repeated messages would hide it. HasFailure
    // covers the whole test so far, so a failure from an earlier download also ends this loop
    // after its first edge.
    if (::testing::Test::HasFailure()) break;
  }
  // The loop goes from edges to pairs and cannot notice a pair that has no edge. Each edge found
  // in c was counted once, so equal numbers show that none is lacking.
  EXPECT_EQ(nonzero, m.c.size()) << "every co-occurring pair is an edge";
  EXPECT_EQ(net.publications, static_cast<int64_t>(TableValues(t.rt, "matrix").size()));
  for (const std::string& name : NetworkFileNames("institutions")) EXPECT_TRUE(t.fs.Exists(name));
  for (const std::string& name : NetworkFileNames("countries")) EXPECT_TRUE(t.fs.Exists(name));
  *edges += net.edges.size();
}

// The samples' folder: SAMPLES when set, else the one beside the checkout.
std::filesystem::path SamplesDir() {
  const char* env = std::getenv("SAMPLES");
  return env != nullptr ? std::filesystem::path(env) : std::filesystem::path(WOS_SAMPLES_DIR);
}

// Runs the generator named by WOSGEN and returns the download it writes. An unset variable or a
// failed command gives an empty string, on which the callers skip their test.
std::string Generated(const std::string& options) {
  const char* gen = std::getenv("WOSGEN");
  if (gen == nullptr) return "";
  // The process id in the name keeps test processes running at the same time from overwriting each
  // other's download.
  const std::filesystem::path out = std::filesystem::temp_directory_path() /
                                    ("wosdb-network-" + std::to_string(::getpid()) + ".txt");
  // The options are one string of several arguments, which the shell behind std::system splits at
  // the blanks.
  const std::string command = std::string(gen) + " " + options + " --out " + out.string() +
                              " >/dev/null";
  if (std::system(command.c_str()) != 0) return "";
  std::string download = ReadFile(out);
  std::filesystem::remove(out);
  return download;
}

TEST(NetworkAgreementTest, EveryPairAgreesWithTheAnalysisOnRealDownloads) {
  std::error_code ec;
  // The error_code form returns false for a folder that does not exist, where the other form could
  // throw, so the test is skipped and does not fail.
  if (!std::filesystem::is_directory(SamplesDir(), ec)) GTEST_SKIP() << "no sample downloads";
  int runs = 0;
  size_t edges = 0;
  for (const auto& entry : std::filesystem::directory_iterator(SamplesDir())) {
    if (entry.path().extension() != ".txt") continue;
    SCOPED_TRACE(entry.path().filename().string());
    const std::string download = ReadFile(entry.path());
    // Within the limit only: the larger samples name more institutions.
    TestRuntime probe;
    probe.fs.SetFile("data.txt", download);
    // A whole run is made just to see whether the analysis gets as far as the cosine table. Its
    // result is not checked, since a stop at the limit is expected for some samples.
    probe.Run(MAIN);
    if (!probe.fs.Exists("cosine.dbf")) continue;
    CheckAgreement(download, &edges);
    ++runs;
  }
  // These bounds keep the test from passing with nothing compared, as it would if every sample
  // were above the limit.
  EXPECT_GE(runs, 2);
  EXPECT_GT(edges, 100u);
}

TEST(NetworkAgreementTest, EveryPairAgreesWithTheAnalysisOnGeneratedDownloads) {
  for (const char* options : {"--records 400 --institutions 60 --seed 31",
                              "--records 300 --seed 32 --noise",
                              "--records 250 --institutions 12 --seed 33"}) {
    SCOPED_TRACE(options);
    const std::string download = Generated(options);
    // The skip returns from the test, so the remaining option sets are not tried either.
    if (download.empty()) GTEST_SKIP() << "WOSGEN not set or failed";
    size_t edges = 0;
    CheckAgreement(download, &edges);
    EXPECT_GT(edges, 10u);
  }
}

TEST(NetworkStepTest, ARunAboveTheLimitStillWritesTheNetworks) {
  const std::string download = Generated("--records 2000 --seed 26 --institutions 1100");
  if (download.empty()) GTEST_SKIP() << "WOSGEN not set or failed";
  TestRuntime t;
  t.fs.SetFile("data.txt", download);
  t.Run(MAIN);
  EXPECT_FALSE(t.fs.Exists("matrix.dbf"));  // the limit stop came
  ASSERT_EQ(t.results.networks.size(), 2u);
  const Network& net = t.results.networks[0];
  // 1022 names are the most with which the analysis goes on to its matrix. More nodes than that
  // show that the network is not held to the same limit.
  EXPECT_GT(net.nodes.size(), 1022u);
  EXPECT_EQ(SplitCrLf(t.fs.GetFile("institutions.net"))[0],
            "*Vertices " + std::to_string(net.nodes.size()));
  // One node per distinct name of words, as the analysis listed them.
  EXPECT_EQ(ColumnTexts(t.rt, "words", "word").size(), net.nodes.size());
  EXPECT_GT(net.edges.size(), 0u);
}

TEST(NetworkStepTest, OptionsShapeTheNetworkFilesOnlyNotTheAnalysis) {
  const std::string download = Generated("--records 300 --institutions 40 --seed 34");
  if (download.empty()) GTEST_SKIP() << "WOSGEN not set or failed";
  // The run without options is the yardstick: its analysis files are compared below, and its node
  // labels supply names for the thesaurus.
  TestRuntime plain;
  plain.fs.SetFile("data.txt", download);
  ASSERT_EQ(plain.Run(MAIN), 0);

  RunOptions options;
  options.network = {.min_publications = 3, .top = 12, .min_shared = 2, .max_per_publication = 4};
  const std::string first = plain.results.networks[0].nodes[0].label;
  // The names come out of a generator, so the entries use labels known to occur in this download.
  // Fixed names might match nothing, and the merging would go untested.
  options.network.thesaurus_entries = {{first, "Merged"}, {plain.results.networks[0].nodes[1].label, "Merged"}};
  TestRuntime t;
  // The runtime holds a pointer to the options, so they must live through the run; they are
  // declared before the runtime for that reason.
  t.rt.options = &options;
  t.fs.SetFile("data.txt", download);
  ASSERT_EQ(t.Run(MAIN), 0);
  // These come from the analysis and must be the same byte for byte, although the network merges
  // names and leaves publications out.
  for (const char* file : {"matrix.txt", "coocc.dat", "cosine.dat", "labels.sps", "words.txt"}) {
    EXPECT_EQ(t.fs.GetFile(file), plain.fs.GetFile(file)) << file;
  }
  const Network& net = t.results.networks[0];
  // At most 12, not exactly: the minimum of publications applies as well and may leave fewer.
  EXPECT_LE(net.nodes.size(), 12u);
  EXPECT_GT(net.nodes.size(), 0u);
  for (const NetworkNode& n : net.nodes) EXPECT_GE(n.publications, 3);
  for (const NetworkEdge& e : net.edges) EXPECT_GE(e.shared, 2);
  EXPECT_EQ(SplitCrLf(t.fs.GetFile("institutions.net"))[0],
            "*Vertices " + std::to_string(net.nodes.size()));
  // The left-out list names the publications above the cap.
  std::string listed;
  for (const std::string& key : net.left_out) listed += key + "\r\n";
  EXPECT_EQ(t.fs.GetFile("networks_left_out.txt"), listed);
  EXPECT_FALSE(plain.fs.Exists("networks_left_out.txt"));
  // The settings are written into the file with the names of the options, where
  // max_per_publication appears as max-institutions.
  EXPECT_NE(t.fs.GetFile("institutions.graphml").find("min-publications 3, top 12, min-shared 2, max-institutions 4"),
            std::string::npos);
  // The thesaurus: the first two names are one node, none of them is left.
  bool merged_or_filtered = true;
  // No node may still carry the first name: it is either counted under Merged or, with Merged
  // below the thresholds, gone altogether.
  for (const NetworkNode& n : net.nodes) merged_or_filtered = merged_or_filtered && n.label != first;
  EXPECT_TRUE(merged_or_filtered);
  // A later run without the cap removes the list.
  t.rt.options = nullptr;
  t.results.networks.clear();
  // Runs again over the same file system with the default settings. The files of the first run are
  // still there, so this also shows that institutions.net is written anew and the stale list
  // deleted.
  ASSERT_EQ(t.Run(MAIN), 0);
  EXPECT_FALSE(t.fs.Exists("networks_left_out.txt"));
  EXPECT_EQ(t.fs.GetFile("institutions.net"), plain.fs.GetFile("institutions.net"));
}

TEST(NetworkStepTest, ADownloadWithoutAddressesGivesEmptyNetworks) {
  TestRuntime t;
  // A single record with an author and a title but no address line.
  t.fs.SetFile("data.txt", "FN Thomson Reuters Web of Science\r\nVR 1.0\r\nPT J\r\nAU Smith, J\r\n"
                           "TI A title\r\nER\r\n\r\nEF\r\n");
  t.Run(MAIN);
  // Both networks are still delivered, just empty, and the file is written with zero vertices, so
  // readers of either need no special case for such a download.
  ASSERT_EQ(t.results.networks.size(), 2u);
  EXPECT_TRUE(t.results.networks[0].nodes.empty());
  EXPECT_TRUE(t.results.networks[1].edges.empty());
  EXPECT_EQ(t.fs.GetFile("institutions.net"), "*Vertices 0\r\n*Edges\r\n");
}

}  // namespace
}  // namespace wos::testing
