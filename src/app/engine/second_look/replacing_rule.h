#pragma once

struct Reading;

// Where a second reading saw the page: as the first did (thresholded
// otherwise, filtered, rescaled), the same with a white margin round it,
// moved (turned, straightened, flattened, read in columns or segmented
// otherwise), or turned as a sample of it read turned, or orientation
// detection, judged it.
enum class Position { same, framed, moved, judged };

// Whether `second` replaces `first`. A reading that is no weak reading
// itself replaces when it holds clearly more sure characters than the
// first, by a margin that is smaller for a reading of the page in the same
// position; or, sure of itself where the first was doubtful, as many and a
// few more. Framed in white or read as one line, the same text replaces,
// weak or not, where it is about as confident, holds about as many
// characters and loses none of the row's evidence (script_evidence.h). A
// weak one otherwise replaces only when it is moved, and far more confident
// than a weak first. A reading in the same
// position never replaces one that it differs from in only a few
// characters, nor one whose lines it splits. Whatever its confidence, it
// never replaces where it gains more letters of other scripts than of the
// row's, and holds a smaller share of the row's, nor, turned as judged, where it holds neither clearly more of
// them nor clearly more words that the row's word list knows
// (script_evidence.h).
bool replaces(const Reading& second, const Reading& first, Position position);
