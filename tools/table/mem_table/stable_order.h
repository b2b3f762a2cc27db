// A stable merge sort of positions, safe with any comparison: whatever the comparison
// answers, the result is a permutation and nothing is read out of range (the standard sorts
// promise neither when the comparison is inconsistent).
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace vistarel::table {

template <class Less> void StableOrder(std::vector<size_t> &order, const Less &less) {
    std::vector<size_t> buffer(order.size());
    for (size_t width = 1; width < order.size(); width *= 2) {
        for (size_t start = 0; start < order.size(); start += 2 * width) {
            const size_t middle = std::min(start + width, order.size());
            const size_t end = std::min(start + 2 * width, order.size());
            size_t i = start, j = middle, k = start;
            while (i < middle && j < end)
                buffer[k++] = less(order[j], order[i]) ? order[j++] : order[i++];
            while (i < middle)
                buffer[k++] = order[i++];
            while (j < end)
                buffer[k++] = order[j++];
        }
        order.swap(buffer);
    }
}

} // namespace vistarel::table
