#pragma once

struct Reading;

// Whether `sample`, a band of the page read in another way, reads clearly
// better than `before`, the same band in the way before: half as many sure
// characters again, and no less confident (a weak sample only far more
// confident: a script that the engine reads with low confidence even the
// right way up); or sure of itself where the way before was not, with as
// many sure characters; or no longer weak, 20 more confident, with as many.
// Never with more letters gained in other scripts than in the row's, and a
// smaller share of the row's.
bool reads_better(const Reading& sample, const Reading& before);
