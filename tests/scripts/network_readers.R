# R's readers of the network files of a run folder, compared with the CSV
# lists read by read.csv: igraph (Pajek and GraphML) and network (Pajek).
# Usage: Rscript network_readers.R FOLDER KIND; stops at the first mismatch.
suppressPackageStartupMessages({ library(igraph); library(network) })
args <- commandArgs(trailingOnly = TRUE)
folder <- args[1]; kind <- args[2]
f <- function(suffix) file.path(folder, paste0(kind, suffix))
same <- function(a, b) isTRUE(all.equal(as.numeric(a), as.numeric(b), tolerance = 1e-12))
expect <- function(ok, what) if (!isTRUE(ok)) stop(paste(kind, what), call. = FALSE)

nodes <- read.csv(f("_nodes.csv"), encoding = "UTF-8", colClasses = c(Label = "character",
                  Readable = "character"), na.strings = character(0))
edges <- read.csv(f("_edges.csv"), na.strings = character(0))
expect(identical(names(nodes), c("Id", "Label", "Readable", "Publications", "Fractional")), "node columns")
expect(identical(names(edges), c("Source", "Target", "Type", "Weight", "Shared", "Cooccurrence")), "edge columns")
n <- nrow(nodes)
pajek_labels <- gsub("\\\\", "/", gsub("\"", "'", nodes$Label))
key <- function(a, b) paste(pmin(a, b), pmax(a, b))
want <- setNames(edges$Weight, key(edges$Source, edges$Target))

g <- read_graph(f(".net"), format = "pajek")
expect(vcount(g) == n, "igraph pajek vertex count")
expect(identical(enc2utf8(V(g)$id), enc2utf8(pajek_labels)), "igraph pajek labels")
expect(ecount(g) == nrow(edges), "igraph pajek edge count")
if (nrow(edges) > 0) {
  el <- as_edgelist(g, names = FALSE)
  got <- setNames(E(g)$weight, key(el[, 1], el[, 2]))
  expect(all(names(want) %in% names(got)), "igraph pajek edges")
  expect(same(got[names(want)], want), "igraph pajek weights")
}

h <- read_graph(f(".graphml"), format = "graphml")
expect(vcount(h) == n, "igraph graphml vertex count")
expect(identical(enc2utf8(V(h)$label), enc2utf8(nodes$Label)), "igraph graphml labels")
expect(identical(enc2utf8(V(h)$readable), enc2utf8(nodes$Readable)), "igraph graphml readable")
expect(same(V(h)$publications, nodes$Publications), "igraph graphml publications")
expect(same(V(h)$fractional, nodes$Fractional), "igraph graphml fractional")
expect(ecount(h) == nrow(edges), "igraph graphml edge count")
if (nrow(edges) > 0) {
  el <- as_edgelist(h, names = FALSE)
  k <- key(el[, 1], el[, 2])
  expect(setequal(k, names(want)), "igraph graphml edges")
  o <- match(names(want), k)
  expect(same(E(h)$cosine[o], edges$Weight), "igraph graphml cosine")
  expect(same(E(h)$weight[o], edges$Weight), "igraph graphml weight")
  expect(same(E(h)$shared[o], edges$Shared), "igraph graphml shared")
  expect(same(E(h)$cooccurrence[o], edges$Cooccurrence), "igraph graphml cooccurrence")
}

net <- read.paj(f(".net"), verbose = FALSE, edge.name = "weight")
expect(network.size(net) == n, "network pajek vertex count")
expect(identical(enc2utf8(network.vertex.names(net)), enc2utf8(pajek_labels)), "network pajek labels")
# read.paj takes a file whose *Edges section is empty as directed.
expect(nrow(edges) == 0 || !is.directed(net), "network pajek undirected")
m <- as.matrix(net, matrix.type = "edgelist", attrname = "weight")
if (nrow(edges) > 0) {
  got <- setNames(m[, 3], key(m[, 1], m[, 2]))
  expect(length(got) == length(want) && all(names(want) %in% names(got)), "network pajek edges")
  expect(same(got[names(want)], want), "network pajek weights")
} else {
  expect(network.edgecount(net) == 0, "network pajek no edges")
}
cat("ok", kind, "\n")
