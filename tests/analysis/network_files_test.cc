// The bytes of the network files for a small network with awkward labels.
#include "app/network_files.h"

#include <gtest/gtest.h>

#include "services/mem_file_system.h"

namespace wos::testing {
namespace {

// Each label carries characters that one of the formats has to quote, replace or escape. The node
// values after the two labels are publications, fractional count and sum of squares; the last is
// not written to the node files.
Network Awkward() {
  Network net;
  net.kind = "institutions";
  net.nodes = {{"A&B <x>", "A&B, \"Inc\"", 2, 1.5, 1.25},
               {"Quote\"Back\\", "Semi;colon", 1, 0.333, 0.333 * 0.333},
               {"Ctrl\x01Tab\tLatin\xE9", "Caf\xC3\xA9 ok", 1, 1, 1}};
  // Edge ends are zero-based indexes into nodes, and the files write one more: {1, 2, ...} comes
  // out as "2 3". After the ends come shared, co-occurrence and cosine, written as given and not
  // worked out again from the nodes.
  net.edges = {{0, 1, 1, 0.25, 0.25 / 0.5}, {1, 2, 3, 0.1 + 0.2, 1.0}};
  return net;
}

TEST(NetworkFilesTest, EveryFileHoldsTheNetworkAsWritten) {
  MemFileSystem fs;
  ASSERT_TRUE(WriteNetworkFiles(fs, Awkward(), "min-publications 1"));
  // Inside quoted labels a double quote turns into an apostrophe and a backslash into a slash. The
  // control byte and the tab become blanks, the lone \xE9 becomes two UTF-8 bytes, and the edge
  // weight is the cosine.
  EXPECT_EQ(fs.GetFile("institutions.net"),
            "*Vertices 3\r\n"
            "1 \"A&B <x>\"\r\n"
            "2 \"Quote'Back/\"\r\n"
            "3 \"Ctrl Tab Latin\xC3\xA9\"\r\n"
            "*Edges\r\n"
            "1 2 0.5\r\n"
            "2 3 1\r\n");
  EXPECT_EQ(fs.GetFile("institutions_nodes.csv"),
            "Id,Label,Readable,Publications,Fractional\r\n"
            "1,A&B <x>,\"A&B, \"\"Inc\"\"\",2,1.5\r\n"
            "2,\"Quote\"\"Back\\\",Semi;colon,1,0.333\r\n"
            "3,Ctrl Tab Latin\xC3\xA9,Caf\xC3\xA9 ok,1,1\r\n");
  // Weight is the cosine. 0.1 + 0.2 is written with all the digits needed to read the same double
  // back, not as 0.3.
  EXPECT_EQ(fs.GetFile("institutions_edges.csv"),
            "Source,Target,Type,Weight,Shared,Cooccurrence\r\n"
            "1,2,Undirected,0.5,1,0.25\r\n"
            "2,3,Undirected,1,3,0.30000000000000004\r\n");
  // The semicolon brings quotes here, while the comma-separated node file above leaves the same
  // text bare.
  EXPECT_EQ(fs.GetFile("institutions_vosviewer_map.txt"),
            "id\tlabel\tdescription\tweight<Publications>\tweight<Fractional count>\r\n"
            "1\tA&B <x>\t\"A&B, \"\"Inc\"\"\"\t2\t1.5\r\n"
            "2\t\"Quote\"\"Back\\\"\t\"Semi;colon\"\t1\t0.333\r\n"
            "3\tCtrl Tab Latin\xC3\xA9\tCaf\xC3\xA9 ok\t1\t1\r\n");
  // The weight here is the whole number of shared publications, not the cosine, and there is no
  // header line.
  EXPECT_EQ(fs.GetFile("institutions_vosviewer_network.txt"), "1\t2\t1\r\n2\t3\t3\r\n");
  const std::string graphml = fs.GetFile("institutions.graphml");
  for (const char* part :
       {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n",
        "<key id=\"publications\" for=\"node\" attr.name=\"publications\" attr.type=\"long\"/>",
        "<data key=\"settings\">min-publications 1</data>",
        "<node id=\"1\"><data key=\"label\">A&amp;B &lt;x&gt;</data><data key=\"readable\">"
        "A&amp;B, &quot;Inc&quot;</data><data key=\"publications\">2</data>"
        "<data key=\"fractional\">1.5</data></node>",
        "<data key=\"label\">Ctrl Tab Latin\xC3\xA9</data>",
        "<edge source=\"2\" target=\"3\"><data key=\"weight\">1</data><data key=\"shared\">3"
        "</data><data key=\"cooccurrence\">0.30000000000000004</data><data key=\"cosine\">1"
        "</data></edge>"}) {
    EXPECT_NE(graphml.find(part), std::string::npos) << part;
  }
  // XML 1.0 cannot hold this character, not even as a reference, so one left in a label would make
  // the whole document unreadable.
  EXPECT_EQ(graphml.find('\x01'), std::string::npos);
}

TEST(NetworkFilesTest, CleanTextGivesValidUtf8WithoutControls) {
  // Bytes that do not form valid UTF-8 are taken one by one as Latin-1, so the three surrogate
  // bytes give three characters of two bytes each. The last input needs its length of 3, as a
  // plain literal would end at the zero byte.
  const struct {
    std::string in, out;
  } kCases[] = {
      {"plain", "plain"},
      {"Z\xC3\xBCrich", "Z\xC3\xBCrich"},                  // UTF-8 kept
      {"Z\xFCrich", "Z\xC3\xBCrich"},                      // Latin-1 converted
      {"\xE4\xB8\xAD\xF0\x9F\x98\x80", "\xE4\xB8\xAD\xF0\x9F\x98\x80"},
      {"\xC0\xAF", "\xC3\x80\xC2\xAF"},                    // overlong: two Latin-1 bytes
      {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},        // a surrogate
      {"a\tb\rc\nd\x7F", "a b c d "},
      {std::string("a\0b", 3), "a b"},
  };
  for (const auto& c : kCases) EXPECT_EQ(CleanText(c.in), c.out) << c.in;
}

TEST(NetworkFilesTest, NumbersReadBackAsTheSameDouble) {
  for (double x : {0.0, 1.0, 0.333, 0.1 + 0.2, 1e-9, 123456.789, 1.0 / 3.0}) {
    // Even 1e-9 must come out in plain decimals, since neither an exponent nor a comma is accepted
    // below.
    const std::string text = NumberText(x);
    EXPECT_EQ(std::stod(text), x) << text;
    EXPECT_EQ(text.find_first_of("e,"), std::string::npos) << text;
  }
}

TEST(NetworkFilesTest, AFailedWriteIsReturned) {
  MemFileSystem fs;
  fs.SetWriteBudget(100);
  EXPECT_FALSE(WriteNetworkFiles(fs, Awkward(), ""));
}

}  // namespace
}  // namespace wos::testing
