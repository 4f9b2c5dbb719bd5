#include "app/networks_ahead.h"

#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "app/import_thread.h"
#include "app/institution_name.h"
#include "app/line_table.h"
#include "app/report_page.h"
#include "services/value.h"

namespace wos {

namespace {

// The work area of cs in the thread's store.
constexpr int kAreaCs = 1;

// The fields of cs the networks read, by position.
struct CsFields {
  int nr = 0, cs = 0, country = 0;
  int nr_width = 0, country_width = 0;
};

// cs's fields nr, cs and country, all of type C; none when one is missing
// or of another type (the step's own pass then meets the table as it is).
std::optional<CsFields> FindCsFields(WorkAreas& db) {
  CsFields f;
  f.nr = isi::FieldOfType(db, kAreaCs, "nr", 'C', &f.nr_width);
  f.cs = isi::FieldOfType(db, kAreaCs, "cs", 'C');
  f.country = isi::FieldOfType(db, kAreaCs, "country", 'C', &f.country_width);
  if (f.nr <= 0 || f.cs <= 0 || f.country <= 0) return std::nullopt;
  return f;
}

}  // namespace

NetworksAhead::NetworksAhead(Runtime& rt) : rt_(rt), previous_(rt.networks_ahead) {
  rt.networks_ahead = this;
}

NetworksAhead::~NetworksAhead() {
  stop_ = true;
  thread_.reset();
  rt_.networks_ahead = previous_;
}

void NetworksAhead::Start() {
  if (tried_) return;
  tried_ = true;
  if (rt_.results == nullptr) return;  // no page to draw for
  options_ = rt_.Options().network;
  thesaurus_ = NetworkThesaurus(rt_);
  decimals_ = rt_.settings.decimals;
  map_top_ = rt_.Options().map_top;
  networks_ = built_.get_future();
  maps_ = drawn_.get_future().share();
  thread_ = isi::StartBeside(rt_, kAreaCs, "cs", [this](WorkAreas& db) { Work(db); });
  if (thread_ == nullptr) {
    networks_ = {};
    maps_ = {};
  }
}

std::optional<PreparedNetworks> NetworksAhead::Take() {
  if (!networks_.valid()) return std::nullopt;
  std::optional<PreparedNetworks> prepared = networks_.get();
  if (!prepared) maps_ = {};
  return prepared;
}

void NetworksAhead::Work(WorkAreas& db) {
  // None: the step makes its own pass.
  const auto give_none = [this] {
    built_.set_value(std::nullopt);
    drawn_.set_value({});
  };
  std::optional<PreparedNetworks> prepared;
  std::vector<Network> networks;  // the maps' own copy
  try {
    prepared = Build(db);
    if (prepared) networks = prepared->networks;
  } catch (...) {
    give_none();  // an error of the store, or no memory
    throw;
  }
  if (!prepared) {
    give_none();
    return;
  }
  built_.set_value(std::move(prepared));
  try {
    // A map left undrawn when the run stops is drawn by the page, if one
    // is written.
    std::vector<CollaborationMap> maps;
    for (const Network& n : networks) {
      if (stop_) break;
      maps.push_back(DrawCollaborationMap(n, ReportMapOptions(n, map_top_)));
    }
    drawn_.set_value(std::move(maps));
  } catch (...) {
    drawn_.set_exception(std::current_exception());
  }
}

// cs1 is cs copied record for record with the institution name in its
// field country: each record here gives the address the step reads there.
std::optional<PreparedNetworks> NetworksAhead::Build(WorkAreas& db) {
  db.DBSELECTAREA(kAreaCs);
  const std::optional<CsFields> f = FindCsFields(db);
  if (!f) return std::nullopt;
  NetworkBuilder builder(rt_.fs, thesaurus_, options_.max_per_publication, decimals_,
                         static_cast<size_t>(f->nr_width));
  std::string key, address, institution;
  const int64_t n = db.LASTREC();
  for (int64_t r = 1; r <= n; ++r) {
    if (stop_) return std::nullopt;
    db.DBGOTO(r);
    key.assign(db.StrView(f->nr));
    address.assign(db.StrView(f->cs));
    institution = InstitutionNameField(address, static_cast<size_t>(f->country_width));
    builder.Add({key, institution, address, Trimmed(db.StrView(f->country)), r});
  }
  return PrepareNetworks(builder, options_);
}

}  // namespace wos
