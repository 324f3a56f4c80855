#include "AppHarness.h"

void WriteMinimalGame(const support::TempDir& dir) { dir.Write("Arc00.dat", std::string()); }
