#pragma once
// The metafile tests' two tables, for the tests that draw every picture of
// them again under other conditions: the record table's pictures
// (MetafileRecordsTest.cpp), each small and ordinary, and the cost table's
// files (MetafileBoundsTest.cpp), each asking the drawing for far more.

#include <string>
#include <vector>

#include "support/PictureWriter.h"

namespace metafile_tables {

// fifo: a path the picture that names a file names, which no drawing may
// open.
std::vector<support::Bytes> RecordTableFiles(const std::string& fifo);

// What a cost table row's drawing must come to, where it must come to one.
enum class Outcome { kRefused, kDrawn, kEither };
struct CostRow {
    const char* what;
    support::Bytes file;
    Outcome outcome;
    // The hardest to draw: a sweep over many limits tries them at fewer.
    bool costly = false;
};
std::vector<CostRow> CostTable();

} // namespace metafile_tables
