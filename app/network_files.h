// The files of one network, written in the run's folder for the tools
// researchers load networks into. For the kind K ("institutions" or
// "countries"), nodes numbered 1 ... N in the network's order:
//
//   K.net                      Pajek: "*Vertices N", one line per node
//                              (number and quoted label), "*Edges", one
//                              line per edge "a b cosine"; CR LF, nothing
//                              before *Vertices, no empty line
//   K.graphml                  GraphML (UTF-8): node keys label, readable,
//                              publications, fractional; edge keys weight
//                              (the cosine), shared, cooccurrence, cosine;
//                              the graph's settings
//   K_nodes.csv, K_edges.csv   node and edge lists in the spreadsheet
//                              convention of network tools: "Id,Label,
//                              Readable,Publications,Fractional" and
//                              "Source,Target,Type,Weight,Shared,Cooccurrence"
//                              (Weight = cosine); RFC 4180 quoting, CR LF
//   K_vosviewer_map.txt        VOSviewer map: tab-separated, header "id
//                              label description weight<Publications>
//                              weight<Fractional count>"
//   K_vosviewer_network.txt    VOSviewer network: "a b shared", no header
//
// Texts are UTF-8: a byte that is not part of a UTF-8 sequence is taken as
// Latin-1 (older downloads), and control characters become blanks. Numbers
// are written with a dot and the fewest digits that read back as the same
// double.
#ifndef WOSDB_APP_NETWORK_FILES_H_
#define WOSDB_APP_NETWORK_FILES_H_

#include <string>
#include <string_view>
#include <vector>

#include "app/network_model.h"
#include "services/file_system.h"

namespace wos {

// Writes the six files of `net`; `settings` (the options' text) is named in
// the GraphML file. Returns false when a file could not be written in full
// (the others are still written).
bool WriteNetworkFiles(FileSystem& fs, const Network& net, const std::string& settings);

inline constexpr const char* kLeftOutFile = "networks_left_out.txt";

// "networks_left_out.txt": the record keys of the publications left out by
// the cap, one per line (CR LF). Returns false when it could not be written.
bool WriteLeftOut(FileSystem& fs, const std::vector<std::string>& keys);

// The names of the six files of the networks of `kind`.
std::vector<std::string> NetworkFileNames(const std::string& kind);

// `text` as valid UTF-8 without control characters (see above).
std::string CleanText(std::string_view text);

// The shortest fixed-point text of `x` that reads back as x.
std::string NumberText(double x);

}  // namespace wos

#endif  // WOSDB_APP_NETWORK_FILES_H_
