#pragma once

// Pictures the benchmarks make for themselves: a photo-like one (smooth gradients with noise,
// so that it has millions of distinct colours, as a photo does) and one with a million distinct
// colours spread over the whole cube.

#include <cmath>
#include <cstdint>

#include <QImage>

// Width x Height, 32 bits a pixel, opaque.
inline QImage PhotoLikePicture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    std::uint32_t seed = 12345;
    const auto noise = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>(seed >> 27) - 16;  // -16 .. 15
    };
    const auto clamp = [](double v) { return static_cast<std::uint32_t>(std::fmin(255.0, std::fmax(0.0, v))); };
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        const double v = double(y) / height;
        for (int x = 0; x < width; ++x) {
            const double u = double(x) / width;
            // A sky fading into a warm ground, with a band of green across.
            const double r = 60 + 150 * v + 40 * std::sin(6 * u + 2 * v);
            const double g = 110 + 80 * std::sin(3 * u) * (1 - v) + 30 * std::cos(9 * v);
            const double b = 200 - 150 * v + 30 * std::sin(5 * u * v);
            row[x] = 0xFF000000u | clamp(r + noise()) << 16 | clamp(g + noise()) << 8 | clamp(b + noise());
        }
    }
    return image;
}

// 1024 x 1024 pixels, each of its own colour: the pixel number times an odd number, which takes
// the 2^24 colours to themselves one for one.
inline QImage MillionColoursPicture() {
    QImage image(1024, 1024, QImage::Format_RGB32);
    for (int y = 0; y < 1024; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < 1024; ++x)
            row[x] = 0xFF000000u | ((static_cast<std::uint32_t>(y) * 1024 + x) * 2654435761u & 0xFFFFFF);
    }
    return image;
}
