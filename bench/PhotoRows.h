#pragma once

// What the photograph benchmarks share: a photograph-like picture made row by row, and the
// temporary folder's files they keep between runs (made once, they are read by each run).

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace bench {

// Row Y of a Width x Height photograph-like picture, red, green, blue: smooth shading with
// fine noise on top.
inline void PhotoRow(int Width, int Height, int Y, std::mt19937& Random,
                     std::vector<uint8_t>& Row) {
    std::normal_distribution<float> Noise(0.f, 6.f);
    Row.resize(size_t(Width) * 3);
    for (int X = 0; X < Width; ++X) {
        const float U = float(X) / Width, V = float(Y) / Height;
        const float Base[3] = {40 + 180 * U, 60 + 150 * V * (1 - U), 200 - 160 * U * V};
        for (int C = 0; C < 3; ++C) {
            const float S = Base[C] + Noise(Random);
            Row[size_t(X) * 3 + C] = static_cast<uint8_t>(S < 0 ? 0 : S > 255 ? 255 : S);
        }
    }
}

// The file Name in the temporary folder.
inline std::string TempPath(const std::string& Name) {
    return (std::filesystem::temp_directory_path() / Name).string();
}

} // namespace bench
