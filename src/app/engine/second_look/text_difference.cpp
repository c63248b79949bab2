/*
 * Decides whether two texts are nearly equal without filling a whole edit-distance table. Both
 * lose their ASCII white space, the longer sets the number of edits allowed, and a length gap
 * beyond that settles the answer early. Otherwise one row is rewritten in place for each byte of
 * the first text.
 */
#include "app/engine/second_look/text_difference.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string without_white_space(std::string_view text)
{
    std::string kept;
    kept.reserve(text.size());
    for (const char byte : text)
        if (byte != ' ' && byte != '\n' && byte != '\t' && byte != '\r' && byte != '\f' && byte != '\v')
            kept.push_back(byte);
    return kept;
}

}  // namespace

bool differs_little(std::string_view a, std::string_view b, double share)
{
    const std::string from = without_white_space(a), to = without_white_space(b);
    // Truncated: a share of 0.25 over 10 bytes allows 2 edits. Two empty texts give 0 and still
    // match.
    const long limit = long(share * double(std::max(from.size(), to.size())));
    const long n = long(from.size()), m = long(to.size());
    if (std::labs(n - m) > limit)
        return false;
    // Levenshtein's distance within a band of `limit` either side of the
    // diagonal: a path that leaves it costs more than the limit already.
    const long outside = limit + 1;
    std::vector<long> row(std::size_t(m) + 1, outside);
    for (long j = 0; j <= std::min(m, limit); ++j)
        row[std::size_t(j)] = j;
    for (long i = 1; i <= n; ++i) {
        const long low = std::max(1L, i - limit), high = std::min(m, i + limit);
        long diagonal = row[std::size_t(low - 1)];
        // Column 0 costs i deletions while the band reaches it; further right, this cell walls off
        // the band's left edge.
        row[std::size_t(low - 1)] = low - 1 == 0 && i <= limit ? i : outside;
        long smallest = row[std::size_t(low - 1)];
        for (long j = low; j <= high; ++j) {
            const long above = row[std::size_t(j)];
            row[std::size_t(j)] = std::min({above + 1, row[std::size_t(j - 1)] + 1,
                                            diagonal + (from[std::size_t(i - 1)] == to[std::size_t(j - 1)] ? 0 : 1),
                                            outside});
            diagonal = above;
            smallest = std::min(smallest, row[std::size_t(j)]);
        }
        // The next row's band reaches one column further and reads this cell as its `above`.
        if (high < m)
            row[std::size_t(high + 1)] = outside;
        // Later rows build on this one and costs never fall.
        if (smallest > limit)
            return false;
    }
    return row[std::size_t(m)] <= limit;
}
