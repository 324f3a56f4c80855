/*
 * Writes the minimal game's archive files into the given temporary folder.
 */
#include "AppHarness.h"
#include "support/ArchiveWriter.h"

void WriteMinimalGame(const support::TempDir& dir) { support::MinimalGame().Write(dir.Path()); }
