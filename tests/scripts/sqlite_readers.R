# Reads a run's database with R's DBI and RSQLite.
#
#   Rscript sqlite_readers.R FOLDER [NAME]
#
# Every table is read whole; the join of core, au and cs that the README
# shows returns as many rows as merging the tables read one by one; NAME
# (UTF-8) is among the authors, as the same characters, when given.
suppressMessages(library(DBI))
args <- commandArgs(trailingOnly = TRUE)
con <- dbConnect(RSQLite::SQLite(), file.path(args[1], "wos.sqlite"))
fail <- function(message) {
  cat("FAIL - sqlite_readers.R:", message, "\n")
  quit(status = 1)
}
tables <- c("core", "au", "af", "em", "cs", "csau", "cr", "de", "id", "wc", "wc10",
            "institutions", "shares", "pairs", "meta")
if (!all(tables %in% dbListTables(con))) fail("a table is missing")
read <- lapply(setNames(tables, tables), function(t) dbReadTable(con, t))
joined <- dbGetQuery(con, "SELECT core.nr, core.py, au.au AS first_author, cs.country
                           FROM core
                           JOIN au ON au.nr = core.nr AND au.aunr = 1
                           JOIN cs ON cs.nr = core.nr
                           ORDER BY core.nr, cs.csnr")
au1 <- read$au[read$au$aunr == 1, c("nr", "au")]
want <- merge(merge(read$core[, c("nr", "py")], au1, by = "nr"), read$cs[, c("nr", "country")],
              by = "nr")
if (nrow(joined) != nrow(want) || nrow(joined) == 0) {
  fail(paste("the join gave", nrow(joined), "rows, the tables", nrow(want)))
}
if (length(args) > 1 && !(enc2utf8(args[2]) %in% read$au$au)) fail("the name is not among the authors")
dbDisconnect(con)
cat("ok - sqlite_readers.R:", length(tables), "tables, join", nrow(joined), "rows\n")
