#pragma once

// A region made from many rectangles at once.

#include <vector>

#include <QRect>
#include <QRegion>

// The region the rectangles cover together: the region their union would give, made in one
// pass instead of one union a rectangle (each of which reworks the whole region so far, a few
// hundred nanoseconds apiece). Empty rectangles add nothing.
QRegion RegionOf(const std::vector<QRect>& Rects);
