#include "app/engine/second_look/line_rows.h"

#include "app/engine/second_look/reading.h"

#include <algorithm>
#include <vector>

int line_rows(const Reading& reading)
{
    // A piece belongs to a row where the two share half of the
    // smaller one's height: the pieces of one line cut from an Arabic book
    // share their baseline, with their dots and marks above and below it.
    std::vector<Reading::Box> rows;
    for (const Reading::Line& line : reading.lines) {
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const Reading::Box& r) {
            const int shared = std::min(r.bottom, line.box.bottom) - std::max(r.top, line.box.top);
            return 2 * shared >= std::min(r.height(), line.box.height());
        });
        if (row == rows.end()) {
            rows.push_back(line.box);
        } else {
            row->top = std::min(row->top, line.box.top);
            row->bottom = std::max(row->bottom, line.box.bottom);
        }
    }
    return int(rows.size());
}
