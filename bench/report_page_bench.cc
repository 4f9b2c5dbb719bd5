// Benchmark of the report page with its collaboration maps, on a synthetic
// institution network (clusters of institutions, publications falling off
// with rank, most pairs inside a cluster) and its country network.
//
//   report_page_bench [institutions [edges_per_institution [runs [map_top [PAGE]]]]]
//
// Defaults 20000, 8, 5, 100. Prints the median time of the whole page and of the
// baseline, the same page without maps (--map-top=0: the lists and tables
// only), and their ratio. PAGE, when given, receives the last page written.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_timing.h"
#include "app/report_page.h"

namespace {

using wos::bench::Median;

constexpr int kClusterSize = 60;

// Builds the nodes first, because the edges need their publication counts, then draws partners for
// each node into a map. Institution k belongs to cluster k % clusters, and the fixed seed makes
// repeated runs of one build measure the same network.
wos::Network SyntheticInstitutions(int n, int per_node, unsigned seed) {
  std::mt19937 rng(seed);
  wos::Network net;
  net.kind = "institutions";
  for (int k = 0; k < n; ++k) {
    wos::NetworkNode node;
    node.label = "Institution" + std::to_string(k);
    node.readable = "Institution " + std::to_string(k) + " of cluster " +
                    std::to_string(k % (n / kClusterSize + 1));
    // Falls with rank but never below 1, which keeps the square root in the cosine above zero: k =
    // 0 gets 3000, k = 9 gets 3000 / 6.31 = 475.
    node.publications = std::max<int64_t>(1, static_cast<int64_t>(3000.0 / std::pow(k + 1, 0.8)));
    node.fractional = std::round(node.publications * 0.6 * 1000) / 1000;
    node.sum_of_squares = node.fractional;
    net.nodes.push_back(node);
  }
  const int clusters = n / kClusterSize + 1;
  std::map<std::pair<int, int>, int64_t> shared;
  std::uniform_real_distribution<double> unit(0, 1);
  for (int a = 0; a < n; ++a) {
    for (int e = 0; e < per_node; ++e) {
      int b;
      if (unit(rng) < 0.8) {  // the same cluster (k % clusters)
        // For a = 1000 of 20000 there are 334 clusters, so b is 332 plus a multiple of 334, at
        // most 59 * 334 = 19706; the largest, 20038, lies past the end and is dropped below
        // without a new draw.
        b = a % clusters + clusters * static_cast<int>(unit(rng) * kClusterSize);
      } else {
        // Cubing pulls the draw towards 0: 0.5 becomes 0.125, so about half of these partners fall
        // in the first eighth of the ranks.
        b = static_cast<int>(std::pow(unit(rng), 3) * n);  // favours large ones
      }
      if (b >= n || b == a) continue;
      // Ordering the ends makes (a, b) and (b, a) one key; a pair drawn again adds another 1 to 4
      // to its count.
      const auto key = std::minmax(a, b);
      shared[{key.first, key.second}] += 1 + static_cast<int64_t>(unit(rng) * 4);
    }
  }
  for (const auto& [pair, count] : shared) {
    wos::NetworkEdge edge;
    edge.a = pair.first;
    edge.b = pair.second;
    const double pa = static_cast<double>(net.nodes[edge.a].publications);
    const double pb = static_cast<double>(net.nodes[edge.b].publications);
    // A pair cannot share more publications than its smaller member has; apart from rounding, this
    // cap already keeps the cosine at 1 or below.
    edge.shared = std::min<int64_t>(count, static_cast<int64_t>(std::min(pa, pb)));
    edge.cooccurrence = 0.25 * static_cast<double>(edge.shared);
    edge.cosine = std::min(1.0, static_cast<double>(edge.shared) / std::sqrt(pa * pb));
    net.edges.push_back(edge);
  }
  return net;
}

// Every cluster as a country, with the institution pairs between them.
wos::Network CountriesOf(const wos::Network& institutions) {
  const int n = static_cast<int>(institutions.nodes.size());
  // Must stay the same formula as in SyntheticInstitutions, or k % clusters no longer finds an
  // institution's cluster.
  const int clusters = n / kClusterSize + 1;
  wos::Network net;
  net.kind = "countries";
  // At most 150 countries: further clusters fold onto them through % countries, so cluster 332
  // counts for country 32.
  for (int c = 0; c < std::min(clusters, 150); ++c) {
    wos::NetworkNode node;
    node.label = node.readable = "Country " + std::to_string(c);
    net.nodes.push_back(node);
  }
  const int countries = static_cast<int>(net.nodes.size());
  std::map<std::pair<int, int>, int64_t> shared;
  for (int k = 0; k < n; ++k) {
    net.nodes[k % clusters % countries].publications += institutions.nodes[k].publications;
  }
  for (const wos::NetworkEdge& e : institutions.edges) {
    const int a = e.a % clusters % countries, b = e.b % clusters % countries;
    // Pairs within one country are left out, including those between clusters folded together,
    // such as 0 and 150.
    if (a != b) shared[std::minmax(a, b)] += e.shared;
  }
  for (wos::NetworkNode& node : net.nodes) node.fractional = 0.7 * node.publications;
  for (const auto& [pair, count] : shared) {
    const double pa = static_cast<double>(net.nodes[pair.first].publications);
    const double pb = static_cast<double>(net.nodes[pair.second].publications);
    // The count sums many institution pairs without a cap, so it can pass sqrt(pa * pb); the min
    // holds the cosine at 1.
    net.edges.push_back({pair.first, pair.second, count, 0.0,
                         std::min(1.0, static_cast<double>(count) / std::sqrt(pa * pb))});
  }
  return net;
}

double Seconds(const wos::ReportPageInput& input, std::string* page) {
  const auto start = std::chrono::steady_clock::now();
  *page = wos::ReportPage(input);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 20000;
  const int per_node = argc > 2 ? std::atoi(argv[2]) : 8;
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
  wos::RunResults results;
  results.networks.push_back(SyntheticInstitutions(n, per_node, 11));
  results.networks.push_back(CountriesOf(results.networks[0]));
  wos::ReportPageInput with_maps;
  with_maps.results = &results;
  if (argc > 4) with_maps.map_top = std::atoll(argv[4]);
  // Copied after map_top is set, so the two inputs differ in map_top alone.
  wos::ReportPageInput without_maps = with_maps;
  without_maps.map_top = 0;
  std::printf("institutions %zu, pairs %zu; countries %zu, pairs %zu\n",
              results.networks[0].nodes.size(), results.networks[0].edges.size(),
              results.networks[1].nodes.size(), results.networks[1].edges.size());
  std::vector<double> page_times, base_times;
  std::string page, base;
  for (int r = 0; r < runs; ++r) {
    // Both pages are timed in each round, so a slow drift of the machine falls on both medians
    // alike.
    page_times.push_back(Seconds(with_maps, &page));
    base_times.push_back(Seconds(without_maps, &base));
  }
  const double page_median = Median(page_times), base_median = Median(base_times);
  std::printf("page with maps (top %lld): median %.3f s over %d runs, %zu bytes\n",
              static_cast<long long>(with_maps.map_top), page_median, runs, page.size());
  std::printf("baseline, page without the institution map: median %.3f s\n", base_median);
  std::printf("ratio page / baseline: %.2f\n", base_median > 0 ? page_median / base_median : 0.0);
  if (argc > 5) std::ofstream(argv[5], std::ios::binary) << page;
  // The exit status acts as a time limit: 1 when the median page takes 5 seconds or more.
  return page_median < 5.0 ? 0 : 1;
}
