// The networks built ahead of the network step: the same networks, files
// and maps as the step's own pass over cs1, and the step's own pass
// whenever the thread cannot give them.
#include "app/networks_ahead.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/analysis_helpers.h"
#include "app/network_files.h"
#include "app/report_page.h"

namespace wos::testing {
namespace {

// Publications of one to four addresses, with names the counting cuts,
// joins and leaves empty, and one address deleted in cs.
std::vector<Address> Addresses() {
  std::vector<std::string> names = {
      "Univ Amsterdam, Dept Commun, Amsterdam, Netherlands",
      "Texas A&M Univ, Dept Chem, College Stn, TX USA",
      "UNIV  OXFORD, Oxford, England",
      "No comma at all",
      std::string(100, 'Q') + " " + std::string(20, 'r') + ", X",
      "x &  y, X",
      "Max Planck Inst, Berlin, Germany",
  };
  std::string words;  // 90 bytes, cut to 80 before the words are joined
  for (int k = 0; k < 30; ++k) words += "Ab ";
  names.push_back(words + ", X");
  std::vector<Address> addresses;
  for (int p = 1; p <= 60; ++p) {
    const int n = 1 + p % 4;
    for (int k = 0; k < n; ++k) {
      addresses.push_back({"n" + std::to_string(p), names[(p * 3 + k * 5) % names.size()]});
    }
  }
  return addresses;
}

void MakeCs(TestRuntime& t) {
  MakeAddresses(t.rt, Addresses());
  t.rt.db.DBSELECTAREA(9);
  t.rt.db.DBUSEAREA("cs");
  t.rt.db.DBGOTO(3);
  t.rt.db.DBDELETE();
  t.rt.db.DBCLOSEAREA();
  t.rt.db.DBSELECTAREA(1);
}

RunOptions Options(int threads) {
  RunOptions options;
  options.threads = threads;
  options.network.max_per_publication = 3;
  options.network.thesaurus_entries = {{"UnivOxford", "UnivAmsterdam"}};
  return options;
}

void ExpectSameNetworks(const std::vector<Network>& got, const std::vector<Network>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].kind);
    EXPECT_EQ(got[i].kind, want[i].kind);
    EXPECT_EQ(got[i].publications, want[i].publications);
    EXPECT_EQ(got[i].left_out, want[i].left_out);
    ASSERT_EQ(got[i].nodes.size(), want[i].nodes.size());
    for (size_t k = 0; k < want[i].nodes.size(); ++k) {
      const NetworkNode &a = got[i].nodes[k], &b = want[i].nodes[k];
      EXPECT_EQ(a.label, b.label);
      EXPECT_EQ(a.readable, b.readable);
      EXPECT_EQ(a.publications, b.publications);
      EXPECT_EQ(a.fractional, b.fractional);
      EXPECT_EQ(a.sum_of_squares, b.sum_of_squares);
    }
    ASSERT_EQ(got[i].edges.size(), want[i].edges.size());
    for (size_t k = 0; k < want[i].edges.size(); ++k) {
      const NetworkEdge &a = got[i].edges[k], &b = want[i].edges[k];
      EXPECT_EQ(a.a, b.a);
      EXPECT_EQ(a.b, b.b);
      EXPECT_EQ(a.shared, b.shared);
      EXPECT_EQ(a.cooccurrence, b.cooccurrence);
      EXPECT_EQ(a.cosine, b.cosine);
    }
  }
}

TEST(NetworksAheadTest, GivesTheNetworksAndMapsOfTheStepsOwnPass) {
  const RunOptions one = Options(1);
  TestRuntime own;
  own.rt.options = &one;
  MakeCs(own);
  own.terminal.PushText("y");
  ASSERT_EQ(own.Run(MAIN), 0);
  ASSERT_EQ(own.results.networks.size(), 2u);
  ASSERT_FALSE(own.results.networks[0].left_out.empty()) << "the cap is met";
  ASSERT_GT(own.results.networks[0].edges.size(), 3u);

  const RunOptions four = Options(4);
  TestRuntime t;
  t.rt.options = &four;
  t.settings.decimals = 6;
  MakeCs(t);
  NetworksAhead ahead(t.rt);
  EXPECT_EQ(t.rt.networks_ahead, &ahead);
  ahead.Start();
  std::optional<PreparedNetworks> got = ahead.Take();
  ASSERT_TRUE(got.has_value());
  ExpectSameNetworks(got->networks, own.results.networks);
  EXPECT_EQ(got->left_out, own.results.networks[0].left_out);

  ASSERT_TRUE(ahead.maps().valid());
  const std::vector<CollaborationMap>& maps = ahead.maps().get();
  ASSERT_EQ(maps.size(), 2u);
  for (size_t i = 0; i < maps.size(); ++i) {
    const Network& n = own.results.networks[i];
    EXPECT_EQ(maps[i].svg, DrawCollaborationMap(n, ReportMapOptions(n, 100)).svg);
  }
  EXPECT_TRUE(t.fs.ListPlainFiles().size() > 0);
  for (const std::string& name : t.fs.ListPlainFiles()) {
    EXPECT_EQ(name.rfind("wftem", 0), std::string::npos) << name;
  }
}

// Whole runs: every file of a run whose step takes the networks built
// ahead is the one-thread run's, the page with its maps included.
TEST(NetworksAheadTest, ARunWithTheNetworksAheadWritesTheSameFiles) {
  const RunOptions one = Options(1), four = Options(4);
  TestRuntime alone, ahead;
  alone.rt.options = &one;
  ahead.rt.options = &four;
  for (TestRuntime* t : {&alone, &ahead}) {
    MakeCs(*t);
    t->terminal.PushText("y");
    ASSERT_EQ(t->Run(MAIN), 0);
  }
  ASSERT_TRUE(alone.fs.Exists("report.html"));
  EXPECT_EQ(ahead.fs.ListPlainFiles(), alone.fs.ListPlainFiles());
  for (const std::string& name : alone.fs.ListPlainFiles()) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(ahead.fs.GetFile(name) == alone.fs.GetFile(name));  // (no dump of the bytes)
  }
  EXPECT_EQ(ahead.rt.networks_ahead, nullptr) << "MAIN's is gone with it";
}

// No networks when the thread does not start or gives up: the step then
// makes its own pass.
TEST(NetworksAheadTest, GivesNoneWhenItCannotBuildThem) {
  const struct {
    const char* what;
    int threads;
    bool results;
    std::vector<FieldSpec> cs;  // empty: no table cs
  } kCases[] = {
      {"two threads", 2, true, {{"nr", "c", 8, 0}, {"cs", "c", 254, 0}, {"country", "c", 80, 0}}},
      {"no page", 4, false, {{"nr", "c", 8, 0}, {"cs", "c", 254, 0}, {"country", "c", 80, 0}}},
      {"no table cs", 4, true, {}},
      {"no field country", 4, true, {{"nr", "c", 8, 0}, {"cs", "c", 254, 0}}},
      {"a numeric nr", 4, true, {{"nr", "n", 8, 0}, {"cs", "c", 254, 0}, {"country", "c", 80, 0}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const RunOptions options = Options(c.threads);
    TestRuntime t;
    t.rt.options = &options;
    if (!c.results) t.rt.results = nullptr;
    if (!c.cs.empty()) MakeTable(t.rt, "cs", c.cs);
    NetworksAhead ahead(t.rt);
    ahead.Start();
    EXPECT_FALSE(ahead.Take().has_value());
    EXPECT_FALSE(ahead.maps().valid());
  }
}

// A run that stops before its step leaves no thread working and no
// temporary file behind.
TEST(NetworksAheadTest, StopsWithTheRunBeforeItsStep) {
  std::vector<Address> many;
  for (int p = 1; p <= 40000; ++p) {
    many.push_back({"n" + std::to_string(p), "Inst " + std::to_string(p % 500) + ", X"});
    many.push_back({"n" + std::to_string(p), "Inst " + std::to_string(p % 7) + ", X"});
  }
  const RunOptions four = Options(4);
  TestRuntime t;
  t.rt.options = &four;
  MakeAddresses(t.rt, many);
  std::shared_future<std::vector<CollaborationMap>> maps;
  {
    NetworksAhead ahead(t.rt);
    ahead.Start();
    maps = ahead.maps();
  }
  EXPECT_EQ(t.rt.networks_ahead, nullptr);
  ASSERT_TRUE(maps.valid());
  EXPECT_NO_THROW(maps.get());  // given, not a broken promise
  for (const std::string& name : t.fs.ListPlainFiles()) {
    EXPECT_EQ(name.rfind("wftem", 0), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace wos::testing
