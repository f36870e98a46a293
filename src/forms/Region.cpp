#include "forms/Region.h"

#include <algorithm>
#include <cstddef>
#include <utility>

QRegion RegionOf(const std::vector<QRect>& Rects) {
    // The region in the toolkit's own form: bands of rows, from the top down, each a row of
    // rectangles of the band's height, from left to right, neither overlapping nor touching;
    // a band is as tall as it can be, so that the next band's rectangles differ from its own
    // or do not start where it ends. Bands lie between the rows where rectangles begin or end.
    std::vector<int> edges;
    for (const QRect& rect : Rects)
        if (!rect.isEmpty()) edges.insert(edges.end(), {rect.top(), rect.bottom() + 1});
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());

    std::vector<QRect> banded;
    std::vector<std::pair<int, int>> spans, last;  // a band's columns from and to, one past
    std::size_t lastStart = 0;                      // where the last band's rectangles begin
    int lastBottom = 0;                             // the row past the last band
    for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
        const int top = edges[i], bottom = edges[i + 1];
        spans.clear();
        for (const QRect& rect : Rects)
            if (!rect.isEmpty() && rect.top() <= top && rect.bottom() + 1 >= bottom)
                spans.emplace_back(rect.left(), rect.right() + 1);
        if (spans.empty()) continue;
        std::sort(spans.begin(), spans.end());
        std::size_t merged = 0;
        for (std::size_t s = 1; s < spans.size(); ++s) {
            if (spans[s].first <= spans[merged].second)
                spans[merged].second = std::max(spans[merged].second, spans[s].second);
            else
                spans[++merged] = spans[s];
        }
        spans.resize(merged + 1);
        if (!banded.empty() && lastBottom == top && spans == last) {
            // The same columns straight on: the last band grows down.
            for (std::size_t r = lastStart; r < banded.size(); ++r) banded[r].setBottom(bottom - 1);
        } else {
            lastStart = banded.size();
            for (const auto& [left, right] : spans) banded.emplace_back(left, top, right - left, bottom - top);
            std::swap(last, spans);
        }
        lastBottom = bottom;
    }
    QRegion region;
    region.setRects(banded.data(), static_cast<int>(banded.size()));
    return region;
}
