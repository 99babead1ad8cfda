// The seed corpus of one fuzz target, replayed; the build gives the target's suite name and
// its corpus folder (one executable per target).
#include "tests/fuzz/CorpusReplay.h"

TEST(LATTICE_CORPUS_SUITE, EveryInputKeepsTheTargetsInvariants) {
    ReplayCorpus(LATTICE_CORPUS_DIR);
}
