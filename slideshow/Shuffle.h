#pragma once
// The shuffle of the play list and of the setup dialog's "Arvo järjestys": for each position
// in turn, its entry moves to a uniformly drawn position of the list as the previous moves
// left it (removed, then inserted so that it ends at the drawn index).

#include <cstddef>
#include <utility>
#include <vector>

// The order the shuffle gives n entries: element k is the index, before the shuffle, of the
// entry that ends at position k. Draws Random(n) n times, one for each position in turn; each
// move takes O(log n), not the O(n) of moving entries in an array.
std::vector<size_t> ShuffledOrder(size_t n);

template <class T> void ShuffleList(std::vector<T>& list) {
    std::vector<T> shuffled;
    shuffled.reserve(list.size());
    for (const size_t from : ShuffledOrder(list.size())) shuffled.push_back(std::move(list[from]));
    list = std::move(shuffled);
}
