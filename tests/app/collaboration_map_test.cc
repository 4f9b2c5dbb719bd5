// The collaboration map: which nodes and edges are drawn, the layout and
// the SVG written from it.
#include "app/collaboration_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace wos {
namespace {

// The one name fills the first two fields and the one fractional value the last two, so tests
// built on this helper cannot tell the members of either pair apart.
NetworkNode Node(const std::string& name, int64_t publications, double fractional = 0) {
  return {name, name, publications, fractional, fractional};
}

// A chain of `n` nodes, publications falling with the index, each linked to
// the next two.
Network Chain(int n) {
  Network net;
  net.kind = "institutions";
  // The count wraps after a hundred nodes: node 0 has 100, node 99 has 1 and node 100 has 100
  // again. Chains longer than 100 therefore hold ties, and their top nodes are not simply the
  // first ones.
  for (int k = 0; k < n; ++k) net.nodes.push_back(Node("Univ " + std::to_string(k), 100 - k % 100));
  for (int k = 0; k < n; ++k) {
    for (int d = 1; d <= 2 && k + d < n; ++d) {
      // The cosine depends mostly on the distance: 0.894 to 0.9 for the next node, 0.444 to 0.45
      // for the one after. A link to the direct neighbour thus outranks every link that skips one,
      // while the remainder by 7 leaves many equal cosines to be ordered.
      net.edges.push_back({k, k + d, d, 0.5, 0.9 / d - 0.001 * (k % 7)});
    }
  }
  return net;
}

size_t CountOf(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++count;
  return count;
}

// The number in attribute `name` of the element that starts at `at`.
double Attribute(const std::string& svg, size_t at, const std::string& name) {
  // The leading space and the quote after "=" keep a short name such as "r" from matching the end
  // of a longer attribute name; the 3 added below skips these three characters. The search runs on
  // past the element's end, so the element must carry the attribute.
  const size_t p = svg.find(" " + name + "=\"", at);
  return p == std::string::npos ? -1 : std::strtod(svg.c_str() + p + name.size() + 3, nullptr);
}

TEST(CollaborationMapTest, DrawsTheTopNodesByPublicationsThenFractionalThenNameOrder) {
  Network net;
  net.nodes = {Node("A", 3, 1.0), Node("B", 5, 2.0), Node("C", 3, 1.5), Node("D", 3, 1.5),
               Node("E", 1, 0.5)};
  // B leads with 5 publications. C, D and A tie at 3, where 1.5 puts C and D before A's 1.0, and C
  // stays before D because nothing but their order is left to decide.
  EXPECT_EQ(MapNodes(net, 4), (std::vector<int32_t>{1, 2, 3, 0}));
  EXPECT_EQ(MapNodes(net, 99), (std::vector<int32_t>{1, 2, 3, 0, 4}));
  EXPECT_TRUE(MapNodes(net, 0).empty());
  EXPECT_TRUE(MapNodes(net, -5).empty());
}

TEST(CollaborationMapTest, DrawsOnlyEdgesAmongTheDrawnNodesStrongestFirst) {
  Network net;
  net.nodes = {Node("A", 9), Node("B", 8), Node("C", 7), Node("D", 1)};
  net.edges = {
      {0, 1, 2, 0, 0.30},          // 0
      {0, 2, 1, 0, 0.80},          // 1
      {0, 3, 5, 0, 0.99},          // 2: D is not drawn
      {1, 2, 4, 0, 0.30},          // 3: same cosine as 0, more shared
      {2, 2, 1, 0, 0.50},          // 4: a loop is never drawn
      {1, 7, 1, 0, 0.90},          // 5: a node that does not exist
      {1, 2, 9, 0, std::nan("")},  // 6: not a number ranks as 0
  };
  const std::vector<int32_t> nodes = MapNodes(net, 3);
  // Edge 1 leads with 0.80; 3 and 0 tie at 0.30 and the 4 shared beat the 2. Edge 6 comes last in
  // spite of its 9 shared, since the shared count decides only between equal cosines.
  EXPECT_EQ(MapEdges(net, nodes, 10), (std::vector<int32_t>{1, 3, 0, 6}));
  EXPECT_EQ(MapEdges(net, nodes, 2), (std::vector<int32_t>{1, 3}));
  EXPECT_TRUE(MapEdges(net, nodes, 0).empty());
}

TEST(CollaborationMapTest, SvgHoldsOneElementPerDrawnNodeEdgeAndLabelInsideTheView) {
  const Network net = Chain(150);
  MapOptions options;
  options.top = 100;
  options.edges_per_node = 1;
  // Nodes 0 to 49 and 100 to 149 have 51 to 100 publications and take all 100 places. Each block
  // of 50 has 49 + 48 = 97 edges inside it, so 194 could be drawn, and one edge per node cuts that
  // to 100. The whole chain has 149 + 148 = 297.
  const CollaborationMap map = DrawCollaborationMap(net, options);
  EXPECT_FALSE(map.layout_failed);
  EXPECT_EQ(map.nodes_total, 150);
  EXPECT_EQ(map.nodes_drawn, 100);
  EXPECT_EQ(map.edges_total, 297);
  EXPECT_LT(map.edges_drawn, map.edges_among_drawn);
  EXPECT_EQ(map.edges_drawn, 100);
  EXPECT_GT(map.labels_drawn, 10);
  EXPECT_LE(map.labels_drawn, options.labels);
  EXPECT_EQ(CountOf(map.svg, "<circle "), 100u);
  EXPECT_EQ(CountOf(map.svg, "<line "), 100u);
  EXPECT_EQ(CountOf(map.svg, "<text "), static_cast<size_t>(map.labels_drawn));
  EXPECT_NE(map.svg.find("data-nodes=\"100\" data-edges=\"100\""), std::string::npos);
  for (size_t p = map.svg.find("<circle "); p != std::string::npos;
       p = map.svg.find("<circle ", p + 1)) {
    const double x = Attribute(map.svg, p, "cx"), y = Attribute(map.svg, p, "cy");
    const double r = Attribute(map.svg, p, "r");
    EXPECT_GE(x - r, 0);
    EXPECT_LE(x + r, options.width);
    EXPECT_GE(y - r, 0);
    EXPECT_LE(y + r, options.height);
  }
}

TEST(CollaborationMapTest, SameNetworkGivesTheSameBytes) {
  const Network net = Chain(80);
  const MapOptions options;
  const std::string first = DrawCollaborationMap(net, options).svg;
  // Comparing inside EXPECT_TRUE keeps a failure from printing two whole SVG texts.
  EXPECT_TRUE(DrawCollaborationMap(net, options).svg == first);
  // A large map as well, cut at the limit of nodes.
  MapOptions large;
  // Both the 700 asked for and the 520 nodes present must be no less than kMapNodeLimit, or the
  // limit would not be what decides the count.
  large.top = 700;
  const Network big = Chain(520);
  const CollaborationMap a = DrawCollaborationMap(big, large);
  EXPECT_FALSE(a.layout_failed);
  EXPECT_EQ(a.nodes_drawn, kMapNodeLimit);
  EXPECT_TRUE(DrawCollaborationMap(big, large).svg == a.svg);
}

// The layout needs neato's plugin alone: the text layout plugin (and the
// font libraries it brings) stays unloaded.
TEST(CollaborationMapTest, TheLayoutLoadsNeatosPluginAlone) {
  // The map is drawn before the process's mappings are read, so that a plugin loaded for the
  // layout shows up among them.
  const CollaborationMap map = DrawCollaborationMap(Chain(30), MapOptions());
  ASSERT_FALSE(map.layout_failed);
  std::ifstream maps("/proc/self/maps");
  if (!maps) GTEST_SKIP() << "no /proc/self/maps";
  const std::string mapped((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
  // Finding neato's plugin by name shows that plugins do appear in this list; without that, the
  // two absences below would prove nothing.
  EXPECT_NE(mapped.find("libgvplugin_neato_layout"), std::string::npos);
  EXPECT_EQ(mapped.find("libgvplugin_pango"), std::string::npos);
  EXPECT_EQ(mapped.find("libgvplugin_core"), std::string::npos);
}

TEST(CollaborationMapTest, NamesAreTextInLabelsAndTooltips) {
  Network net;
  net.nodes = {Node("Univ <script>alert(1)</script> & Co", 9), Node("B \"q\"", 4)};
  net.edges = {{0, 1, 2, 0.5, 0.7}};
  const CollaborationMap map = DrawCollaborationMap(net, MapOptions());
  EXPECT_EQ(map.svg.find("<script"), std::string::npos);
  EXPECT_NE(map.svg.find("Univ &lt;script&gt;alert(1)&lt;/script&gt; &amp; Co: 9 publications"),
            std::string::npos);
  EXPECT_NE(map.svg.find("B &quot;q&quot;"), std::string::npos);
}

TEST(CollaborationMapTest, SmallAndEmptyNetworks) {
  Network none;
  const CollaborationMap empty = DrawCollaborationMap(none, MapOptions());
  EXPECT_TRUE(empty.svg.empty());
  EXPECT_EQ(empty.nodes_drawn, 0);

  Network one;
  one.nodes = {Node("Alone", 0)};  // no publication: the smallest circle
  const CollaborationMap single = DrawCollaborationMap(one, MapOptions());
  EXPECT_EQ(CountOf(single.svg, "<circle "), 1u);
  // The expected centre follows from the default width and height, so it changes with them.
  EXPECT_NE(single.svg.find("cx=\"480.0\" cy=\"360.0\""), std::string::npos);  // centred
  EXPECT_EQ(CountOf(single.svg, "<line "), 0u);

  MapOptions nothing;
  nothing.top = 0;
  const CollaborationMap hidden = DrawCollaborationMap(Chain(5), nothing);
  EXPECT_TRUE(hidden.svg.empty());
  // The totals describe the network given, even when no node is drawn and the SVG is empty.
  EXPECT_EQ(hidden.nodes_total, 5);
}

}  // namespace
}  // namespace wos
