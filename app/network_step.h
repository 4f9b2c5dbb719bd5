// The network step: the collaboration networks of the institutions and of
// the countries of the addresses, computed sparsely (time and memory grow
// with the addresses and the pairs that share a publication, never with the
// square of the institutions), with the shares of the matrix table:
//
//   share         a publication with N addresses gives each address
//                 1 / N (at the decimals setting); the value x of a node in
//                 the publication is the sum of its addresses' shares, added
//                 one address at a time and kept at 3 decimals after each
//                 add, as the matrix fill stores it (three addresses at one
//                 institution: 0.333, 0.666, 0.999)
//   publications  publications naming the node
//   fractional    sum of x; sum_of_squares: sum of x * x
//   shared        publications naming both nodes of a pair
//   cooccurrence  sum of x(a) * x(b); cosine: cooccurrence /
//                 sqrt(sum_of_squares a * sum_of_squares b)
//
// Every sum runs over the publications in the order of their record keys
// as text ('n1', 'n10', 'n2', ...), the order of the matrix table's
// records, so that without a thesaurus or a cap every value equals, bit for
// bit, the one the analysis computes for the same institution or pair.
//
// Institutions are named as the analysis names them (the field country of
// cs1), countries by the field country of cs; an empty name is the node
// "(no institution)" or "(no country)".
#ifndef WOSDB_APP_NETWORK_STEP_H_
#define WOSDB_APP_NETWORK_STEP_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/network_model.h"
#include "app/run_options.h"
#include "app/runtime.h"
#include "app/thesaurus.h"
#include "services/file_system.h"

namespace wos {

inline constexpr const char* kNoInstitution = "(no institution)";
inline constexpr const char* kNoCountry = "(no country)";

// One address as the step reads it (trailing blanks do not count).
struct NetworkAddress {
  std::string_view key;          // nr, the record key
  std::string_view institution;  // the name as the analysis forms it
  std::string_view address;      // the address text (its part before the first
                                 // comma is the readable form of the name)
  std::string_view country;      // the country as cs holds it
  int64_t record = 0;            // its record number; 0: the order of the calls
};

// Collects the addresses (in any order; a node's readable form is that of
// its lowest record) and builds both networks with every node and pair: no
// threshold applies here.
class NetworkBuilder {
 public:
  // `thesaurus` (may be empty) renames institutions; a publication naming
  // more than `max_per_publication` institutions (after the thesaurus; 0: no
  // cap) is left out of both networks and listed in their left_out.
  // `decimals` is the decimals setting the share is computed at. The
  // addresses are sorted by their publications' keys in bounded memory,
  // through temporary files of `temps` ("wftem<k>.tmp") once they pass 1 MB;
  // a key counts by its first `key_bytes` bytes.
  NetworkBuilder(FileSystem& temps, const Thesaurus& thesaurus, int64_t max_per_publication,
                 int decimals = 6, size_t key_bytes = 64);
  ~NetworkBuilder();
  NetworkBuilder(const NetworkBuilder&) = delete;
  NetworkBuilder& operator=(const NetworkBuilder&) = delete;

  void Add(const NetworkAddress& address);
  // The institutions, then the countries, into `networks`. Call once. False
  // (and no networks) when a temporary file of the sort failed.
  bool Finish(std::vector<Network>* networks);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The nodes and edges that reach the network files: nodes with at least
// min_publications publications, of them the `top` ones by publications
// (ties by name order; 0: all), and the edges between kept nodes with at
// least min_shared shared publications. Node values are not recomputed.
Network FilterNetwork(const Network& full, const NetworkOptions& options);

// Both networks as the step writes them.
struct PreparedNetworks {
  std::vector<Network> networks;      // filtered: the institutions, then the countries
  std::vector<std::string> left_out;  // the publications above the cap (institutions)
};

// The thesaurus of rt.Options().network: its entries, or those of its file
// (none when the file cannot be read).
Thesaurus NetworkThesaurus(Runtime& rt);

// Finishes `builder` and filters both networks with `options`; none when a
// temporary file of the sort failed.
std::optional<PreparedNetworks> PrepareNetworks(NetworkBuilder& builder,
                                                const NetworkOptions& options);

// The step, from MAIN's institution counting once cs1 holds the names:
// reads cs1 (work area 1) and cs, builds and filters both networks with
// rt.Options().network (or takes those rt.networks_ahead built), writes
// their files and keeps them in rt.results;
// when the sort of the addresses fails, removes the network files instead.
// Leaves the current work area selected; positions in area 1 may change.
void NetworkStep(Runtime& rt);

}  // namespace wos

#endif  // WOSDB_APP_NETWORK_STEP_H_
