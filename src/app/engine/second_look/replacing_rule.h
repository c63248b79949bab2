#pragma once

struct Reading;

// Where a second reading saw the page: as the first did (thresholded
// otherwise, filtered, with a margin, rescaled, segmented otherwise), or moved
// (turned, straightened, flattened, read in columns).
enum class Position { same, moved };

// Whether `second` replaces `first`: only when it is no weak reading itself,
// and holds clearly more sure characters than the first, by a margin that is
// smaller for a reading of the page in the same position; or, sure of itself
// where the first was doubtful, as many and a few more.
bool replaces(const Reading& second, const Reading& first, Position position);
